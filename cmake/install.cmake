# Installs the library, its public headers under include/rtsim/, a CMake
# package (find_package(rtsim) gives rtsim::rtsim) and a pkg-config file.
# Allegro and X11 stay private: a shared library brings them along itself,
# and a static one hands them to its consumers' link line only. The
# browser build installs the library and the kit built for the browser
# with the web layer in Allegro's place, the page's template and script
# with rtsim_add_web_page (share/rtsim/web/) and rtsim-web.pc; the
# programs and examples are the desktop's.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
# What a program is built with (the libraries, headers, packages, docs) is
# the component dev; the programs and the examples built are programs;
# a shared library itself is runtime (cmake/packaging.cmake makes a Debian
# package of each).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME dev)

target_include_directories(rtsim PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(rtsim_kit PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The kit is a library of its own in the same package (rtsim::kit), which
# only the programs that use it link.
# In the browser the static library's platform, the web layer, is a
# library of the package too, which its consumers link.
if(EMSCRIPTEN)
  set(RTSIM_PLATFORM_TARGET rtsim_web)
endif()
install(TARGETS rtsim rtsim_kit ${RTSIM_PLATFORM_TARGET} EXPORT rtsimTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rtsim)
install(FILES ${PROJECT_SOURCE_DIR}/kit/rtsim/rtsim_kit.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rtsim)

set(RTSIM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rtsim)
install(EXPORT rtsimTargets NAMESPACE rtsim:: DESTINATION ${RTSIM_CMAKE_DIR})
# The page's template and script, with the function that makes a page.
set(RTSIM_WEB_DIR ${CMAKE_INSTALL_DATADIR}/rtsim/web)
# The package finds Allegro and X11 for a static library's link line.
if(RTSIM_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY" AND NOT EMSCRIPTEN)
  set(RTSIM_PACKAGE_NEEDS_ALLEGRO ON)
else()
  set(RTSIM_PACKAGE_NEEDS_ALLEGRO OFF)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/rtsimConfig.cmake.in
  ${PROJECT_BINARY_DIR}/rtsimConfig.cmake INSTALL_DESTINATION ${RTSIM_CMAKE_DIR} PATH_VARS RTSIM_WEB_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rtsimConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rtsimConfig.cmake ${PROJECT_BINARY_DIR}/rtsimConfigVersion.cmake
  DESTINATION ${RTSIM_CMAKE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/sheet.cmake DESTINATION ${RTSIM_CMAKE_DIR} RENAME rtsimSheet.cmake)

# The pkg-config file finds the prefix relative to itself, so that an install
# with `cmake --install --prefix` elsewhere stays usable. Allegro, alsa-lib
# and X11 are in its Requires.private: `pkg-config --static --libs rtsim` gives
# them for a static link, and no consumer compiles against them. A static
# library also names their link flags (and the C library's maths) in its
# Libs, so that the plain `pkg-config --libs` links too; a shared one
# keeps them to itself.
if(EMSCRIPTEN)
  set(RTSIM_PC_REQUIRES_PRIVATE "")
elseif(RTSIM_X11)
  set(RTSIM_PC_REQUIRES_PRIVATE "allegro alsa x11")
else()
  set(RTSIM_PC_REQUIRES_PRIVATE "allegro alsa")
endif()
# Screenshots and recordings: libpng and giflib, named on the link line
# alone, as libpng's own .pc would give its consumers' compile line its
# include folder (none in the browser build, whose page makes the files).
list(TRANSFORM CAPTURE_LIBRARIES PREPEND -l OUTPUT_VARIABLE RTSIM_PC_CAPTURE_LIBS)
if(EMSCRIPTEN)
  # The web layer is a library of its own, beside.
  set(RTSIM_PC_LIBS " -lrtsim_web -lm")
  set(RTSIM_PC_LIBS_PRIVATE "")
elseif(RTSIM_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY")
  set(RTSIM_PC_LIBS "")
  foreach(package ALLEGRO ALSA X11)
    if(package STREQUAL "X11" AND NOT RTSIM_X11)
      continue()
    endif()
    # The linker's own folders are no business of the line.
    foreach(dir IN LISTS ${package}_LIBRARY_DIRS)
      if(NOT dir IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
        list(APPEND RTSIM_PC_LIBS -L${dir})
      endif()
    endforeach()
    list(TRANSFORM ${package}_LIBRARIES PREPEND -l OUTPUT_VARIABLE libraries)
    list(APPEND RTSIM_PC_LIBS ${libraries})
  endforeach()
  list(APPEND RTSIM_PC_LIBS ${RTSIM_PC_CAPTURE_LIBS} -lm)
  list(JOIN RTSIM_PC_LIBS " " RTSIM_PC_LIBS)
  set(RTSIM_PC_LIBS " ${RTSIM_PC_LIBS}")
  set(RTSIM_PC_LIBS_PRIVATE "")
else()
  set(RTSIM_PC_LIBS "")
  list(JOIN RTSIM_PC_CAPTURE_LIBS " " RTSIM_PC_CAPTURE_LIBS)
  set(RTSIM_PC_LIBS_PRIVATE "Libs.private: -lm ${RTSIM_PC_CAPTURE_LIBS}")
endif()
file(RELATIVE_PATH RTSIM_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rtsim.pc.in ${PROJECT_BINARY_DIR}/rtsim.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rtsim-kit.pc.in ${PROJECT_BINARY_DIR}/rtsim-kit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/rtsim.pc ${PROJECT_BINARY_DIR}/rtsim-kit.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The documentation, the licence and the changes go with every install.
# README and docs/ keep their places side by side, so that README's links
# to the pages and pictures hold where they are installed.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

if(EMSCRIPTEN)
  # A page's files, and for a build without CMake the same link line as
  # rtsim_add_web_page's: `emcc game.c -o game.js $(pkg-config --cflags
  # --libs rtsim-web)`.
  install(FILES ${PROJECT_SOURCE_DIR}/web/page/page.html.in ${PROJECT_SOURCE_DIR}/web/page/rtsim.js
    ${PROJECT_SOURCE_DIR}/web/page/rtsimWebPage.cmake DESTINATION ${RTSIM_WEB_DIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/web/page/gifenc DESTINATION ${RTSIM_WEB_DIR})
  get_property(RTSIM_PC_WEB_LINK_OPTIONS GLOBAL PROPERTY RTSIM_WEB_LINK_OPTIONS)
  list(JOIN RTSIM_PC_WEB_LINK_OPTIONS " " RTSIM_PC_WEB_LINK_OPTIONS)
  file(RELATIVE_PATH RTSIM_PC_TO_WEB_DIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix/${RTSIM_WEB_DIR})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/rtsim-web.pc.in ${PROJECT_BINARY_DIR}/rtsim-web.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/rtsim-web.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  return()
endif()

# The desktop's programs and the examples.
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
install(TARGETS rtsim-demo rtsim-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# The sheet tool, part of the package's CMake export, so that
# rtsim_add_sheet finds it as rtsim::sheet.
install(TARGETS rtsim-sheet EXPORT rtsimTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
# The programs' manual pages.
install(FILES ${PROJECT_SOURCE_DIR}/play/rtsim-play.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/sheet/rtsim-sheet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT dev)
# The examples' sources, with the CMake file that builds them on their own,
# and the programs built from them with the music the sound example and the
# game find beside them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
foreach(example IN LISTS RTSIM_EXAMPLES)
  install(TARGETS example_${example} RUNTIME DESTINATION ${RTSIM_EXAMPLES_DIR} COMPONENT programs)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/sound/tune.psg ${PROJECT_SOURCE_DIR}/examples/breakout/breakout.psg
  DESTINATION ${RTSIM_EXAMPLES_DIR} COMPONENT programs)
