# The browser build runs the sheet tool at build time, on the machine that
# builds: Emscripten's compiler would make a Wasm program of it, so this
# folder is built here as a project of its own with the host's C compiler
# and libpng. rtsim_add_sheet then runs that program.
include(ExternalProject)
find_program(RTSIM_HOST_C_COMPILER NAMES cc gcc clang NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(RTSIM_SHEET_HOST_DIR ${PROJECT_BINARY_DIR}/host-sheet)
ExternalProject_Add(rtsim_sheet_host
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${RTSIM_SHEET_HOST_DIR}
  CMAKE_ARGS -DCMAKE_C_COMPILER=${RTSIM_HOST_C_COMPILER} -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${RTSIM_SHEET_HOST_DIR}/rtsim-sheet)
set(RTSIM_SHEET_PROGRAM ${RTSIM_SHEET_HOST_DIR}/rtsim-sheet)
set(RTSIM_SHEET_BUILD_TARGET rtsim_sheet_host)
