# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of the same files. Paths follow GNUInstallDirs.
include(GNUInstallDirs)

set(HOLLMERE_PROGRAMS brisklet-hollmere hollmere-display xlsdump)
set(HOLLMERE_INSTALLED_PROGRAMS "")
foreach(program ${HOLLMERE_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Stripped (as cpack installs them), a program also loses the
    # compilers' .comment notes, as Debian's own packages do.
    if(CMAKE_OBJCOPY)
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
endif()")
    endif()
    list(APPEND HOLLMERE_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()

# The installed programs read files and network input of any origin, so
# they are built as Debian hardens its packages: the C library's fortified
# calls, and relocations bound at start and then made read-only. Optimised
# builds only (the fortified calls need the optimiser); the sanitizer and
# fuzzing builds install nothing.
if(NOT HOLLMERE_SANITIZE AND NOT HOLLMERE_FUZZ)
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  foreach(target xls hollmere_core hollmere_gui ${HOLLMERE_INSTALLED_PROGRAMS})
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()
  endforeach()
  foreach(program ${HOLLMERE_INSTALLED_PROGRAMS})
    target_link_options(${program} PRIVATE "$<${optimised}:LINKER:-z,relro,-z,now>")
  endforeach()
endif()

# The window's desktop entry and icon.
if(TARGET brisklet-hollmere)
  install(FILES ${CMAKE_SOURCE_DIR}/data/brisklet-hollmere.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/brisklet-hollmere.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${size}x${size}/brisklet-hollmere.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# Manual pages: help2man runs each program's --help and --version and adds
# the sections of data/man/<program>.h2m. Not for sanitizer or fuzzing
# builds, whose programs are not installed.
find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT HOLLMERE_SANITIZE AND NOT HOLLMERE_FUZZ)
  set(man_pages "")
  foreach(program ${HOLLMERE_INSTALLED_PROGRAMS})
    set(include ${CMAKE_SOURCE_DIR}/data/man/${program}.h2m)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    # Installed compressed, as man reads them and Debian's policy asks; the
    # plain page stays in the build folder to look at.
    add_custom_command(
      OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/make-man.sh $<TARGET_FILE:${program}> ${include} ${page}
              ${PROJECT_VERSION}
      COMMAND gzip -9nkf ${page}
      DEPENDS ${program} ${include} ${CMAKE_SOURCE_DIR}/cmake/make-man.sh
      COMMENT "Manual page ${program}.1"
      VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(man-pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
elseif(NOT HELP2MAN)
  message(STATUS "help2man not found: no manual pages are made or installed")
endif()

# The headless service's systemd user units (dist/systemd/<unit>.in). Their
# @CMAKE_INSTALL_FULL_BINDIR@ is filled in at install time with the prefix
# installed to, so one source serves `cmake --install --prefix P` and the
# package (/usr) alike.
file(GLOB HOLLMERE_UNITS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dist/systemd/*.service.in)
if(HOLLMERE_UNITS AND TARGET brisklet-hollmere)
  set(unit_dir ${CMAKE_BINARY_DIR}/installed-units)
  install(CODE "set(HOLLMERE_UNITS \"${HOLLMERE_UNITS}\")
set(HOLLMERE_UNIT_DIR \"${unit_dir}\")
set(HOLLMERE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/ConfigureUnits.cmake\")")
  foreach(unit ${HOLLMERE_UNITS})
    get_filename_component(name ${unit} NAME)
    string(REGEX REPLACE "\\.in$" "" name ${name})
    install(FILES ${unit_dir}/${name} DESTINATION lib/systemd/user)
  endforeach()
endif()

# The documentation folder: README with the pictures it shows (under the
# same relative paths, so that its links work there too), the example
# workbooks it refers to, the CHANGELOG with the same entry in the form
# Debian's tools read, and the copyright file in machine-readable form.
set(HOLLMERE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/brisklet-hollmere)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/debian/copyright
        DESTINATION ${HOLLMERE_DOCDIR})
file(GLOB HOLLMERE_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${HOLLMERE_PICTURES} DESTINATION ${HOLLMERE_DOCDIR}/docs)
file(GLOB HOLLMERE_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
install(FILES ${HOLLMERE_EXAMPLES} DESTINATION ${HOLLMERE_DOCDIR}/examples)
if(EXISTS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
  install(FILES ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${HOLLMERE_DOCDIR})
endif()

# cpack -G DEB in the build folder: brisklet-hollmere_<version>_<arch>.deb.
set(HOLLMERE_PACKAGE_MAINTAINER "Brisklet Hollmere maintainers <maintainers@brisklet-hollmere.invalid>"
    CACHE STRING "The Debian package's maintainer")
# The package's version carries no Debian revision (a native package), so
# its changelog is changelog.gz.
if(EXISTS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
  set(debian_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  add_custom_command(
    OUTPUT ${debian_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/make-debian-changelog.sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md
            ${PROJECT_VERSION} ${HOLLMERE_PACKAGE_MAINTAINER} ${debian_changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/make-debian-changelog.sh
    COMMENT "Debian changelog"
    VERBATIM)
  add_custom_target(debian-changelog ALL DEPENDS ${debian_changelog})
  install(FILES ${debian_changelog} DESTINATION ${HOLLMERE_DOCDIR})
endif()
set(CPACK_PACKAGE_NAME brisklet-hollmere)
set(CPACK_PACKAGE_VENDOR "Brisklet Hollmere")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "feeds a networked text display from a spreadsheet workbook")
# The long description's lines stay within 80 columns, as apt shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "Brisklet Hollmere opens a spreadsheet workbook (Excel .xls, .xlsx or .xlsm,
OpenDocument .ods or .fods) afresh every poll period, copies each sheet's
control cells and display lines, and cycles a networked text display through
the sheets, sending each sheet's lines as framed records over TCP. It runs as
a small Qt window or as a headless service, and comes with a display emulator
(hollmere-display) and a workbook inspector (xlsdump).")
set(CPACK_PACKAGE_CONTACT "${HOLLMERE_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HOLLMERE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
