# Installs the library, its public header, a CMake package (find_package(rtsim)
# gives rtsim::rtsim, which brings Allegro along) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(rtsim PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(rtsim PROPERTIES PUBLIC_HEADER
  "${PROJECT_SOURCE_DIR}/runtime/rtsim.h;${PROJECT_SOURCE_DIR}/runtime/rtsim_constants.h")
install(TARGETS rtsim EXPORT rtsimTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(RTSIM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rtsim)
install(EXPORT rtsimTargets NAMESPACE rtsim:: DESTINATION ${RTSIM_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/rtsimConfig.cmake.in
  ${PROJECT_BINARY_DIR}/rtsimConfig.cmake INSTALL_DESTINATION ${RTSIM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rtsimConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rtsimConfig.cmake ${PROJECT_BINARY_DIR}/rtsimConfigVersion.cmake
  DESTINATION ${RTSIM_CMAKE_DIR})

# The pkg-config file finds the prefix relative to itself, so that an install
# with `cmake --install --prefix` elsewhere stays usable.
file(RELATIVE_PATH RTSIM_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rtsim.pc.in ${PROJECT_BINARY_DIR}/rtsim.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/rtsim.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The programs, the documentation and the examples. README and docs/ keep
# their places side by side, so that README's links to the pages and
# pictures hold where they are installed.
install(TARGETS rtsim-demo rtsim-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# rtsim-play's manual page.
install(FILES ${PROJECT_SOURCE_DIR}/play/rtsim-play.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# The examples' sources, with the CMake file that builds them on their own,
# and the programs built from them with the music the sound example finds
# beside it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
set(RTSIM_EXAMPLES_DIR ${CMAKE_INSTALL_LIBEXECDIR}/rtsim/examples)
foreach(example IN LISTS RTSIM_EXAMPLES)
  install(TARGETS example_${example} RUNTIME DESTINATION ${RTSIM_EXAMPLES_DIR})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/sound/tune.psg DESTINATION ${RTSIM_EXAMPLES_DIR})
