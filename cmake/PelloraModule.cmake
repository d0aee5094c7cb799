# Helpers that keep every module's CMake short and alike.

# The heavy headers most translation units include; compiled once per target.
set(PELLORA_PCH_HEADERS <asio.hpp> <nlohmann/json.hpp> <fmt/format.h> <string> <vector> <memory>
                        <optional> <functional> <unordered_map>)

# pellora_module(<target> DIR <folder> [LINK <deps...>])
# A library made of every source under <folder>; new files are picked up at configure time.
function(pellora_module target)
  cmake_parse_arguments(M "" "DIR" "LINK;PCH" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${M_DIR}/*.hpp ${M_DIR}/*.h)
  add_library(${target} STATIC ${_sources} ${_headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC pellora_options ${M_LINK})
  if(M_PCH)
    target_precompile_headers(${target} PRIVATE ${M_PCH})
  endif()
endfunction()

# pellora_test_suite(<module>): one GoogleTest executable per module from tests/<module>/**.
# The ThreadSanitizer pass (preset tsan) runs the test suites whose names begin with "Async".
function(pellora_test_suite module)
  cmake_parse_arguments(T "" "" "LINK;PCH" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  set(_target pellora_${module}_tests)
  add_executable(${_target} ${_sources})
  target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${_target} PRIVATE pellora_${module} pellora_testsupport ${T_LINK}
                        GTest::gmock GTest::gtest)
  if(T_PCH)
    target_precompile_headers(${_target} PRIVATE ${T_PCH})
  endif()
  gtest_discover_tests(${_target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${module} TIMEOUT 300
    ENVIRONMENT "PELLORA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
endfunction()
