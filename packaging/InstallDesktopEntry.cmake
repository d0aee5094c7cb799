# Installs the desktop entry with its Exec line naming the installed program by its full path, so a
# prefix whose bin folder is not on PATH still gets a launcher the desktop accepts. Run by
# `cmake --install`, which sets CMAKE_INSTALL_PREFIX (and DESTDIR for a staging root); the entry's
# source and names come from the install(CODE) before it.
set(_entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${PELLORA_ENTRY_DESTINATION}/${PELLORA_ENTRY_NAME}")
file(READ "${PELLORA_ENTRY_SOURCE}" _text)
string(REGEX REPLACE "(^|\n)Exec=pellora( |\n)" "\\1Exec=${CMAKE_INSTALL_PREFIX}/${PELLORA_ENTRY_BINDIR}/pellora\\2"
       _text "${_text}")
message(STATUS "Installing: ${_entry}")
file(WRITE "${_entry}" "${_text}")
