# For the package checks: whether a file is plain text as DOS and Windows
# read it, printable ASCII in lines that all end in CR LF.

# Sets out to TRUE when the file path is such text, else FALSE. Reads it
# as bytes (file(READ) as text drops carriage returns), each followed by a
# comma; once every CR LF is taken out, what is left must be printable.
function(isplaintext path out)
  file(READ "${path}" bytes HEX)
  string(REGEX REPLACE "(..)" "\\1," bytes "${bytes}")
  string(REPLACE "0d,0a," "" rest "${bytes}")
  if(bytes MATCHES "0d,0a,$" AND NOT rest MATCHES "(^|,)([01][0-9a-f]|7f|[89a-f][0-9a-f]),")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
