# Whoever builds the Debian package is its maintainer, and names
# themselves here.
set(TARVIX_MAINTAINER "" CACHE STRING
    "The Debian package's maintainer, as \"Name <address>\"")
if(NOT TARVIX_MAINTAINER STREQUAL "" AND
   NOT TARVIX_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "TARVIX_MAINTAINER must read \"Name <address>\", not "
                      "\"${TARVIX_MAINTAINER}\"")
endif()

# What cmake --install and cpack ship: on Windows a ZIP without a top
# folder, every name inside it 8.3 and in capitals, with DOS\TARVIX.COM
# where the DOS program is built or given; elsewhere the usual bin, man
# and doc. The documents are made from LICENSE, CHANGELOG.md, the manual
# page, and the Windows quick start and manual, by cmake/packagedocs.cmake
# and cmake/manualtext.cmake.
set(CPACK_PACKAGE_NAME tarvix)
set(CPACK_PACKAGE_VENDOR "The Tarvix contributors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "adds ready-made smarticons to Ami Pro's icon table")
set(CPACK_PACKAGE_DESCRIPTION
"Tarvix adds smarticons to the word processor Ami Pro without going through
Ami Pro's built-in icon editor. It reads a plain text list file that gives
the bitmap file, the macro and the description of each icon, appends one
record per icon to Ami Pro's smarticon table AMIICONS.TBL in the current
directory, and raises the icon count that the table holds.

The table is changed as a whole or not at all, and the exit status says
which. This is for Ami Pro under Wine, or in DOSBox with the table in a
folder of the host.")
set(CPACK_PACKAGE_CONTACT "${TARVIX_MAINTAINER}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpackoptions.cmake)
set(docs ${CMAKE_BINARY_DIR}/docs)
if(WIN32)
  # The DOS program goes along as DOS\TARVIX.COM: the one given, or else
  # one built here where the DOS build's tools, clang and ld.lld, are
  # found (cmake/i386-dos.cmake).
  set(TARVIX_DOS_PROGRAM "" CACHE FILEPATH
      "TARVIX.COM to ship in the ZIP's DOS folder (empty: built here, where clang and ld.lld are)")
  set(TARVIX_ZIP_DOS_PROGRAM "${TARVIX_DOS_PROGRAM}")
  if(NOT TARVIX_ZIP_DOS_PROGRAM)
    find_program(TARVIX_DOS_CLANGXX NAMES clang++-14 clang++)
    find_program(TARVIX_DOS_LLD NAMES ld.lld-14 ld.lld)
    if(TARVIX_DOS_CLANGXX AND TARVIX_DOS_LLD)
      include(ExternalProject)
      set(TARVIX_ZIP_DOS_PROGRAM ${CMAKE_BINARY_DIR}/com/TARVIX.COM)
      ExternalProject_Add(dosprogram
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${CMAKE_BINARY_DIR}/com
        CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/i386-dos.cmake
                   -DCMAKE_BUILD_TYPE=MinSizeRel
                   -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target tarvix
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${TARVIX_ZIP_DOS_PROGRAM}
        INSTALL_COMMAND "")
      message(STATUS "The ZIP carries DOS\\TARVIX.COM, built in ${CMAKE_BINARY_DIR}/com")
    else()
      message(STATUS "clang or ld.lld not found: the ZIP carries no DOS program")
    endif()
  endif()
  set(parts windows)
  if(TARVIX_ZIP_DOS_PROGRAM)
    list(APPEND parts dosprogram)
  endif()
  list(JOIN parts , parts)
  add_custom_command(OUTPUT ${docs}/LICENSE.TXT
    COMMAND ${CMAKE_COMMAND} -DMODE=crlf -DIN=${CMAKE_SOURCE_DIR}/LICENSE
            -DOUT=${docs}/LICENSE.TXT
            -P ${CMAKE_SOURCE_DIR}/cmake/packagedocs.cmake
    DEPENDS LICENSE cmake/packagedocs.cmake cmake/textlines.cmake
    VERBATIM)
  # The batch file of the example, with the CR LF line ends that
  # COMMAND.COM and CMD.EXE need.
  add_custom_command(OUTPUT ${docs}/ADDICONS.BAT
    COMMAND ${CMAKE_COMMAND} -DMODE=crlf -DIN=${CMAKE_SOURCE_DIR}/examples/ADDICONS.BAT
            -DOUT=${docs}/ADDICONS.BAT
            -P ${CMAKE_SOURCE_DIR}/cmake/packagedocs.cmake
    DEPENDS examples/ADDICONS.BAT cmake/packagedocs.cmake
    VERBATIM)
  # The guide: the quick start and the manual for Windows, as plain text
  # with the CR LF line ends that Notepad needs.
  add_custom_command(OUTPUT ${docs}/README.TXT
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/doc/manual-windows.txt
            -DQUICKSTART=${CMAKE_SOURCE_DIR}/doc/quickstart-windows.txt
            -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE "-DPARTS=${parts}"
            -DOUT=${docs}/README.TXT -P ${CMAKE_SOURCE_DIR}/cmake/manualtext.cmake
    DEPENDS doc/manual-windows.txt doc/quickstart-windows.txt LICENSE
            cmake/manualtext.cmake cmake/textlines.cmake
    VERBATIM)
  add_custom_target(docs ALL DEPENDS ${docs}/LICENSE.TXT ${docs}/README.TXT
                                     ${docs}/ADDICONS.BAT)
  if(TARGET dosprogram)
    add_dependencies(docs dosprogram)
  endif()
  install(TARGETS tarvix RUNTIME DESTINATION .)
  install(FILES ${docs}/README.TXT ${docs}/LICENSE.TXT DESTINATION .)
  install(FILES examples/AMIICONS.TBL DESTINATION EXAMPLE)
  install(FILES examples/icons.lst DESTINATION EXAMPLE RENAME ICONS.LST)
  install(FILES ${docs}/ADDICONS.BAT DESTINATION EXAMPLE)
  if(TARVIX_ZIP_DOS_PROGRAM)
    install(PROGRAMS ${TARVIX_ZIP_DOS_PROGRAM} DESTINATION DOS RENAME TARVIX.COM)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarvix-${PROJECT_VERSION}-win32)
  # No top folder, whose name would be the ZIP's own and not 8.3: the
  # guide has the ZIP unpacked into a folder of the user's choosing.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(GNUInstallDirs)
  find_program(GZIP gzip REQUIRED)
  # Rewritten only when the maintainer changes, so that the changelog is
  # signed anew then.
  file(CONFIGURE OUTPUT ${docs}/maintainer.txt CONTENT "${TARVIX_MAINTAINER}")
  add_custom_command(OUTPUT ${docs}/copyright
    COMMAND ${CMAKE_COMMAND} -DMODE=copyright -DIN=${CMAKE_SOURCE_DIR}/LICENSE
            -DOUT=${docs}/copyright
            -P ${CMAKE_SOURCE_DIR}/cmake/packagedocs.cmake
    DEPENDS LICENSE cmake/packagedocs.cmake cmake/textlines.cmake
    VERBATIM)
  add_custom_command(OUTPUT ${docs}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DMODE=changelog
            -DIN=${CMAKE_SOURCE_DIR}/CHANGELOG.md -DOUT=${docs}/changelog.gz
            -DVERSION=${PROJECT_VERSION} -DMAINTAINERFILE=${docs}/maintainer.txt
            -DGZIP=${GZIP} -P ${CMAKE_SOURCE_DIR}/cmake/packagedocs.cmake
    DEPENDS CHANGELOG.md ${docs}/maintainer.txt cmake/packagedocs.cmake
            cmake/textlines.cmake
    VERBATIM)
  foreach(doc doc/tarvix.1 README.md)
    get_filename_component(name ${doc} NAME)
    add_custom_command(OUTPUT ${docs}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -DMODE=gzip -DIN=${CMAKE_SOURCE_DIR}/${doc}
              -DOUT=${docs}/${name}.gz
              -DGZIP=${GZIP} -P ${CMAKE_SOURCE_DIR}/cmake/packagedocs.cmake
      DEPENDS ${doc} cmake/packagedocs.cmake cmake/textlines.cmake
      VERBATIM)
  endforeach()
  add_custom_target(docs ALL DEPENDS ${docs}/copyright ${docs}/changelog.gz
                                     ${docs}/tarvix.1.gz ${docs}/README.md.gz)
  install(TARGETS tarvix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${docs}/tarvix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${docs}/copyright ${docs}/changelog.gz ${docs}/README.md.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
