# Qt for the user-interface modules only (src/ui, src/app, src/player/render). core, torrent and
# engine never link it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Qml Quick QuickControls2 Svg DBus Concurrent Test)
# Memory-pressure events come from GIO's memory monitor.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

# Conversions between byte strings and QString must be spelled out, so text never changes encoding
# by accident: a runtime `const char*` or QByteArray does not turn into a QString (string literals,
# which are UTF-8, still do), QString does not turn into `const char*`, and a QString does not turn
# into a QUrl. Qt's keywords are off (Q_SIGNALS, Q_SLOTS, Q_EMIT) so nothing clashes with Asio.
set(PELLORA_QT_DEFINES
  QT_RESTRICTED_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_KEYWORDS QT_NO_FOREACH QT_NO_JAVA_STYLE_ITERATORS
  QT_NO_CONTEXTLESS_CONNECT QT_USE_QSTRINGBUILDER)

# pellora_qt_apply(<target>): the Qt defines and automatic moc for a target of ours that uses Qt.
function(pellora_qt_apply target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_compile_definitions(${target} PRIVATE ${PELLORA_QT_DEFINES})
endfunction()

# pellora_qt_module(<target> DIR <folder> URI <qml uri> [PUBLIC <deps...>] [PRIVATE <deps...>]
#                   [EXCLUDE <files relative to folder...>] [QML_DEPENDS <qml uris...>] [EXECUTABLE])
# A library (or, with EXECUTABLE, the program) made of every C++ source under <folder> but the
# excluded ones, with the QML
# module <uri> holding every .qml file under it (paths kept relative to <folder>) and every
# QML_ELEMENT type of its headers. QML files are loaded from "qrc:/<uri as path>/<file>"; engines add
# "qrc:/" to their import paths. New files are picked up at configure time. QML_DEPENDS names the
# QML modules whose types this module's types use (QtQuick always), so tools such as qmllint that
# read its qmldir see them.
#
# Every module's qmldir and qmltypes sit under one import root, PELLORA_QML_ROOT, which is handed to
# qmlcachegen: without it the compiler cannot see the modules a file imports, and nearly every
# binding that names one of their types is left to the interpreter. A module's compiled QML
# depends on the type descriptions of the modules it names in QML_DEPENDS, so it is compiled again
# when one of them changes.
set(PELLORA_QML_ROOT ${PROJECT_BINARY_DIR}/qml)

function(pellora_qt_module target)
  cmake_parse_arguments(M "EXECUTABLE" "DIR;URI" "PUBLIC;PRIVATE;RESOURCES;EXCLUDE;QML_DEPENDS;PCH" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  foreach(_excluded ${M_EXCLUDE})
    list(REMOVE_ITEM _sources ${M_DIR}/${_excluded})
  endforeach()
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${M_DIR}/*.hpp)
  file(GLOB_RECURSE _qml RELATIVE ${M_DIR} CONFIGURE_DEPENDS ${M_DIR}/*.qml)
  if(M_EXECUTABLE)
    qt_add_executable(${target} ${_sources} ${_headers})
  else()
    qt_add_library(${target} STATIC ${_sources} ${_headers})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  # The generated QML type registrations include each header by its bare file name.
  set(_header_dirs)
  foreach(_header ${_headers})
    get_filename_component(_dir ${_header} DIRECTORY)
    list(APPEND _header_dirs ${_dir})
  endforeach()
  list(REMOVE_DUPLICATES _header_dirs)
  target_include_directories(${target} PRIVATE ${_header_dirs})
  target_link_libraries(${target} PUBLIC pellora_options ${M_PUBLIC} PRIVATE ${M_PRIVATE})
  pellora_qt_apply(${target})
  if(M_PCH)
    target_precompile_headers(${target} PRIVATE ${M_PCH})
  endif()
  if(PELLORA_UNITY)
    _pellora_unity(${target} ${_sources})
  endif()
  set(_qml_args)
  if(_qml)
    list(APPEND _qml_args QML_FILES ${_qml})
  endif()
  if(M_RESOURCES)
    list(APPEND _qml_args RESOURCES ${M_RESOURCES})
  endif()
  if(NOT PELLORA_QML_COMPILE)
    list(APPEND _qml_args NO_CACHEGEN)
  endif()
  string(REPLACE "." "/" _uri_path ${M_URI})
  set(_output_dir ${PELLORA_QML_ROOT}/${_uri_path})
  qt_add_qml_module(${target}
    URI ${M_URI}
    OUTPUT_DIRECTORY ${_output_dir}
    IMPORT_PATH ${PELLORA_QML_ROOT}
    VERSION 1.0
    DEPENDENCIES QtQuick ${M_QML_DEPENDS}
    ${_qml_args}
    NO_PLUGIN_OPTIONAL)
  set_property(GLOBAL PROPERTY PELLORA_QML_TYPES_${M_URI} ${_output_dir}/${target}.qmltypes)
  set(_depended_types)
  foreach(_uri ${M_QML_DEPENDS})
    get_property(_types GLOBAL PROPERTY PELLORA_QML_TYPES_${_uri})
    if(NOT _types)
      message(FATAL_ERROR "${target}: QML module ${_uri} must be declared before the modules that use it")
    endif()
    list(APPEND _depended_types ${_types})
  endforeach()
  # The compiled file of each QML file, named as qt_add_qml_module names it.
  if(NOT PELLORA_QML_COMPILE)
    set(_qml)
  endif()
  set(_compiled_files)
  foreach(_file ${_qml})
    string(REGEX REPLACE "\\.qml$" "_qml" _compiled ${_file})
    string(REGEX REPLACE "[$#?]+" "_" _compiled ${_compiled})
    set(_compiled ${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/${target}_${_compiled}.cpp)
    add_custom_command(OUTPUT ${_compiled} APPEND DEPENDS ${_depended_types})
    list(APPEND _compiled_files ${_compiled})
  endforeach()
  # Each compiled file keeps its code in a namespace of its own, so they compile in unity groups
  # too: alone, loading the precompiled header was most of each one's time (eight files took four
  # times as long one by one as together).
  if(PELLORA_UNITY AND _compiled_files)
    _pellora_unity(${target} ${_compiled_files})
  endif()
  if(NOT M_EXECUTABLE)
    # The plugin of a static module must be linked and imported (Q_IMPORT_QML_PLUGIN) by whoever
    # loads the module; linking the library brings it along.
    target_link_libraries(${target} INTERFACE ${target}plugin)
  endif()
endfunction()
