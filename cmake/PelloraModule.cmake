# Helpers that keep every module's CMake short and alike.

# The heavy headers most translation units include; compiled once per target.
set(PELLORA_PCH_HEADERS <asio.hpp> <nlohmann/json.hpp> <fmt/format.h> <string> <vector> <memory>
                        <optional> <functional> <unordered_map>)
# Every test file includes GoogleTest, and many GoogleMock.
set(PELLORA_TEST_PCH_HEADERS ${PELLORA_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
# The Qt headers nearly every file of the user-interface modules reaches (Qt Quick brings Qt GUI and
# Qt QML with it); their compiled QML includes Qt QML's private registration headers.
set(PELLORA_QT_PCH_HEADERS <QObject> <QString> <QStringList> <QVariant> <QUrl> <QPointer> <QQmlEngine>
                           <QQuickItem> <QQuickWindow> <QtQml/qqmlprivate.h>)

# With PELLORA_UNITY (the presets scripts/test builds: ci, asan, tsan and fuzz) the C++ sources of
# one folder compile together, in groups of at most PELLORA_UNITY_BATCH files: the files of a folder
# instantiate the same Asio, nlohmann/json, GoogleTest and Qt templates again, and one file a unit
# was most of a cold build's time. PELLORA_UNITY_TESTS does so for the test executables alone. A
# source that forgets an include still compiles inside its group: scripts/tidy compiles each changed
# source alone, without the precompiled header, and the debug and release presets build every file
# on its own.
# Files of different folders never share a group, so a new file regroups only its own folder; a
# file-local helper's name must be unique within its folder, not within its module. A library's
# groups hold up to 24 files, so every folder of src/ is one unit: the files of a folder share most of
# their instantiations, and a folder's three groups of 8 took a third longer than the one of all its
# files. The test executables keep groups of 8, within which their file-local names are unique.
set(PELLORA_UNITY_BATCH 24 CACHE STRING "Most C++ sources of one folder of a library compiled as one unity file")
set(PELLORA_UNITY_TEST_BATCH 8 CACHE STRING "Most test sources of one folder compiled as one unity file")
function(_pellora_unity target)
  set(_folders)
  foreach(_source ${ARGN})
    if(NOT _source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(_folder ${_source} DIRECTORY)
    file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${_folder})
    string(MAKE_C_IDENTIFIER "${_folder}" _id)
    if(NOT _id IN_LIST _folders)
      list(APPEND _folders ${_id})
    endif()
    list(APPEND _files_${_id} ${_source})
  endforeach()
  foreach(_id ${_folders})
    list(LENGTH _files_${_id} _count)
    # Groups of a folder are as even as its count allows: 9 files make groups of 5 and 4, not 8 and 1.
    math(EXPR _groups "(${_count} + ${PELLORA_UNITY_BATCH} - 1) / ${PELLORA_UNITY_BATCH}")
    math(EXPR _size "(${_count} + ${_groups} - 1) / ${_groups}")
    set(_index 0)
    foreach(_source ${_files_${_id}})
      math(EXPR _group "${_index} / ${_size}")
      set_source_files_properties(${_source} PROPERTIES UNITY_GROUP "${target}_${_id}_${_group}")
      math(EXPR _index "${_index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # In a unity file every source but the first is an included file, and GCC then warns about each
  # class (coroutine frames too) with a member of a type from an anonymous namespace.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# pellora_test_unity(<target> <sources...>): the test sources of <target> in unity groups when the
# build asks for them (PELLORA_UNITY or PELLORA_UNITY_TESTS); sources not named stay on their own.
function(pellora_test_unity target)
  if(PELLORA_UNITY OR PELLORA_UNITY_TESTS)
    set(PELLORA_UNITY_BATCH ${PELLORA_UNITY_TEST_BATCH})
    _pellora_unity(${target} ${ARGN})
  endif()
endfunction()

# pellora_module(<target> DIR <folder> [PUBLIC <deps...>] [PRIVATE <deps...>] [PCH <headers...>])
# A library made of every source under <folder>; new files are picked up at configure time. PUBLIC
# holds what the module's headers need (the modules below it, header-only libraries its headers
# include); a third-party library the module alone wraps is PRIVATE, so the modules above it see
# none of its headers.
function(pellora_module target)
  cmake_parse_arguments(M "" "DIR" "PUBLIC;PRIVATE;PCH" ${ARGN})
  if(M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pellora_module(${target}): unknown arguments ${M_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${M_DIR}/*.hpp ${M_DIR}/*.h)
  add_library(${target} STATIC ${_sources} ${_headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC pellora_options ${M_PUBLIC} PRIVATE ${M_PRIVATE})
  if(M_PCH)
    target_precompile_headers(${target} PRIVATE ${M_PCH})
  endif()
  if(PELLORA_UNITY)
    _pellora_unity(${target} ${_sources})
  endif()
endfunction()

# The link libraries of <target> and of everything it links, PUBLIC and PRIVATE alike, into <out>.
function(_pellora_link_closure target out)
  set(_seen ${${out}})
  set(_queue ${target})
  while(_queue)
    list(POP_FRONT _queue _current)
    if(NOT TARGET ${_current})
      continue()
    endif()
    get_target_property(_aliased ${_current} ALIASED_TARGET)
    if(_aliased)
      set(_current ${_aliased})
    endif()
    set(_links)
    get_target_property(_type ${_current} TYPE)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct ${_current} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _links ${_direct})
      endif()
    endif()
    get_target_property(_interface ${_current} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _links ${_interface})
    endif()
    foreach(_link ${_links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _link "${_link}")
      if(NOT _link IN_LIST _seen)
        list(APPEND _seen ${_link})
        list(APPEND _queue ${_link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# pellora_forbid_qt(<targets...>): configuring fails when one of the targets links Qt, directly or
# through anything it links (core, torrent and engine never see Qt).
function(pellora_forbid_qt)
  foreach(_target ${ARGN})
    set(_closure)
    _pellora_link_closure(${_target} _closure)
    foreach(_link ${_closure})
      if(_link MATCHES "^Qt[0-9]*::" OR _link MATCHES "(^|/)libQt[0-9]")
        message(FATAL_ERROR "${_target} links ${_link}: the modules below the user interface never link Qt")
      endif()
    endforeach()
  endforeach()
endfunction()

# The test suites with concurrency, which the ThreadSanitizer pass (preset tsan) runs: every suite
# whose name begins with one of these. A suite's tests live in files named <Suite>...Test.cpp, so a
# tsan build compiles only the test files whose names begin the same way, and the helpers beside
# them (the sources not named *Test.cpp). The video item and its frame producer run there too
# (tests/CMakeLists.txt), under Xvfb. No suite of the application's own tests is among them: one
# would bring the whole application library into the tsan build, about a third more to compile.
set(PELLORA_TSAN_SUITES Async IndexerSearchCoordinator StreamSession StreamServer HttpClient TorrentSession
                        TorrentSwarm EventHub Preferences KeyedListModelOffMain ReleaseOffMain MPVPlaybackEngineTest)

# In a tsan build: <sources> keeps the helpers and the test files of PELLORA_TSAN_SUITES, and <filter>
# is the GoogleTest filter that picks those suites (empty when no such test file is left).
function(_pellora_tsan_sources sources filter)
  set(_kept)
  set(_tests FALSE)
  foreach(_source ${${sources}})
    get_filename_component(_name ${_source} NAME)
    if(NOT _name MATCHES "Test\\.cpp$")
      list(APPEND _kept ${_source})
      continue()
    endif()
    foreach(_suite ${PELLORA_TSAN_SUITES})
      if(_name MATCHES "^${_suite}")
        list(APPEND _kept ${_source})
        set(_tests TRUE)
        break()
      endif()
    endforeach()
  endforeach()
  set(_patterns)
  if(_tests)
    list(TRANSFORM PELLORA_TSAN_SUITES APPEND "*" OUTPUT_VARIABLE _patterns)
    list(JOIN _patterns ":" _patterns)
  endif()
  set(${sources} ${_kept} PARENT_SCOPE)
  set(${filter} "${_patterns}" PARENT_SCOPE)
endfunction()

# pellora_shared_pch(<target> <group> <headers...>): the precompiled header of a test or benchmark
# executable, one for each group. The first executable of a group compiles it, and every later one
# reuses that one, so a build compiles one header per group, not one per executable. GCC refuses a
# header built with a definition the executable lacks (-Winvalid-pch, an error with -Werror), so
# the first of a group has the fewest: the executables of a group link the same Qt modules, or
# none, and define the same macros, or more that the headers never read.
function(pellora_shared_pch target group)
  get_property(_owner GLOBAL PROPERTY PELLORA_SHARED_PCH_${group})
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY PELLORA_SHARED_PCH_${group} ${target})
  endif()
endfunction()

# pellora_test_suite(<module> [TARGET <name>] [ONLY <files...>] [EXCLUDE <files...>] [LINK <libraries...>]
#                    [PCH <group> <headers...>]): one GoogleTest executable per module from tests/<module>/**
# (pellora_<module>_tests), or, with ONLY, from the files named there (relative to tests/<module>),
# which another executable of the module then excludes. In a tsan build only the suites of
# PELLORA_TSAN_SUITES are built and registered, labelled "tsan"; the target pellora_tsan_tests
# builds every such executable.
function(pellora_test_suite module)
  cmake_parse_arguments(T "" "TARGET" "LINK;PCH;EXCLUDE;ONLY" ${ARGN})
  if(T_ONLY)
    list(TRANSFORM T_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/${module}/ OUTPUT_VARIABLE _sources)
  else()
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp)
  endif()
  foreach(_excluded ${T_EXCLUDE})
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${module}/${_excluded})
  endforeach()
  set(_discovery)
  set(_labels ${module})
  if(PELLORA_TSAN)
    _pellora_tsan_sources(_sources _filter)
    if(NOT _filter)
      return()
    endif()
    set(_discovery TEST_FILTER ${_filter})
    set(_labels tsan)
  endif()
  if(NOT _sources)
    return()
  endif()
  set(_target pellora_${module}_tests)
  if(T_TARGET)
    set(_target ${T_TARGET})
  endif()
  add_executable(${_target} ${_sources})
  target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${_target} PRIVATE pellora_${module} pellora_testsupport ${T_LINK}
                        GTest::gmock GTest::gtest)
  if(T_PCH)
    pellora_shared_pch(${_target} ${T_PCH})
  endif()
  pellora_test_unity(${_target} ${_sources})
  gtest_discover_tests(${_target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${_discovery}
    PROPERTIES LABELS ${_labels} TIMEOUT 300
    ENVIRONMENT "PELLORA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(PELLORA_TSAN)
    target_sources(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TsanSuppressions.cpp)
    if(NOT TARGET pellora_tsan_tests)
      add_custom_target(pellora_tsan_tests)
    endif()
    add_dependencies(pellora_tsan_tests ${_target})
  endif()
endfunction()
