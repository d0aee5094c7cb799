# One interface target carries the language standard, warnings and sanitizer flags for every target.
add_library(pellora_options INTERFACE)
target_compile_features(pellora_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(pellora_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>)
if(PELLORA_WERROR)
  target_compile_options(pellora_options INTERFACE -Werror)
endif()
# Asio is used standalone; deprecated interfaces stay out so the code keeps to the current API.
target_compile_definitions(pellora_options INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

if(PELLORA_SANITIZE)
  target_compile_options(pellora_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(pellora_options INTERFACE -fsanitize=address,undefined)
endif()
if(PELLORA_TSAN)
  target_compile_options(pellora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pellora_options INTERFACE -fsanitize=thread)
endif()
