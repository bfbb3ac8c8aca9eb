# Copies the bundled example to a scratch folder and runs Tarvix there, so
# that every run starts from the same table. Needs TARVIX, SOURCE, SCRATCH;
# RUNNER, when set, is the program that runs TARVIX (Wine for a Windows
# build), and WINESERVER with WINE_PREFIX stops Wine's server afterwards.

# Prints the icon count (bytes 6 and 7, low byte first) and the length of
# the table in SCRATCH.
function(describe when)
  file(READ "${SCRATCH}/AMIICONS.TBL" count OFFSET 6 LIMIT 2 HEX)
  string(SUBSTRING "${count}" 0 2 low)
  string(SUBSTRING "${count}" 2 2 high)
  math(EXPR count "0x${high}${low}")
  file(SIZE "${SCRATCH}/AMIICONS.TBL" size)
  message(STATUS "AMIICONS.TBL ${when}: ${count} icons, ${size} bytes")
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(COPY "${SOURCE}/AMIICONS.TBL" "${SOURCE}/icons.lst"
     DESTINATION "${SCRATCH}")
describe("before")
message(STATUS "Running tarvix icons.lst in ${SCRATCH}")
execute_process(COMMAND ${RUNNER} "${TARVIX}" icons.lst
                WORKING_DIRECTORY "${SCRATCH}"
                RESULT_VARIABLE status)
if(WINESERVER AND WINE_PREFIX)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "WINEPREFIX=${WINE_PREFIX}"
                          "${WINESERVER}" -k)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarvix ended with status ${status}")
endif()
describe("after")
