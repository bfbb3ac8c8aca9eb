# Cross-compiles TARVIX.COM, an MS-DOS .COM program for a 386 or later,
# with Debian's clang and ld.lld (packages clang and lld-14), against the
# small C library in dos/.
#
# -m16 makes 16-bit real-mode code that uses 32-bit registers through
# operand-size prefixes; -march=i386 keeps out CMOV, which clang's default
# CPU for this target would use. No flag keeps out the 486's BSWAP, which
# clang makes of code that swaps bytes; the test dos.cpu finds it. ld.lld
# optimizes the whole program at its link (-flto), which keeps TARVIX.COM
# some 4 KiB smaller than its parts compiled apart.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(TARVIX_DOS_TARGET ON)

find_program(TARVIX_DOS_CLANG NAMES clang-14 clang REQUIRED)
find_program(TARVIX_DOS_CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(TARVIX_DOS_LLD NAMES ld.lld-14 ld.lld REQUIRED)
set(CMAKE_CXX_COMPILER ${TARVIX_DOS_CLANGXX})
set(CMAKE_ASM_COMPILER ${TARVIX_DOS_CLANG})
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none)
set(CMAKE_ASM_COMPILER_TARGET i386-unknown-none)

# There is no C library to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -mno-mmx -mno-sse -ffreestanding -nostdinc -nostdinc++ \
-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections -fdata-sections \
-flto")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")

# The program is linked by ld.lld alone, with dos/tarvix.ld, into a flat
# binary.
set(CMAKE_CXX_LINK_EXECUTABLE
    "${TARVIX_DOS_LLD} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
