# The DOS package: TARVIX.ZIP in the layout of FreeDOS's packages, and
# TARVIX.IMG, a 1.44 MB floppy to try the program on. Every name in both is
# 8.3 and in capitals, so that DOS's unpackers and FAT without long names
# keep them:
#
#   APPINFO\TARVIX.LSM        the package's description
#   BIN\TARVIX.COM            the program
#   DOC\TARVIX\README.TXT     the guide: doc/quickstart-dos.txt, then
#                             doc/manual-dos.txt (cmake/manualtext.cmake)
#   DOC\TARVIX\LICENSE.TXT    the licence
#   EXAMPLE\AMIICONS.TBL      the made-up table of examples/,
#   EXAMPLE\ICONS.LST         its list, to try the program on, and
#   EXAMPLE\ADDICONS.BAT      the batch file that README.TXT describes
#   SOURCE\TARVIX\SOURCES.ZIP the source tree, under its own long names
#
#   TARVIX.IMG: TARVIX.COM, README.TXT and LICENSE.TXT in the floppy's
#   root, the example in EXAMPLE. The made-up table never lies beside the
#   program, where a COPY A:\*.* would put it over the user's own.
#
# Included from the top CMakeLists.txt, it adds the target dospackage; run
# with -P, it makes the package from these variables: SOURCE (the tree),
# PROGRAM (TARVIX.COM), MEMORY (the file that holds the KiB it needs, from
# cmake/dosmemory.cmake), WORK (a scratch folder), ZIP and IMAGE (the files
# to make), VERSION, MFORMAT and MCOPY.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(NOT MFORMAT OR NOT MCOPY)
    message(STATUS "mformat or mcopy not found: no DOS package")
    return()
  endif()
  set(TARVIX_DOS_ZIP ${CMAKE_BINARY_DIR}/TARVIX.ZIP)
  set(TARVIX_DOS_IMAGE ${CMAKE_BINARY_DIR}/TARVIX.IMG)
  # SOURCES.ZIP holds the whole tree but for builds.
  file(GLOB_RECURSE packagesources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/* ${PROJECT_SOURCE_DIR}/dos/*
       ${PROJECT_SOURCE_DIR}/doc/* ${PROJECT_SOURCE_DIR}/examples/*
       ${PROJECT_SOURCE_DIR}/tests/* ${PROJECT_SOURCE_DIR}/cmake/*
       ${PROJECT_SOURCE_DIR}/fuzz/* ${PROJECT_SOURCE_DIR}/bench/*
       ${PROJECT_SOURCE_DIR}/.ci/*)
  file(GLOB topfiles CONFIGURE_DEPENDS LIST_DIRECTORIES false
       ${PROJECT_SOURCE_DIR}/*)
  list(APPEND packagesources ${topfiles})
  add_custom_command(OUTPUT ${TARVIX_DOS_ZIP} ${TARVIX_DOS_IMAGE}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DPROGRAM=${TARVIX_COM}
            -DMEMORY=${TARVIX_COM_MEMORY}
            -DWORK=${CMAKE_BINARY_DIR}/dospackage -DZIP=${TARVIX_DOS_ZIP}
            -DIMAGE=${TARVIX_DOS_IMAGE} -DVERSION=${PROJECT_VERSION}
            -DMFORMAT=${MFORMAT} -DMCOPY=${MCOPY}
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS tarvixcom ${TARVIX_COM} ${TARVIX_COM_MEMORY} ${CMAKE_CURRENT_LIST_FILE}
            ${PROJECT_SOURCE_DIR}/cmake/manualtext.cmake
            ${PROJECT_SOURCE_DIR}/cmake/packagedocs.cmake
            ${PROJECT_SOURCE_DIR}/doc/quickstart-dos.txt
            ${PROJECT_SOURCE_DIR}/doc/manual-dos.txt
            ${packagesources}
    VERBATIM)
  add_custom_target(dospackage ALL DEPENDS ${TARVIX_DOS_ZIP} ${TARVIX_DOS_IMAGE})
  return()
endif()

cmake_minimum_required(VERSION 3.25)
set(needed SOURCE PROGRAM MEMORY WORK ZIP IMAGE VERSION MFORMAT MCOPY)
foreach(variable IN LISTS needed)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "dospackage.cmake needs ${variable}")
  endif()
endforeach()

# Runs a command, and stops with its output if it fails.
function(run)
  execute_process(COMMAND ${ARGV} OUTPUT_VARIABLE out ERROR_VARIABLE out
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGV " " command)
    message(FATAL_ERROR "${command}: ${status}\n${out}")
  endif()
endfunction()

# The release's date, from the newest entry of the changelog, so that the
# package is the same whenever it is made.
file(STRINGS "${SOURCE}/CHANGELOG.md" releases REGEX "^## [0-9]")
list(GET releases 0 newest)
if(NOT newest MATCHES "^## ${VERSION} \\(([0-9-]+)\\)$")
  message(FATAL_ERROR "CHANGELOG.md's newest entry is not ${VERSION}: ${newest}")
endif()
set(date "${CMAKE_MATCH_1}")

set(stage "${WORK}/stage")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${stage}/APPINFO" "${stage}/BIN" "${stage}/DOC/TARVIX"
     "${stage}/EXAMPLE" "${stage}/SOURCE/TARVIX" "${WORK}/sources")

# The description that FreeDOS's package tools read. No site is known to
# hold the release, so the sites' fields are left out rather than guessed.
string(CONCAT lsm
  "Begin3\n"
  "Title:          Tarvix\n"
  "Version:        ${VERSION}\n"
  "Entered-date:   ${date}\n"
  "Description:    Adds ready-made smarticons to Ami Pro's icon table\n"
  "Keywords:       Ami Pro, smarticons, icons, word processor, Windows 3.x\n"
  "Author:         The Tarvix contributors\n"
  "Maintained-by:  The Tarvix contributors\n"
  "Platforms:      DOS (MS-DOS 3.3 or later, FreeDOS, DOSBox), 386 or later\n"
  "Copying-policy: ISC\n"
  "End\n")
string(REPLACE "\n" "\r\n" lsm "${lsm}")
file(WRITE "${stage}/APPINFO/TARVIX.LSM" "${lsm}")

file(COPY_FILE "${PROGRAM}" "${stage}/BIN/TARVIX.COM")
file(STRINGS "${MEMORY}" kib LIMIT_COUNT 1)
run("${CMAKE_COMMAND}" -DIN=${SOURCE}/doc/manual-dos.txt
    -DQUICKSTART=${SOURCE}/doc/quickstart-dos.txt -DLICENSE=${SOURCE}/LICENSE
    -DPARTS=dos -DMEMORY=${kib} -DOUT=${stage}/DOC/TARVIX/README.TXT
    -P ${SOURCE}/cmake/manualtext.cmake)
run("${CMAKE_COMMAND}" -DMODE=crlf -DIN=${SOURCE}/LICENSE
    -DOUT=${stage}/DOC/TARVIX/LICENSE.TXT -P ${SOURCE}/cmake/packagedocs.cmake)
file(COPY_FILE "${SOURCE}/examples/AMIICONS.TBL" "${stage}/EXAMPLE/AMIICONS.TBL")
file(COPY_FILE "${SOURCE}/examples/icons.lst" "${stage}/EXAMPLE/ICONS.LST")
run("${CMAKE_COMMAND}" -DMODE=crlf -DIN=${SOURCE}/examples/ADDICONS.BAT
    -DOUT=${stage}/EXAMPLE/ADDICONS.BAT -P ${SOURCE}/cmake/packagedocs.cmake)

# The sources as the tree holds them, without builds, in a folder of
# their own.
set(tree "tarvix-${VERSION}")
file(GLOB entries RELATIVE "${SOURCE}" "${SOURCE}/*")
list(REMOVE_ITEM entries build .git)
set(files "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${SOURCE}/${entry}")
    file(GLOB_RECURSE inside RELATIVE "${SOURCE}" "${SOURCE}/${entry}/*")
    list(APPEND files ${inside})
  else()
    list(APPEND files "${entry}")
  endif()
endforeach()
list(SORT files)
foreach(file IN LISTS files)
  get_filename_component(folder "${WORK}/sources/${tree}/${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${SOURCE}/${file}" "${WORK}/sources/${tree}/${file}")
endforeach()
set(mtime "${date} 00:00:00 UTC")
run("${CMAKE_COMMAND}" -E chdir "${WORK}/sources"
    "${CMAKE_COMMAND}" -E tar cf "${stage}/SOURCE/TARVIX/SOURCES.ZIP" --format=zip
    "--mtime=${mtime}" "${tree}")

file(REMOVE "${ZIP}")
run("${CMAKE_COMMAND}" -E chdir "${stage}"
    "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip "--mtime=${mtime}"
    APPINFO BIN DOC EXAMPLE SOURCE)

# The floppy, with a fixed serial number.
file(REMOVE "${IMAGE}")
set(ENV{MTOOLS_NO_VFAT} 1)
run("${MFORMAT}" -C -f 1440 -v TARVIX -N 19890101 -i "${IMAGE}" ::)
foreach(file "${PROGRAM}" "${stage}/DOC/TARVIX/README.TXT"
             "${stage}/DOC/TARVIX/LICENSE.TXT")
  run("${MCOPY}" -m -i "${IMAGE}" "${file}" ::/)
endforeach()
run("${MCOPY}" -m -s -i "${IMAGE}" "${stage}/EXAMPLE" ::/)
