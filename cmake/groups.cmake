# The groups of tests that need builds of their own: under the sanitizers
# (asan), TARVIX.EXE under Wine (windows), the fuzzers (fuzz), and
# TARVIX.COM under DOSBox (dos), whose program this build makes itself.
# The test workflow builds each group whose tools are there, along with
# this build, and runs it as one test of the group's name; a group whose
# tools are missing is one test that is skipped, saying what it needs, so
# that the run names what it left out. Included by a native build whose
# TARVIX_GROUPS is on: the test workflow's.
include(ExternalProject)
include(CheckCXXSourceCompiles)
file(WRITE ${CMAKE_BINARY_DIR}/testgroups.txt "")

# Builds the preset name along with this build, and adds the test name that
# runs its tests; or, where missing is not empty, the test that says so.
function(tarvix_group name missing)
  if(missing)
    add_test(NAME ${name} COMMAND sh -c "echo 'skipped: needs ${missing}'; exit 77")
    set_tests_properties(${name} PROPERTIES LABELS ${name} SKIP_RETURN_CODE 77)
    message(STATUS "Group ${name} skipped: needs ${missing}")
    return()
  endif()
  # Each step runs in the sources, where the presets are; the group's
  # build folder is its preset's.
  ExternalProject_Add(${name}-build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_SOURCE_DIR}/build/${name}
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} --preset ${name}
                      -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_SOURCE_DIR}
                  ${CMAKE_COMMAND} --build --preset ${name}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    ${ARGN})
  add_test(NAME ${name} COMMAND ${CMAKE_CTEST_COMMAND} --preset ${name}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  # For tests/skips.py, which looks into the group's own results.
  file(APPEND ${CMAKE_BINARY_DIR}/testgroups.txt "${name} ${PROJECT_SOURCE_DIR}/build/${name}\n")
  set_tests_properties(${name} PROPERTIES LABELS ${name} TIMEOUT 1800)
endfunction()

# The names of the programs of list that are not on the PATH, as "a, b".
function(tarvix_missing out)
  set(missing)
  foreach(program ${ARGN})
    string(MAKE_C_IDENTIFIER "TARVIX_FOUND_${program}" found)
    find_program(${found} ${program} PATHS /usr/sbin /sbin)
    if(NOT ${found})
      list(APPEND missing ${program})
    endif()
  endforeach()
  list(JOIN missing ", " missing)
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# AddressSanitizer and UndefinedBehaviorSanitizer with this compiler.
set(CMAKE_REQUIRED_FLAGS -fsanitize=address,undefined)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=address,undefined)
check_cxx_source_compiles("int main() { return 0; }" TARVIX_HAS_SANITIZERS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(TARVIX_HAS_SANITIZERS)
  tarvix_group(asan "")
else()
  tarvix_group(asan "the compiler's sanitizers (libasan, libubsan)")
endif()

# The fuzzers: clang with libFuzzer.
tarvix_missing(missing clang++)
if(NOT missing)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzprobe.cpp
       "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n")
  execute_process(COMMAND ${TARVIX_FOUND_clang__} -fsanitize=fuzzer ${CMAKE_BINARY_DIR}/fuzzprobe.cpp
                          -o ${CMAKE_BINARY_DIR}/fuzzprobe
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(missing "clang's libFuzzer (libclang-rt-dev)")
  endif()
endif()
tarvix_group(fuzz "${missing}")

# TARVIX.EXE: MinGW-w64, Wine and GoogleTest's sources; its test of the
# native program beside it runs this build's.
tarvix_missing(missing i686-w64-mingw32-g++-posix wine wineserver wineboot)
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  if(missing)
    string(APPEND missing ", ")
  endif()
  string(APPEND missing "GoogleTest's sources (googletest)")
endif()
tarvix_group(windows "${missing}" DEPENDS tarvix)

# TARVIX.COM: clang, ld.lld and DOSBox, and mtools and mkfs.fat for its
# disk images; this build makes it and runs the end-to-end tests against
# it.
tarvix_missing(missing clang ld.lld-14 dosbox mcopy mkfs.fat)
if(missing)
  tarvix_group(dos "${missing}")
  set(TARVIX_DOS OFF)
else()
  set(TARVIX_DOS ON)
endif()
