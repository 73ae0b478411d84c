# rtsim_add_web_page: makes a program's page for the browser build. Read by
# rtsim's own build (web/CMakeLists.txt) and, installed beside the page's
# template and script, by the CMake package of the browser build, so that
# a game built with find_package(rtsim) or with add_subdirectory makes its
# page as rtsim's own programs do. Its files are found beside this file.

# What every page's program is linked with; the pkg-config file of the
# browser build (rtsim-web.pc) gives the same, for a build without CMake.
# A global property, which the function sees from whatever folder calls it.
set_property(GLOBAL PROPERTY RTSIM_WEB_LINK_OPTIONS
  # The program's loop runs as it is: its sleeps give the browser its
  # turn (Asyncify).
  -sASYNCIFY
  # Its end ends the page's runtime, which says so on the page.
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  # The page writes the files it gives the program into the file system.
  -sFORCE_FILESYSTEM=1
  -sEXPORTED_RUNTIME_METHODS=ccall,FS
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_rtSim_DropFile,___rt_AskDisplaySwitch)

# Makes TARGET.html beside the executable's TARGET.js and TARGET.wasm, the
# program linked to run in it. FILES go into its file system, each
# PATH[@NAME]: PATH (relative to the calling folder) at NAME, by default
# at its own file name in the root, where the program opens it by that
# name. ARGUMENTS are the program's arguments; TAKES_FILES shows the
# page's file picker, whose files (and those dropped on the page) reach the
# program through rtSim_DroppedFile. TOUCH_KEYS names the keys of the touch
# controls (matrix keys without RT_KEY_: LEFT RIGHT SPACE ...); by default
# the arrows, SPACE, LCONTROL and ENTER.
# usage: rtsim_add_web_page(TARGET [TAKES_FILES] [ARGUMENTS ...] [FILES PATH[@NAME] ...] [TOUCH_KEYS KEY ...])
function(rtsim_add_web_page target)
  cmake_parse_arguments(PARSE_ARGV 1 PAGE "TAKES_FILES" "" "ARGUMENTS;FILES;TOUCH_KEYS")
  set(page_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(script ${page_dir}/rtsim.js)
  set(gif_encoder ${page_dir}/gifenc/gifenc.js)
  get_property(options GLOBAL PROPERTY RTSIM_WEB_LINK_OPTIONS)
  # The GIF encoder of F8's recordings, then the page's script (each flag
  # whole, as CMake drops a repeated one).
  target_link_options(${target} PRIVATE ${options} "SHELL:--pre-js ${gif_encoder}" "SHELL:--pre-js ${script}")
  foreach(file IN LISTS PAGE_FILES)
    string(FIND "${file}" "@" at REVERSE)
    if(at LESS 0)
      set(source ${file})
      get_filename_component(name ${file} NAME)
    else()
      string(SUBSTRING "${file}" 0 ${at} source)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${file}" ${at} -1 name)
    endif()
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT name MATCHES "^/")
      set(name /${name})
    endif()
    target_link_options(${target} PRIVATE "SHELL:--embed-file ${source}@${name}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${source})
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script} ${gif_encoder})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(folder ${target} BINARY_DIR)
  set(PROGRAM ${name})
  set(arguments "")
  foreach(argument IN LISTS PAGE_ARGUMENTS)
    list(APPEND arguments "\"${argument}\"")
  endforeach()
  list(JOIN arguments ", " arguments)
  set(ARGUMENTS "[${arguments}]")
  set(TOUCH_KEYS "null")
  if(PAGE_TOUCH_KEYS)
    list(JOIN PAGE_TOUCH_KEYS "\", \"" TOUCH_KEYS)
    set(TOUCH_KEYS "[\"${TOUCH_KEYS}\"]")
  endif()
  if(PAGE_TAKES_FILES)
    set(FILES_HIDDEN "")
  else()
    set(FILES_HIDDEN "hidden")
  endif()
  configure_file(${page_dir}/page.html.in ${folder}/${name}.html @ONLY)
  set_property(GLOBAL APPEND PROPERTY RTSIM_WEB_PAGES "${folder}/${name}.html")
endfunction()
