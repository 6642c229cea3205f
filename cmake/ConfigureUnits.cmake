# Run at install time (see Install.cmake): writes each systemd unit template
# <unit>.in of HOLLMERE_UNITS into HOLLMERE_UNIT_DIR as <unit>, with
# @CMAKE_INSTALL_FULL_BINDIR@ (or @BINDIR@) replaced by the folder the
# programs are installed to, <prefix>/<bindir>.
if(IS_ABSOLUTE "${HOLLMERE_BINDIR}")
  set(bindir "${HOLLMERE_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${HOLLMERE_BINDIR}")
endif()
file(MAKE_DIRECTORY "${HOLLMERE_UNIT_DIR}")
foreach(unit ${HOLLMERE_UNITS})
  get_filename_component(name "${unit}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  file(READ "${unit}" text)
  string(REPLACE "@CMAKE_INSTALL_FULL_BINDIR@" "${bindir}" text "${text}")
  string(REPLACE "@BINDIR@" "${bindir}" text "${text}")
  file(WRITE "${HOLLMERE_UNIT_DIR}/${name}" "${text}")
endforeach()
