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

# Takes out of the text in the variable named by var the warning that the
# example's list brings where its made-up files are looked for (files, a
# regular expression of their paths as the program shows them) and sets
# wayback to the way back that such a warning brings, or to "".
function(dropfilewarning var files)
  string(CONCAT warning "Warning: lines? [0-9, and more]+ names? (a (bitmap|macro) that is|files that are) "
    "not there\\.\nAmi Pro will look for (it|the first, a (bitmap|macro),) as\n  ${files}\n"
    "Copy (it|them) there, or correct the lines?\\.\n")
  set(wayback "" PARENT_SCOPE)
  if("${${var}}" MATCHES "${warning}")
    set(wayback "To take this run back, type this before you change the list:\n  TARVIX /R ICONS.LST\n"
        PARENT_SCOPE)
  endif()
  string(REGEX REPLACE "${warning}" "" text "${${var}}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
