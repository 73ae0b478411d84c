# rtsim_add_sheet(<target> <image> <name>): the pixel map of the indexed
# PNG <image> (relative to the calling folder, or absolute) as the header
# <name>.h, for `#include "<name>.h"` in <target>'s sources: <name>_pixels,
# <name>_width, <name>_height and, with a transparent entry, <name>_key
# (rtsim-sheet(1)). Made at build time, and again whenever the image
# changes. Installed with the rtsim package as rtsimSheet.cmake.
#
# The tool runs on the machine that builds: rtsim::sheet where the build or
# the package has it (the desktop's); else RTSIM_SHEET_PROGRAM, which a
# cross build such as the browser's sets to a sheet tool built for its
# host (with RTSIM_SHEET_BUILD_TARGET, the target that builds it), or
# which is found on the PATH (the desktop package's rtsim-sheet).
function(rtsim_add_sheet target image name)
  if(TARGET rtsim::sheet)
    set(tool rtsim::sheet)
    set(tool_depends rtsim::sheet)
  else()
    if(NOT RTSIM_SHEET_PROGRAM)
      find_program(RTSIM_SHEET_PROGRAM rtsim-sheet NO_CMAKE_FIND_ROOT_PATH)
    endif()
    if(NOT RTSIM_SHEET_PROGRAM)
      message(FATAL_ERROR "rtsim_add_sheet: no rtsim-sheet to run on this machine: install rtsim's desktop package, "
        "or set RTSIM_SHEET_PROGRAM to the tool")
    endif()
    set(tool ${RTSIM_SHEET_PROGRAM})
    set(tool_depends ${RTSIM_SHEET_PROGRAM} ${RTSIM_SHEET_BUILD_TARGET})
  endif()
  get_filename_component(image ${image} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/rtsim_sheets/${target})
  set(header ${dir}/${name}.h)
  # Written aside and renamed, so that a refused image leaves no header
  # that a later build would take as made.
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${tool} ${image} ${name} > ${header}.part
    COMMAND ${CMAKE_COMMAND} -E rename ${header}.part ${header}
    DEPENDS ${image} ${tool_depends}
    COMMENT "Making the pixel map ${name}.h from ${image}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
