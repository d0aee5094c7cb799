# One interface target carries the language standard, warnings and sanitizer flags for every target.
add_library(pellora_options INTERFACE)
target_compile_features(pellora_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(pellora_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>)
# GCC 12's optimiser reports correct code in two ways, so an optimised build printed some thirty
# warnings: Asio's coroutine frames, which the frame's own operator new takes from aligned_alloc
# and its operator delete gives back, as a mismatched new and delete; and moves of std::variant and
# std::optional values as reads of members never set. -Wuninitialized still reports certain ones.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pellora_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-new-delete -Wno-maybe-uninitialized>)
endif()
# GCC collects its garbage each time its heap has doubled from 128 MB, and a translation unit full of
# Asio coroutines reaches more than a gigabyte: collecting first at 1 GB spends a tenth less time on
# the heaviest files, for a fifth more memory on them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(pellora_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:--param=ggc-min-heapsize=1048576>)
endif()
if(PELLORA_WERROR)
  target_compile_options(pellora_options INTERFACE -Werror)
endif()
# Asio is used standalone; deprecated interfaces stay out so the code keeps to the current API.
target_compile_definitions(pellora_options INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

if(PELLORA_SANITIZE)
  # Clang's -fsanitize=function (part of "undefined" there, absent from GCC) writes a prologue before
  # each function that clang 14 cannot emit for a coroutine's split-off resume and destroy parts.
  # A target with PELLORA_NO_VPTR_CHECK set leaves out the vptr check, which reads the type
  # information of every polymorphic class it touches: for one that reaches into a library's classes
  # whose type information the library does not export.
  target_compile_options(pellora_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined
                                                   $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=function>
                                                   $<$<BOOL:$<TARGET_PROPERTY:PELLORA_NO_VPTR_CHECK>>:-fno-sanitize=vptr>)
  target_link_options(pellora_options INTERFACE -fsanitize=address,undefined)
endif()
if(PELLORA_FUZZ)
  # Coverage for libFuzzer comes from instrumenting the libraries too, not only the fuzz entry points.
  # The fuzz preset compiles with -O1 -gline-tables-only, as libFuzzer recommends: quicker to build,
  # and enough for a crash's stack. The asan preset turns this on beside PELLORA_SANITIZE, so one
  # build holds the tests and the fuzz targets, these under UBSan too.
  target_compile_options(pellora_options INTERFACE -fsanitize=fuzzer-no-link,address)
  target_link_options(pellora_options INTERFACE -fsanitize=address)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang 14 implements C++20 coroutines, but Asio 1.22 only detects them on newer clang versions.
  target_compile_definitions(pellora_options INTERFACE ASIO_HAS_CO_AWAIT=1 ASIO_HAS_STD_COROUTINE=1)
endif()
if(PELLORA_TSAN)
  # The tsan preset compiles with -O0 -g1: unoptimised it builds a fifth faster than at -O1, and its
  # short suites need no speed; line tables are all a report needs.
  # The preset builds with clang; GCC, should one use it, warns in every Asio translation unit that
  # ThreadSanitizer ignores atomic_thread_fence.
  target_compile_options(pellora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
                                                   $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(pellora_options INTERFACE -fsanitize=thread)
endif()
# lld links the large test binaries, full of debug information, several times faster than the GNU
# linker; both compilers can use it.
find_program(PELLORA_LLD NAMES ld.lld)
if(PELLORA_LLD)
  target_link_options(pellora_options INTERFACE -fuse-ld=lld)
endif()
