# The lines of a text file as a CMake list, and back: included by the
# scripts that make the packages' documents.

# Reads the file path into the list variable out, one item per line. The
# characters that a CMake list cannot hold as text stand in the items as
# @semicolon@, @open@ and @close@; textof gives the text back as it was.
function(readlines path out)
  file(READ "${path}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE ";" "@semicolon@" text "${text}")
  string(REPLACE "[" "@open@" text "${text}")
  string(REPLACE "]" "@close@" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(textof line out)
  string(REPLACE "@semicolon@" ";" line "${line}")
  string(REPLACE "@open@" "[" line "${line}")
  string(REPLACE "@close@" "]" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()
