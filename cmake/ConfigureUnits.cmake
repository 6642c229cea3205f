# Run at install time (see Install.cmake): copies each systemd unit into
# HOLLMERE_UNIT_DIR with the program in its Exec lines named by its installed
# path, <prefix>/<bindir>/brisklet-hollmere. A unit may write the path as
# @BINDIR@/brisklet-hollmere or as any path (or none) before the name.
if(IS_ABSOLUTE "${HOLLMERE_BINDIR}")
  set(bindir "${HOLLMERE_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${HOLLMERE_BINDIR}")
endif()
file(MAKE_DIRECTORY "${HOLLMERE_UNIT_DIR}")
foreach(unit ${HOLLMERE_UNITS})
  get_filename_component(name "${unit}" NAME)
  file(READ "${unit}" text)
  string(REPLACE "@BINDIR@" "${bindir}" text "${text}")
  string(REGEX REPLACE "(\nExec[A-Za-z]*=[-@:+!]*)[^ \t\n]*/brisklet-hollmere([ \t\n])"
         "\\1${bindir}/brisklet-hollmere\\2" text "${text}")
  string(REGEX REPLACE "(\nExec[A-Za-z]*=[-@:+!]*)brisklet-hollmere([ \t\n])"
         "\\1${bindir}/brisklet-hollmere\\2" text "${text}")
  file(WRITE "${HOLLMERE_UNIT_DIR}/${name}" "${text}")
endforeach()
