# The native build is hardened as Debian hardens its packages: a position-
# independent executable whatever the compiler's default, and where
# dpkg-buildflags is there its flags with every hardening feature
# (hardening=+all: the default set lacks immediate binding), read now;
# DEB_BUILD_MAINT_OPTIONS may still turn one off. The build type alone sets
# the optimisation and the debug information, and _FORTIFY_SOURCE, which
# needs optimisation, is left out of a Debug build. The sanitizers bring
# their own checks and stay without. tests/checkdeb.py checks the package.
option(TARVIX_HARDENING "Harden the native build as Debian hardens packages" ON)
set(TARVIX_HARDENING_FLAGS "" CACHE INTERNAL "The hardening flags taken")
if(TARVIX_HARDENING AND NOT TARVIX_SANITIZED AND NOT WIN32 AND
   NOT TARVIX_DOS_TARGET)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(taken -fPIE -pie)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
                ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: ${status}")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(O|g)")
      if(kind STREQUAL "CPPFLAGS")
        add_compile_options(
          "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${flags}>")
      elseif(kind STREQUAL "CXXFLAGS")
        add_compile_options(${flags})
      else()
        add_link_options(${flags})
      endif()
      list(APPEND taken ${flags})
    endforeach()
  else()
    message(STATUS "dpkg-buildflags not found: only position-independent")
  endif()
  list(JOIN taken " " taken)
  set(TARVIX_HARDENING_FLAGS "${taken}" CACHE INTERNAL
      "The hardening flags taken")
endif()
