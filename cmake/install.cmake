# Installs the library, its public headers under include/rtsim/, a CMake
# package (find_package(rtsim) gives rtsim::rtsim) and a pkg-config file.
# Allegro and X11 stay private: a shared library brings them along itself,
# and a static one hands them to its consumers' link line only.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(rtsim PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(rtsim_kit PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The kit is a library of its own in the same package (rtsim::kit), which
# only the programs that use it link.
install(TARGETS rtsim rtsim_kit EXPORT rtsimTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rtsim)
install(FILES ${PROJECT_SOURCE_DIR}/kit/rtsim/rtsim_kit.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rtsim)

set(RTSIM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rtsim)
install(EXPORT rtsimTargets NAMESPACE rtsim:: DESTINATION ${RTSIM_CMAKE_DIR})
# The package finds Allegro and X11 for a static library's link line.
if(RTSIM_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY")
  set(RTSIM_PACKAGE_NEEDS_ALLEGRO ON)
else()
  set(RTSIM_PACKAGE_NEEDS_ALLEGRO OFF)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/rtsimConfig.cmake.in
  ${PROJECT_BINARY_DIR}/rtsimConfig.cmake INSTALL_DESTINATION ${RTSIM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rtsimConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rtsimConfig.cmake ${PROJECT_BINARY_DIR}/rtsimConfigVersion.cmake
  DESTINATION ${RTSIM_CMAKE_DIR})

# The pkg-config file finds the prefix relative to itself, so that an install
# with `cmake --install --prefix` elsewhere stays usable. Allegro and X11
# are only in its Requires.private: `pkg-config --static --libs rtsim`
# gives them for a static link, and no consumer compiles against them.
if(RTSIM_X11)
  set(RTSIM_PC_REQUIRES_PRIVATE "allegro alsa x11")
else()
  set(RTSIM_PC_REQUIRES_PRIVATE "allegro alsa")
endif()
file(RELATIVE_PATH RTSIM_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rtsim.pc.in ${PROJECT_BINARY_DIR}/rtsim.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rtsim-kit.pc.in ${PROJECT_BINARY_DIR}/rtsim-kit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/rtsim.pc ${PROJECT_BINARY_DIR}/rtsim-kit.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The programs, the documentation and the examples. README and docs/ keep
# their places side by side, so that README's links to the pages and
# pictures hold where they are installed.
set(RTSIM_EXAMPLES_DIR ${CMAKE_INSTALL_LIBEXECDIR}/rtsim/examples)
# Built on a shared library, the installed programs find it relative to
# themselves, wherever the prefix is (CMAKE_SKIP_INSTALL_RPATH leaves that
# out, for a distribution's own library path).
if(RTSIM_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  foreach(dir BINDIR EXAMPLES_DIR)
    if(dir STREQUAL "BINDIR")
      set(from ${CMAKE_INSTALL_BINDIR})
      set(programs rtsim-demo rtsim-play)
    else()
      set(from ${RTSIM_EXAMPLES_DIR})
      list(TRANSFORM RTSIM_EXAMPLES PREPEND example_ OUTPUT_VARIABLE programs)
    endif()
    file(RELATIVE_PATH to_lib /prefix/${from} /prefix/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
  endforeach()
endif()
install(TARGETS rtsim-demo rtsim-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# rtsim-play's manual page.
install(FILES ${PROJECT_SOURCE_DIR}/play/rtsim-play.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# The examples' sources, with the CMake file that builds them on their own,
# and the programs built from them with the music the sound example and the
# game find beside them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
foreach(example IN LISTS RTSIM_EXAMPLES)
  install(TARGETS example_${example} RUNTIME DESTINATION ${RTSIM_EXAMPLES_DIR})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/sound/tune.psg ${PROJECT_SOURCE_DIR}/examples/breakout/breakout.psg
  DESTINATION ${RTSIM_EXAMPLES_DIR})
