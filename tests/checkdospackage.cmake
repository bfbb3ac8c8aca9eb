# Checks the DOS package that cmake/dospackage.cmake made: TARVIX.ZIP holds
# exactly the FreeDOS layout, under 8.3 names in capitals, its text files
# end their lines in CR LF, the .LSM has its fields filled in, README.TXT
# is the quick start and DOS's own manual in at most 79 columns, gives the
# memory that the build reckons TARVIX.COM needs and names no file that the
# packages lack (tests/quickstart.py, run with PYTHON),
# BIN\TARVIX.COM is the program built and SOURCES.ZIP the source tree; the
# example lies in EXAMPLE, in the ZIP and on the floppy, never beside the
# program; then TARVIX.IMG is mounted in DOSBox and the example run from
# it, with the TARVIX.COM that it holds, and taken back, which is refused
# there (DOSBox does not cut a file on a disk image). Needs ZIP, IMAGE,
# PROGRAM (the TARVIX.COM built), MEMORY (its file of the KiB it needs,
# cmake/dosmemory.cmake's), SOURCE, VERSION, BANNERVERSION (the banner's,
# as 1.0), DOSBOX_RUN (the wrapper, cmake/dosbox-run.in), MCOPY, MDIR,
# PYTHON, WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(problem what)
  string(APPEND failures "  ${what}\n")
endmacro()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unpacked" "${WORK}/sources" "${WORK}/floppy")
foreach(file "${ZIP}" "${IMAGE}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: build the target dospackage")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${ZIP}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}"
                WORKING_DIRECTORY "${WORK}/unpacked" RESULT_VARIABLE unpacked)
if(NOT listed EQUAL 0 OR NOT unpacked EQUAL 0)
  message(FATAL_ERROR "cannot read ${ZIP}")
endif()
set(root "${WORK}/unpacked")

# The layout, and nothing else.
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "^$")
list(TRANSFORM entries REPLACE "/$" "")
list(SORT entries)
set(layout APPINFO APPINFO/TARVIX.LSM BIN BIN/TARVIX.COM DOC DOC/TARVIX
    DOC/TARVIX/LICENSE.TXT DOC/TARVIX/README.TXT EXAMPLE EXAMPLE/ADDICONS.BAT
    EXAMPLE/AMIICONS.TBL EXAMPLE/ICONS.LST SOURCE SOURCE/TARVIX
    SOURCE/TARVIX/SOURCES.ZIP)
if(NOT entries STREQUAL layout)
  problem("the ZIP holds ${entries}, not ${layout}")
endif()
foreach(entry IN LISTS layout)
  if(NOT EXISTS "${root}/${entry}")
    message(FATAL_ERROR "${ZIP}:\n${failures}  ${entry} is missing")
  endif()
endforeach()
foreach(entry IN LISTS entries)
  string(REPLACE "/" ";" parts "${entry}")
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^[A-Z0-9_-]+(\\.[A-Z0-9_-]+)?$")
      problem("${entry}: ${part} is not in capitals")
    endif()
    if(NOT part MATCHES "^[^.]?[^.]?[^.]?[^.]?[^.]?[^.]?[^.]?[^.]?(\\.[^.]?[^.]?[^.]?)?$")
      problem("${entry}: ${part} is not 8.3")
    endif()
  endforeach()
endforeach()

# Text files: printable ASCII in lines that all end in CR LF.
include(${CMAKE_CURRENT_LIST_DIR}/plaintext.cmake)
foreach(text APPINFO/TARVIX.LSM DOC/TARVIX/README.TXT DOC/TARVIX/LICENSE.TXT
             EXAMPLE/ADDICONS.BAT)
  if(EXISTS "${root}/${text}")
    isplaintext("${root}/${text}" plain)
    if(NOT plain)
      problem("${text} holds more than printable ASCII in lines ended by CR LF")
    endif()
  endif()
endforeach()

