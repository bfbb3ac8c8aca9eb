cmake_minimum_required(VERSION 3.25)

# Makes the documents that the packages carry from their sources in the
# tree, so that they cannot drift apart. Run with -P and these variables:
#
#   MODE=copyright  IN=LICENSE       OUT=copyright
#     Debian's machine-readable copyright file, holding the licence's text.
#   MODE=changelog  IN=CHANGELOG.md  OUT=changelog.gz  VERSION=x.y.z
#                   MAINTAINERFILE=file  GZIP=gzip
#     The changelog in Debian's format, compressed. Its newest entry must be
#     VERSION. Each entry is signed by the maintainer that MAINTAINERFILE
#     holds ("Name <address>"); with an empty one the entries go unsigned,
#     which is only for an install that is not packaged.
#   MODE=gzip       IN=file          OUT=file.gz  GZIP=gzip
#     IN compressed as Debian wants it (gzip -9n: no name, no time stamp).
#   MODE=crlf       IN=file          OUT=file
#     IN with CR LF line ends, for Windows.

# Compresses the file from into the file to.
function(compress from to)
  execute_process(COMMAND "${GZIP}" -9n -c "${from}"
                  OUTPUT_FILE "${to}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${to}")
    message(FATAL_ERROR "${GZIP} could not compress ${from}: ${status}")
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/textlines.cmake)

# Sets out to the date iso (YYYY-MM-DD), midnight UTC, as a Debian changelog
# writes it: "Tue, 22 Dec 2026 00:00:00 +0000".
function(changelogdate iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a date: ${iso}")
  endif()
  set(day ${CMAKE_MATCH_3})
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")  # no octal for 08 and 09
  # Days since 1 January 1970 by the proleptic Gregorian calendar, counted
  # in years that start on 1 March so that the leap day comes last.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  math(EXPR doy "(153 * ((${month} + 9) % 12) + 2) / 5 + 1${day} - 101")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR weekday "(${days} + 4) % 7")  # 1 January 1970 was a Thursday
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekdays ${weekday} weekday)
  math(EXPR month "1${CMAKE_MATCH_2} - 101")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET months ${month} month)
  set(${out} "${weekday}, ${day} ${month} ${CMAKE_MATCH_1} 00:00:00 +0000"
      PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "copyright")
  readlines("${IN}" lines)
  list(POP_FRONT lines title)
  if(NOT title STREQUAL "ISC License")
    message(FATAL_ERROR "${IN} must start with the line \"ISC License\"")
  endif()
  set(holders "")
  set(body "")
  foreach(line IN LISTS lines)
    if(holders STREQUAL "" AND line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holders "${CMAKE_MATCH_1}")
    elseif(NOT holders STREQUAL "")
      # The body is indented by one blank, with a full stop for an empty
      # line; the empty line after the copyright line is left out.
      if(line STREQUAL "")
        if(NOT body STREQUAL "")
          string(APPEND body " .\n")
        endif()
      else()
        string(APPEND body " ${line}\n")
      endif()
    endif()
  endforeach()
  if(holders STREQUAL "" OR body STREQUAL "")
    message(FATAL_ERROR "${IN} has no \"Copyright (c)\" line and text after it")
  endif()
  textof("${holders}" holders)
  textof("${body}" body)
  file(WRITE "${OUT}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tarvix

Files: *
Copyright: ${holders}
License: ISC
${body}")

elseif(MODE STREQUAL "changelog")
  file(READ "${MAINTAINERFILE}" maintainer)
  string(STRIP "${maintainer}" maintainer)
  readlines("${IN}" lines)
  set(text "")
  set(release "")
  set(first "")
  # Signs off the entry for release, if one is open.
  macro(closeentry)
    if(NOT release STREQUAL "")
      if(NOT maintainer STREQUAL "")
        string(APPEND text "\n -- ${maintainer}  ${date}\n")
      endif()
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9-]+)\\)$")
      closeentry()
      set(release "${CMAKE_MATCH_1}")
      changelogdate("${CMAKE_MATCH_2}" date)
      if(first STREQUAL "")
        set(first "${release}")
      else()
        string(APPEND text "\n")
      endif()
      string(APPEND text "tarvix (${release}) unstable; urgency=medium\n\n")
    elseif(release STREQUAL "" OR line STREQUAL "")
      # The heading and the introduction, and the gaps between entries.
    elseif(line MATCHES "^- (.*)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    else()
      message(FATAL_ERROR "${IN}: in ${release}, neither an item nor its "
                          "continuation: ${line}")
    endif()
  endforeach()
  closeentry()
  if(NOT first STREQUAL VERSION)
    message(FATAL_ERROR "${IN}: the newest entry is \"${first}\", but the "
                        "project's version is ${VERSION}")
  endif()
  textof("${text}" text)
  file(WRITE "${OUT}.txt" "${text}")
  compress("${OUT}.txt" "${OUT}")
  file(REMOVE "${OUT}.txt")

elseif(MODE STREQUAL "gzip")
  compress("${IN}" "${OUT}")

elseif(MODE STREQUAL "crlf")
  file(READ "${IN}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${OUT}" "${text}")

else()
  message(FATAL_ERROR "packagedocs.cmake: unknown MODE \"${MODE}\"")
endif()
