# Every third-party library comes from Debian's packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL REQUIRED)

# Standalone Asio is header-only and ships no CMake package.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(pellora_asio INTERFACE)
target_include_directories(pellora_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_link_libraries(pellora_asio INTERFACE Threads::Threads)

# libtorrent is used only by src/torrentshim, with the compile flags its pkg-config file gives.
pkg_check_modules(LIBTORRENT REQUIRED IMPORTED_TARGET libtorrent-rasterbar)

# Demo clips are encoded with FFmpeg's libraries and captioned with FreeType. FFmpeg is opened at
# run time (src/core/media/Ffmpeg.hpp), so only its headers are used at build time: linked, it would
# load a hundred libraries before every start.
pkg_check_modules(FFMPEG REQUIRED libavformat libavcodec libavutil libswscale)
add_library(pellora_ffmpeg_headers INTERFACE)
target_include_directories(pellora_ffmpeg_headers SYSTEM INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_compile_options(pellora_ffmpeg_headers INTERFACE ${FFMPEG_CFLAGS_OTHER})
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