# The .LSM: each field once, filled in.
file(STRINGS "${root}/APPINFO/TARVIX.LSM" lsm)
list(TRANSFORM lsm REPLACE "\r$" "")
list(GET lsm 0 first)
list(GET lsm -1 last)
if(NOT first STREQUAL "Begin3" OR NOT last STREQUAL "End")
  problem("TARVIX.LSM is not enclosed in Begin3 and End")
endif()
file(STRINGS "${SOURCE}/CHANGELOG.md" releases REGEX "^## [0-9]")
list(GET releases 0 newest)
string(REGEX REPLACE "^## [^ ]+ \\(([0-9-]+)\\)$" "\\1" released "${newest}")
foreach(field Title=Tarvix Version=${VERSION} Entered-date=${released}
              Description Keywords Author Maintained-by
              Platforms Copying-policy=ISC)
  string(REPLACE "=" ";" field "${field}")
  list(GET field 0 name)
  set(lines "${lsm}")
  list(FILTER lines INCLUDE REGEX "^${name}:")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    problem("TARVIX.LSM has ${count} lines for ${name}")
    continue()
  endif()
  string(REGEX REPLACE "^${name}: *" "" value "${lines}")
  list(LENGTH field parts)
  if(parts EQUAL 2)
    list(GET field 1 want)
    if(NOT value STREQUAL want)
      problem("TARVIX.LSM's ${name} is \"${value}\", not \"${want}\"")
    endif()
  elseif(value STREQUAL "")
    problem("TARVIX.LSM's ${name} is empty")
  endif()
endforeach()

# README.TXT: the quick start for DOS, with the licence's copyright line,
# then the manual for DOS, as a screen of 80 columns shows it, with the
# memory that TARVIX.COM needs.
file(STRINGS "${root}/DOC/TARVIX/README.TXT" readme)
list(LENGTH readme lines)
if(lines LESS 100 OR NOT readme MATCHES "^TARVIX FOR DOS: QUICK START"
   OR NOT readme MATCHES ";TARVIX FOR DOS: THE MANUAL\r?;")
  problem("README.TXT is not the quick start, then the manual for DOS")
endif()
file(STRINGS "${MEMORY}" kib LIMIT_COUNT 1)
string(FIND "${readme}" "needs ${kib} KB of free memory" at)
if(NOT kib MATCHES "^[0-9]+$" OR at EQUAL -1)
  problem("README.TXT does not say that TARVIX.COM needs ${kib} KB of free memory")
endif()
file(STRINGS "${SOURCE}/LICENSE" copyright REGEX "^Copyright \\(c\\) ")
string(FIND "${readme}" "${copyright}" at)
if(NOT copyright OR at EQUAL -1)
  problem("README.TXT lacks the copyright line \"${copyright}\"")
endif()
# A line of more than 79 columns, its CR aside.
foreach(line IN LISTS readme)
  string(REGEX REPLACE "\r$" "" line "${line}")
  string(LENGTH "${line}" columns)
  if(columns GREATER 79)
    problem("README.TXT has a line longer than 79 columns: ${line}")
    break()
  endif()
endforeach()

# LICENSE with each LF, byte 0a, as CR LF.
file(READ "${SOURCE}/LICENSE" licence HEX)
string(REGEX REPLACE "(..)" "\\1," licence "${licence}")
string(REPLACE "0a," "0d,0a," licence "${licence}")
string(REPLACE "," "" licence "${licence}")
file(READ "${root}/DOC/TARVIX/LICENSE.TXT" packed HEX)
if(NOT packed STREQUAL licence)
  problem("LICENSE.TXT is not LICENSE with CR LF")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${PROGRAM}"
                        "${root}/BIN/TARVIX.COM" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  problem("BIN/TARVIX.COM is not the program built")
endif()

# SOURCES.ZIP: the tree, every file as it is, and no build in it.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${root}/SOURCE/TARVIX/SOURCES.ZIP"
                WORKING_DIRECTORY "${WORK}/sources" RESULT_VARIABLE unpacked)
set(tree "${WORK}/sources/tarvix-${VERSION}")
if(NOT unpacked EQUAL 0 OR NOT IS_DIRECTORY "${tree}")
  problem("SOURCES.ZIP holds no folder tarvix-${VERSION}")
