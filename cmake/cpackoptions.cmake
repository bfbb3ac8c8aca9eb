# Read by cpack for each generator: the Debian package needs a maintainer,
# whom the configuration names.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_PACKAGE_CONTACT STREQUAL "")
  message(FATAL_ERROR "The Debian package needs a maintainer: configure "
                      "with -DTARVIX_MAINTAINER=\"Name <address>\"")
endif()
