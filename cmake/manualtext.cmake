cmake_minimum_required(VERSION 3.25)

# Makes the README.TXT of a package for DOS or Windows: the platform's
# quick start, then the manual page as plain text with only the parts that
# apply there. Run with -P and these variables:
#
#   MANDOC      the mandoc program
#   IN          the manual page, doc/tarvix.1
#   OUT         the text file to write
#   PARTS       the parts of the manual to keep, separated by commas:
#               windows, dos, dosprogram (the Windows ZIP holds
#               DOS\TARVIX.COM)
#   QUICKSTART  the quick start, doc/quickstart-PLATFORM.txt
#   LICENSE     the licence, whose "Copyright (c)" line the quick start's
#               @COPYRIGHT@ stands for
#
# The manual marks its parts for some platforms only with comment lines:
# from a line ".\" for dos windows" to the next ".\" for all", the lines
# are for those platforms alone ("unix" is the native build's, which keeps
# every part; "dosprogram" is the Windows ZIP's DOS program). A part is
# kept when one of its words is in PARTS. A line of the quick start that
# starts with "{dosprogram}" is kept, without that word, only where PARTS
# holds it.
#
# The manual is rendered with mandoc's ASCII output, without the
# overstrikes (a character, a backspace and the character again, or an
# underscore, a backspace and the character) that it makes bold and
# underlined text of; its lists of messages are rendered with each message
# on a line of its own, above its explanation. The text has CR LF line
# ends. Fails on a line longer than 79 columns, which an 80-column screen
# would wrap, on a character that is not plain ASCII, and on a quick start
# longer than a screen of 60 lines.

set(needed MANDOC IN OUT PARTS QUICKSTART LICENSE)
foreach(variable IN LISTS needed)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "manualtext.cmake needs ${variable}")
  endif()
endforeach()
string(REPLACE "," ";" PARTS "${PARTS}")
set(words unix windows dos dosprogram)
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

# The manual's parts for PARTS.
readlines("${IN}" lines)
set(kept "")
set(keep TRUE)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "^\\.\\\\\" for( .*)$")
    string(STRIP "${CMAKE_MATCH_1}" marked)
    string(REPLACE " " ";" marked "${marked}")
    if(marked STREQUAL "all")
      set(keep TRUE)
    else()
      set(keep FALSE)
      foreach(word IN LISTS marked)
        if(NOT word IN_LIST words)
          message(FATAL_ERROR "${IN}:${number}: no platform \"${word}\"")
        endif()
        if(word IN_LIST PARTS)
          set(keep TRUE)
        endif()
      endforeach()
    endif()
  elseif(keep)
    # Each message above its explanation.
    if(line STREQUAL ".Bl -diag")
      set(line ".Bl -tag -width Ds")
    endif()
    list(APPEND kept "${line}")
  endif()
endforeach()
if(NOT keep)
  message(FATAL_ERROR "${IN}: a part for some platforms is not ended by "
                      "\".\\\" for all\"")
endif()
list(JOIN kept "\n" manual)
textof("${manual}\n" manual)
file(WRITE "${OUT}.1" "${manual}")

execute_process(COMMAND "${MANDOC}" -T ascii "${OUT}.1"
                OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
file(REMOVE "${OUT}.1")
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "${MANDOC} could not render ${IN}: ${status} ${errors}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
checkscreen("${text}" "${IN}, rendered,")

# The quick start, with the copyright line of the licence.
file(STRINGS "${LICENSE}" copyright REGEX "^Copyright \\(c\\) ")
if(NOT copyright)
  message(FATAL_ERROR "${LICENSE} has no \"Copyright (c)\" line")
endif()
readlines("${QUICKSTART}" lines)
set(kept "")
foreach(line IN LISTS lines)
  if(line MATCHES "^{([a-z]+)}(.*)$")
    if(NOT CMAKE_MATCH_1 IN_LIST words)
      message(FATAL_ERROR "${QUICKSTART}: no part \"${CMAKE_MATCH_1}\"")
    endif()
    if(NOT CMAKE_MATCH_1 IN_LIST PARTS)
      continue()
    endif()
    set(line "${CMAKE_MATCH_2}")
  endif()
  string(REPLACE "@COPYRIGHT@" "${copyright}" line "${line}")
  list(APPEND kept "${line}")
endforeach()
list(LENGTH kept count)
if(count GREATER 60)
  message(FATAL_ERROR "${QUICKSTART} takes ${count} lines, more than a screen of 60")
endif()
list(JOIN kept "\n" quick)
textof("${quick}\n" quick)
checkscreen("${quick}" "${QUICKSTART}")

string(APPEND quick "\n${text}")
string(REPLACE "\n" "\r\n" quick "${quick}")
file(WRITE "${OUT}" "${quick}")
