cmake_minimum_required(VERSION 3.25)

# Writes into OUT the free memory that TARVIX.COM needs, in KiB, from the
# link map MAP: dos/tarvix.ld's __memory_kib, the program's segment from
# its PSP up to the top of the room that its stack needs above the static
# data, which the start-up refuses to run without and names (dos/crt0.S).
# The DOS package's README.TXT gives this figure, and the memory test runs
# the program in it and in a KiB less.

file(STRINGS "${MAP}" kibs REGEX "^ *[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9]+ +__memory_kib = ")
if(NOT kibs MATCHES "^ *([0-9a-f]+) ")
  message(FATAL_ERROR "${MAP} gives no __memory_kib")
endif()
math(EXPR kib "0x${CMAKE_MATCH_1}")
file(WRITE "${OUT}.new" "${kib}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
