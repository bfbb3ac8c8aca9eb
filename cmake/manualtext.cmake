cmake_minimum_required(VERSION 3.25)

# Renders the manual page as the plain text of a README.TXT for DOS and
# Windows: mandoc's ASCII rendering, without the overstrikes (a character,
# a backspace and the character again, or an underscore, a backspace and
# the character) that it makes bold and underlined text of, with CR LF line
# ends. Fails on a line longer than 79 columns, which an 80-column screen
# would wrap, and on a character that is not plain ASCII. Run with -P and
# these variables:
#
#   MANDOC  the mandoc program
#   IN      the manual page, doc/tarvix.1
#   OUT     the text file to write

set(needed MANDOC IN OUT)
foreach(variable IN LISTS needed)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "manualtext.cmake needs ${variable}")
  endif()
endforeach()

execute_process(COMMAND "${MANDOC}" -T ascii "${IN}"
                OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "${MANDOC} could not render ${IN}: ${status} ${errors}")
endif()

string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")

string(REPEAT "[^\n]" 80 toolong)
string(REGEX MATCH "[^\n]*${toolong}[^\n]*" long "${text}")
if(NOT long STREQUAL "")
  message(FATAL_ERROR "${IN} renders a line longer than 79 columns:\n${long}")
endif()
string(REGEX MATCH "[^\n -~]" odd "${text}")
if(NOT odd STREQUAL "")
  message(FATAL_ERROR "${IN} renders a character that is not plain ASCII")
endif()

string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
