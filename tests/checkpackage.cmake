# Makes the Windows ZIP with CPACK from the build in BUILD and checks it:
# no top folder, only 8.3 names in capitals, the files that must be there
# (DOS/TARVIX.COM, the program DOSPROGRAM, where DOSPROGRAM is given, and
# only then), README.TXT as plain text with CR LF line ends that names no
# file the ZIP lacks and is Windows' own manual (tests/quickstart.py, run
# with PYTHON), the example as in SOURCE/examples (ADDICONS.BAT with CR LF
# line ends), and TARVIX.EXE stripped, with its version information, and
# working: run through RUNNER (Wine) on the example it comes with. Needs
# CPACK, BUILD, SOURCE, OBJDUMP, RUNNER, PYTHON, BANNERVERSION (the
# banner's, as 1.0), WORK (a scratch folder); DOSPROGRAM may be empty.
cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(problem what)
  string(APPEND failures "  ${what}\n")
endmacro()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unpacked")
execute_process(COMMAND "${CPACK}" -G ZIP --config "${BUILD}/CPackConfig.cmake"
                        -B "${WORK}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
file(GLOB zips "${WORK}/*.zip")
list(LENGTH zips count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no ZIP:\n${log}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${zips}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zips}"
                WORKING_DIRECTORY "${WORK}/unpacked" RESULT_VARIABLE unpacked)
if(NOT status EQUAL 0 OR NOT unpacked EQUAL 0)
  message(FATAL_ERROR "cannot read ${zips}")
endif()

# The names, at the ZIP's top: a folder around them would be named as
# the ZIP is, which is not 8.3.
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "^$")
set(names "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "/$" "" name "${entry}")
  list(APPEND names "${name}")
  string(REPLACE "/" ";" parts "${name}")
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^[A-Z0-9_-]+(\\.[A-Z0-9_-]+)?$")
      problem("${name}: ${part} is not in capitals")
    endif()
    string(FIND "${part}" "." dot)
    string(LENGTH "${part}" partlength)
    if(dot EQUAL -1)
      set(baselength ${partlength})
      set(extensionlength 0)
    else()
      set(baselength ${dot})
      math(EXPR extensionlength "${partlength} - ${dot} - 1")
    endif()
    if(baselength GREATER 8 OR extensionlength GREATER 3)
      problem("${name}: ${part} is not 8.3")
    endif()
  endforeach()
endforeach()
set(needed TARVIX.EXE README.TXT LICENSE.TXT EXAMPLE/ICONS.LST EXAMPLE/AMIICONS.TBL
    EXAMPLE/ADDICONS.BAT)
if(DOSPROGRAM)
  list(APPEND needed DOS/TARVIX.COM)
elseif("DOS/TARVIX.COM" IN_LIST names)
  problem("DOS/TARVIX.COM is there, but no DOS program was built or given")
endif()
foreach(name IN LISTS needed)
  if(NOT name IN_LIST names)
    problem("${name} is missing")
  endif()
endforeach()
set(root "${WORK}/unpacked")
if(DOSPROGRAM AND EXISTS "${root}/DOS/TARVIX.COM")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${DOSPROGRAM}"
                          "${root}/DOS/TARVIX.COM" RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    problem("DOS/TARVIX.COM is not ${DOSPROGRAM}")
  endif()
endif()

# README.TXT: printable ASCII in lines that all end in CR LF, read as
# bytes (file(READ) as text drops carriage returns).
file(READ "${root}/README.TXT" readme HEX)
string(LENGTH "${readme}" readmelength)
if(readmelength LESS 2000)
  problem("README.TXT is too short to be the guide")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/plaintext.cmake)
isplaintext("${root}/README.TXT" plain)
if(NOT plain)
  problem("README.TXT holds more than printable ASCII in lines ended by CR LF")
endif()

