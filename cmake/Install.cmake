# What an installation holds: the producer modules in the multiarch GenTL folder
# (lib/<triplet>/genicam, where GENICAM_GENTL64_PATH points), the two consumer-side tools
# and the README. Nothing else of the build is installed.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(GENTL_INSTALL_TRIPLET ${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(GENTL_INSTALL_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
endif()
set(GENTL_INSTALL_CTI_DIR lib/${GENTL_INSTALL_TRIPLET}/genicam)

foreach(producer ProducerGigE ProducerTarno)
  if(TARGET ${producer})
    install(TARGETS ${producer} LIBRARY DESTINATION ${GENTL_INSTALL_CTI_DIR} COMPONENT producers)
  endif()
endforeach()
install(TARGETS gentl-info gentl-grab RUNTIME DESTINATION bin COMPONENT producers)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/gentl-producers COMPONENT producers)

# The profile snippet names the folder of the package's own installation (/usr). It is
# the package's alone: a plain installation into a prefix never writes to /etc.
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/gentl-producers.sh.in
  ${CMAKE_BINARY_DIR}/package/gentl-producers.sh @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/gentl-producers.sh DESTINATION /etc/profile.d
  COMPONENT profile EXCLUDE_FROM_ALL)

# Debian package: cpack -G DEB in a build tree (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gentl-producers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "GenTL producers team <gentl-producers@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GenICam GenTL producers for GigE Vision and tarno ToF cameras")
set(CPACK_PACKAGE_DESCRIPTION
  "ProducerGigE.cti serves any GigE Vision camera; ProducerTarno.cti serves the tarno time-of-flight family with host-side depth processing. Both install where GENICAM_GENTL64_PATH points.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# The Debian 12 run-time packages the modules and tools link against (checked against
# readelf -d of the built files by scripts/package.sh).
set(GENTL_PACKAGE_DEPENDS
  "libc6 (>= 2.36)"
  "libgcc-s1 (>= 3.0)"
  "libstdc++6 (>= 12)"
  "libboost-chrono1.74.0"
  "libfmt9"
  "libtinyxml2-9"
  "libpng16-16")
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${GENTL_PACKAGE_DEPENDS}")
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};producers;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};profile;/")
include(CPack)
