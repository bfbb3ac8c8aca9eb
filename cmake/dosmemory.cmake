cmake_minimum_required(VERSION 3.25)

# Writes into OUT the free memory that TARVIX.COM needs, in KiB, from the
# link map MAP: the program's segment from its PSP up to the top of the
# room that its stack needs above the static data (dos/tarvix.ld's
# __stack_need, __bss_end and the stack's bytes after it), and the KiB kept
# for the environment that DOS copies for it, which the start-up refuses to
# run without (dos/crt0.S). The DOS package's README.TXT
# gives this figure, and the memory test runs the program in it and in a
# KiB less; the start-up names it as the link reckons it the same way
# (tarvix.ld's __memory_kib, which the map shows no value of), and the
# memory test holds the two to each other.

file(STRINGS "${MAP}" ends REGEX "^ *[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9]+ +__bss_end = \\.$")
file(STRINGS "${MAP}" limits REGEX "__stack_need = __bss_end \\+ [0-9]+$")
if(NOT ends MATCHES "^ *([0-9a-f]+) " OR NOT limits MATCHES "\\+ ([0-9]+)$")
  message(FATAL_ERROR "${MAP} gives no __bss_end and __stack_need")
endif()
string(REGEX MATCH "^ *([0-9a-f]+) " end "${ends}")
math(EXPR end "0x${CMAKE_MATCH_1}")
string(REGEX MATCH "\\+ ([0-9]+)$" stack "${limits}")
math(EXPR kib "(${end} + ${CMAKE_MATCH_1} + 1024 + 1023) / 1024")
file(WRITE "${OUT}.new" "${kib}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
