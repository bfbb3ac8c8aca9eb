cmake_minimum_required(VERSION 3.25)

# Makes the README.TXT of a package for Windows or DOS: the platform's
# quick start, then its manual, both plain text written for that
# platform's users. Run with -P and these variables:
#
#   QUICKSTART  the quick start, doc/quickstart-PLATFORM.txt
#   IN          the manual, doc/manual-PLATFORM.txt
#   OUT         the text file to write
#   PARTS       the parts to keep, separated by commas: windows, dos, and
#               dosprogram where the Windows ZIP holds DOS\TARVIX.COM
#   LICENSE     the licence, whose "Copyright (c)" line @COPYRIGHT@ stands
#               for
#   MEMORY      the KiB of free memory that TARVIX.COM needs, which
#               @MEMORY@ stands for; needed only where the text says it
#
# A line that starts with "{dosprogram}" is kept, without that word, only
# where PARTS holds dosprogram. The text has CR LF line ends. Fails on a
# line longer than 79 columns, which an 80-column screen would wrap, on a
# character that is not plain ASCII, on a stand-in that is left, and on a
# quick start of 60 lines or more, which a screen would not show whole.

set(needed QUICKSTART IN OUT PARTS LICENSE)
foreach(variable IN LISTS needed)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "manualtext.cmake needs ${variable}")
  endif()
endforeach()
string(REPLACE "," ";" PARTS "${PARTS}")
set(words windows dos dosprogram)
foreach(part IN LISTS PARTS)
  if(NOT part IN_LIST words)
    message(FATAL_ERROR "manualtext.cmake: no part \"${part}\"")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/textlines.cmake)

# Fails unless text fits an 80-column screen in plain ASCII.
function(checkscreen text what)
  string(REPEAT "[^\n]" 80 toolong)
  string(REGEX MATCH "[^\n]*${toolong}[^\n]*" long "${text}")
  if(NOT long STREQUAL "")
    message(FATAL_ERROR "${what} has a line longer than 79 columns:\n${long}")
  endif()
  string(REGEX MATCH "[^\n -~]" odd "${text}")
  if(NOT odd STREQUAL "")
    message(FATAL_ERROR "${what} has a character that is not plain ASCII")
  endif()
endfunction()

file(STRINGS "${LICENSE}" copyright REGEX "^Copyright \\(c\\) ")
if(NOT copyright)
  message(FATAL_ERROR "${LICENSE} has no \"Copyright (c)\" line")
endif()

# Sets out to the lines of the file path that PARTS keeps, with the
# stand-ins filled in, and count to how many they are.
function(textfor path out count)
  readlines("${path}" lines)
  set(kept "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^{([a-z]+)}(.*)$")
      if(NOT CMAKE_MATCH_1 IN_LIST words)
        message(FATAL_ERROR "${path}: no part \"${CMAKE_MATCH_1}\"")
      endif()
      if(NOT CMAKE_MATCH_1 IN_LIST PARTS)
        continue()
      endif()
      set(line "${CMAKE_MATCH_2}")
    endif()
    string(REPLACE "@COPYRIGHT@" "${copyright}" line "${line}")
    if(line MATCHES "@MEMORY@")
      if(NOT MEMORY MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${path} gives TARVIX.COM's memory: MEMORY is needed")
      endif()
      string(REPLACE "@MEMORY@" "${MEMORY}" line "${line}")
    endif()
    if(line MATCHES "@[A-Z]+@")
      message(FATAL_ERROR "${path}: a stand-in is left in \"${line}\"")
    endif()
    list(APPEND kept "${line}")
  endforeach()
  list(LENGTH kept number)
  list(JOIN kept "\n" text)
  textof("${text}\n" text)
  checkscreen("${text}" "${path}")
  set(${out} "${text}" PARENT_SCOPE)
  set(${count} ${number} PARENT_SCOPE)
endfunction()

textfor("${QUICKSTART}" quick count)
if(NOT count LESS 60)
  message(FATAL_ERROR "${QUICKSTART} takes ${count} lines, not fewer than 60")
endif()
textfor("${IN}" manual count)
string(APPEND quick "\n${manual}")
string(REPLACE "\n" "\r\n" quick "${quick}")
file(WRITE "${OUT}" "${quick}")
