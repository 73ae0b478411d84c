# Debian packages of the install, through CPack's DEB generator:
# `cmake --build build-release --target package` writes, in the build
# folder, librtsim-dev (the libraries, headers under include/rtsim/, the
# pkg-config and CMake files, the documentation and the examples' sources)
# and rtsim (rtsim-demo, rtsim-play and its manual page, the examples
# built), and for a shared library librtsim0.2 (the library itself). The
# programs' dependencies come from dpkg-shlibdeps; a static library's
# consumers need Allegro's (and Xlib's) development packages to link.
# Each package carries the licence as its copyright file.
set(RTSIM_DEB_VERSION_SUFFIX ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(RTSIM_DEB_COMPONENTS dev programs)
if(RTSIM_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  list(APPEND RTSIM_DEB_COMPONENTS runtime)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rtsim)
set(CPACK_PACKAGE_VENDOR "the rtsim developers")
set(CPACK_PACKAGE_CONTACT "the rtsim developers <rtsim@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run-time library for programs written for a virtual 8-bit machine")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL ${RTSIM_DEB_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME librtsim-dev)
set(CPACK_COMPONENT_DEV_DESCRIPTION "rtsim's libraries, headers and build files
 The library and the kit for programs of the virtual 8-bit machine, their
 headers under include/rtsim/, pkg-config files and the CMake package.")
set(dev_depends liballegro4-dev)
if(RTSIM_X11)
  string(APPEND dev_depends ", libx11-dev")
endif()
if(RTSIM_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(dev_depends "librtsim${RTSIM_DEB_VERSION_SUFFIX} (= ${PROJECT_VERSION})")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${dev_depends}")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS pkg-config)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME rtsim)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION games)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "rtsim's programs: the test card and the PSG music player
 rtsim-demo shows the machine's colours; rtsim-play plays PSG music on the
 emulated sound chip and renders it to WAV files.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME librtsim${RTSIM_DEB_VERSION_SUFFIX})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "rtsim's shared library
 The run-time library and the kit for programs of the virtual 8-bit machine.")

# Debian's place for a package's licence, installed only into its package.
foreach(component IN LISTS RTSIM_DEB_COMPONENTS)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    RENAME copyright COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