else()
  foreach(file CMakeLists.txt CMakePresets.json LICENSE src/tarvix.cpp
               src/platform_dos.cpp dos/crt0.S doc/tarvix.1 examples/AMIICONS.TBL
               tests/runner.h cmake/dospackage.cmake)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SOURCE}/${file}"
                            "${tree}/${file}" RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      problem("SOURCES.ZIP: ${file} is missing or differs")
    endif()
  endforeach()
  if(EXISTS "${tree}/build")
    problem("SOURCES.ZIP holds a build")
  endif()
endif()

# TARVIX.IMG: a 1.44 MB floppy with the program, the guide and the
# example, on which the example runs in DOSBox, as README.TXT has a user
# try it.
file(SIZE "${IMAGE}" size)
if(NOT size EQUAL 1474560)
  problem("TARVIX.IMG has ${size} bytes, not those of a 1.44 MB floppy")
endif()
set(floppy "${WORK}/floppy/TARVIX.IMG")
file(COPY_FILE "${IMAGE}" "${floppy}")
set(ENV{MTOOLS_SKIP_CHECK} 1)
# The whole floppy, in a folder of its own.
file(MAKE_DIRECTORY "${WORK}/floppy/all")
execute_process(COMMAND "${MCOPY}" -s -n -i "${floppy}" "::/*" "${WORK}/floppy/all/"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
file(GLOB_RECURSE held LIST_DIRECTORIES true RELATIVE "${WORK}/floppy/all"
     "${WORK}/floppy/all/*")
list(SORT held)
set(want EXAMPLE EXAMPLE/ADDICONS.BAT EXAMPLE/AMIICONS.TBL EXAMPLE/ICONS.LST
    LICENSE.TXT README.TXT TARVIX.COM)
if(NOT status EQUAL 0 OR NOT held STREQUAL want)
  problem("TARVIX.IMG holds ${held}, not ${want}")
endif()
file(READ "${SOURCE}/examples/ADDICONS.BAT" batch)
string(REPLACE "\n" "\r\n" batch "${batch}")
file(WRITE "${WORK}/ADDICONS.BAT" "${batch}")
foreach(pair "${PROGRAM}=TARVIX.COM" "${root}/DOC/TARVIX/README.TXT=README.TXT"
             "${root}/DOC/TARVIX/LICENSE.TXT=LICENSE.TXT"
             "${SOURCE}/examples/AMIICONS.TBL=EXAMPLE/AMIICONS.TBL"
             "${SOURCE}/examples/icons.lst=EXAMPLE/ICONS.LST"
             "${SOURCE}/examples/AMIICONS.TBL=${root}/EXAMPLE/AMIICONS.TBL"
             "${SOURCE}/examples/icons.lst=${root}/EXAMPLE/ICONS.LST"
             "${WORK}/ADDICONS.BAT=${root}/EXAMPLE/ADDICONS.BAT"
             "${WORK}/ADDICONS.BAT=EXAMPLE/ADDICONS.BAT")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 name)
  if(NOT IS_ABSOLUTE "${name}")
    set(name "${WORK}/floppy/all/${name}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${from}" "${name}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    problem("${name} is not ${from}")
  endif()
endforeach()

# Every file that README.TXT names is in the ZIP, or on the floppy where it
# names drive A:.
execute_process(COMMAND "${PYTHON}" "${SOURCE}/tests/quickstart.py" names
                        "${root}/DOC/TARVIX/README.TXT" --floppy "${WORK}/floppy/all"
                        "${root}" "${WORK}/floppy/all"
                OUTPUT_VARIABLE named ERROR_VARIABLE named RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  problem("README.TXT against the packages:\n${named}")
endif()
execute_process(COMMAND "${PYTHON}" "${SOURCE}/tests/quickstart.py" manual dos
                        "${root}/DOC/TARVIX/README.TXT" --version "${BANNERVERSION}"
                OUTPUT_VARIABLE words ERROR_VARIABLE words RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  problem("README.TXT as DOS's manual:\n${words}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DOSBOX_RUN_IMAGE=${floppy}"
                        "DOSBOX_RUN_SETUP=CD \\EXAMPLE"
                        "DOSBOX_RUN_COMMAND=C:\\TARVIX.COM ICONS.LST" "${DOSBOX_RUN}"
                WORKING_DIRECTORY "${WORK}/floppy"
                OUTPUT_FILE "${WORK}/example.out" RESULT_VARIABLE status)
# The example's list names files in C:\AMIPRO, the user's, which the
# floppy lacks: the run warns of each. Read as text, the lines lose their
# CRs: each line must have ended in CR LF.
file(READ "${WORK}/example.out" out HEX)
file(READ "${WORK}/example.out" said)
string(REPLACE "\n" "\r\n" lines "${said}")
string(HEX "${lines}" lines)
# The warning of those files, summed up, and the way back that it brings.
dropfilewarning(said "C:\\\\AMIPRO\\\\(ICONS|MACROS)\\\\(TEST|MYICON)\\.(BMP|SMM)")
if(NOT status EQUAL 0 OR NOT lines STREQUAL out
   OR NOT said STREQUAL "Tarvix v1.0 by Velderan\n\n2 icons added.\n${wayback}")
  problem("TARVIX ICONS.LST on the floppy: status ${status}, output ${out}")
endif()
file(REMOVE "${WORK}/floppy/AMIICONS.TBL")
execute_process(COMMAND "${MCOPY}" -n -i "${floppy}" ::/EXAMPLE/AMIICONS.TBL "${WORK}/floppy/AMIICONS.TBL"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
file(SIZE "${SOURCE}/examples/AMIICONS.TBL" before)
set(after 0)
if(status EQUAL 0)
  file(SIZE "${WORK}/floppy/AMIICONS.TBL" after)
  file(READ "${WORK}/floppy/AMIICONS.TBL" count OFFSET 6 LIMIT 2 HEX)
  file(READ "${SOURCE}/examples/AMIICONS.TBL" oldcount OFFSET 6 LIMIT 2 HEX)
endif()
math(EXPR grown "${after} - ${before}")
if(NOT grown EQUAL 570 OR NOT count STREQUAL "0400" OR NOT oldcount STREQUAL "0200")
  problem("the example on the floppy grew the table by ${grown} bytes, its count ${count}")
endif()

# Taking the list back on the floppy, whose FAT driver in DOSBox does not
# shorten a file: refused before the table is touched, and no journal left.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DOSBOX_RUN_IMAGE=${floppy}"
                        "DOSBOX_RUN_SETUP=CD \\EXAMPLE"
                        "DOSBOX_RUN_COMMAND=C:\\TARVIX.COM /R ICONS.LST" "${DOSBOX_RUN}"
                WORKING_DIRECTORY "${WORK}/floppy"
                OUTPUT_FILE "${WORK}/removal.out" RESULT_VARIABLE status)
file(READ "${WORK}/removal.out" out)
file(REMOVE "${WORK}/floppy/removed.TBL")
execute_process(COMMAND "${MCOPY}" -n -i "${floppy}" ::/EXAMPLE/AMIICONS.TBL
                        "${WORK}/floppy/removed.TBL"
                RESULT_VARIABLE copied OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/floppy/AMIICONS.TBL"
                        "${WORK}/floppy/removed.TBL" RESULT_VARIABLE differs)
execute_process(COMMAND "${MDIR}" -b -i "${floppy}" ::/EXAMPLE OUTPUT_VARIABLE listed
                ERROR_QUIET)
if(NOT status EQUAL 1 OR NOT out MATCHES "Could not remove the icons" OR NOT copied EQUAL 0
   OR NOT differs EQUAL 0 OR listed MATCHES "TARVIX.JNL")
  problem("TARVIX /R ICONS.LST on the floppy: status ${status}, output ${out}, files ${listed}")
endif()

if(failures)
  message(FATAL_ERROR "${ZIP}, ${IMAGE}:\n${failures}")
endif()
list(JOIN entries ", " shown)
message(STATUS "${ZIP}: ${shown}; ${IMAGE}: the example ran")