# Every file that README.TXT names is in the ZIP, which step 1 of its
# quick start has unpacked into C:\TARVIX.
execute_process(COMMAND "${PYTHON}" "${SOURCE}/tests/quickstart.py" names
                        "${root}/README.TXT" --at "C:\\TARVIX" "${root}"
                OUTPUT_VARIABLE named ERROR_VARIABLE named RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  problem("README.TXT against the ZIP:\n${named}")
endif()
execute_process(COMMAND "${PYTHON}" "${SOURCE}/tests/quickstart.py" manual windows
                        "${root}/README.TXT" --version "${BANNERVERSION}"
                OUTPUT_VARIABLE words ERROR_VARIABLE words RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  problem("README.TXT as Windows' manual:\n${words}")
endif()

foreach(file AMIICONS.TBL icons.lst)
  string(TOUPPER "${file}" packed)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                          "${SOURCE}/examples/${file}" "${root}/EXAMPLE/${packed}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    problem("EXAMPLE/${packed} differs from examples/${file}")
  endif()
endforeach()
if(EXISTS "${root}/EXAMPLE/ADDICONS.BAT")
  file(READ "${SOURCE}/examples/ADDICONS.BAT" batch)
  string(REPLACE "\n" "\r\n" batch "${batch}")
  file(WRITE "${WORK}/ADDICONS.BAT" "${batch}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/ADDICONS.BAT"
                          "${root}/EXAMPLE/ADDICONS.BAT" RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    problem("EXAMPLE/ADDICONS.BAT is not examples/ADDICONS.BAT with CR LF")
  endif()
endif()

# TARVIX.EXE: stripped, with its version information.
set(exe "${root}/TARVIX.EXE")
execute_process(COMMAND "${OBJDUMP}" -h "${exe}" OUTPUT_VARIABLE sections)
if(sections MATCHES "\\.debug")
  problem("TARVIX.EXE is not stripped")
endif()
file(SIZE "${exe}" size)
if(size GREATER 150000)
  problem("TARVIX.EXE is ${size} bytes")
endif()
file(STRINGS "${exe}" strings ENCODING UTF-16LE)
foreach(text "FileVersion" "ProductVersion" "1.0.0" "ProductName" "Tarvix"
             "FileDescription" "Copyright (c) 2026 The Tarvix contributors"
             "ISC licence")
  string(FIND "${strings}" "${text}" at)
  if(at EQUAL -1)
    problem("TARVIX.EXE's version information lacks \"${text}\"")
  endif()
endforeach()

# TARVIX.EXE works, on the example it comes with, as README.TXT says. The
# example's list names files in C:\AMIPRO, the user's, of which it warns
# where they are not there (the quick start's test makes some of them in
# the same Wine prefix).
execute_process(COMMAND ${RUNNER} "${exe}" ICONS.LST
                WORKING_DIRECTORY "${root}/EXAMPLE"
                OUTPUT_FILE "${WORK}/example.out" RESULT_VARIABLE status)
# Read as text, the lines lose their CRs: each line must have ended in CR
# LF, and the text be the banner and the result but for those warnings.
file(READ "${WORK}/example.out" out HEX)
file(READ "${WORK}/example.out" said)
string(REPLACE "\n" "\r\n" lines "${said}")
string(HEX "${lines}" lines)
# The warning of those files, summed up, and the way back that it brings.
dropfilewarning(said "c:\\\\amipro\\\\(icons|macros)\\\\(test|myicon)\\.(bmp|smm)")
set(want "Tarvix v1.0 by Velderan\n\n2 icons added.\n${wayback}")
if(NOT status EQUAL 0 OR NOT lines STREQUAL out OR NOT said STREQUAL want)
  problem("TARVIX.EXE ICONS.LST in EXAMPLE: status ${status}, output ${out}")
endif()
file(SIZE "${root}/EXAMPLE/AMIICONS.TBL" tablesize)
file(SIZE "${SOURCE}/examples/AMIICONS.TBL" sourcesize)
math(EXPR grown "${tablesize} - ${sourcesize}")
if(NOT grown EQUAL 570)
  problem("TARVIX.EXE ICONS.LST in EXAMPLE grew the table by ${grown} bytes")
endif()

if(failures)
  message(FATAL_ERROR "${zips}:\n${failures}")
endif()
list(JOIN names ", " shown)
message(STATUS "${zips}: ${shown}")
