# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the systemd user service (run by `cmake --install`): the template
# VANDRI_UNIT_TEMPLATE with ExecStart= the installed program, into
# VANDRI_UNIT_DIR (relative: under the installation prefix).
set(bin "${CMAKE_INSTALL_PREFIX}/${VANDRI_BINDIR}/vandri")
set(unitdir "${VANDRI_UNIT_DIR}")
if(NOT IS_ABSOLUTE "${unitdir}")
  set(unitdir "${CMAKE_INSTALL_PREFIX}/${unitdir}")
endif()

# A path as the first word of systemd's command line: backslashes and double
# quotes escaped, % doubled (specifiers; the program's path takes no
# variables), quoted where it needs it.
set(exec "${bin}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
if(NOT exec STREQUAL bin OR bin MATCHES "[ \t']")
  set(exec "\"${exec}\"")
endif()

file(READ "${VANDRI_UNIT_TEMPLATE}" unit)
string(REPLACE "@VANDRI_EXEC_START@" "${exec}" unit "${unit}")
file(WRITE "$ENV{DESTDIR}${unitdir}/vandri.service" "${unit}")
message(STATUS "Installing: $ENV{DESTDIR}${unitdir}/vandri.service")
