# Runs the fuzz target for a bounded time from the seed corpus, keeping what
# it learns in a scratch corpus. Needs FUZZER, SEEDS (one folder, or several
# split by commas), WORK and SECONDS; MAXLEN, the longest input, is 4096
# unless given.
if(NOT MAXLEN)
  set(MAXLEN 4096)
endif()
string(REPLACE "," ";" SEEDS "${SEEDS}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/findings")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -max_len=${MAXLEN}
          -print_final_stats=1 "-artifact_prefix=${WORK}/findings/"
          "${WORK}/corpus" ${SEEDS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a fault (status ${status}); the input "
                      "is in ${WORK}/findings: add it to fuzz/corpus")
endif()
