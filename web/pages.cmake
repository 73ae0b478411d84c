# The browser build's pages, one for each program: the demonstration, the
# PSG player with a tune of its own that it plays at once (and the files
# that the page gives it after), and the examples. Then the index of them.
rtsim_add_web_page(rtsim-demo)
rtsim_add_web_page(rtsim-play TAKES_FILES ARGUMENTS tune.psg FILES ${PROJECT_SOURCE_DIR}/examples/sound/tune.psg@/tune.psg)
foreach(example IN LISTS RTSIM_EXAMPLES)
  set(files "")
  # The sound example and the game play their music from their own folder,
  # as on the desktop.
  if(example STREQUAL "sound")
    set(files FILES ${PROJECT_SOURCE_DIR}/examples/sound/tune.psg@/tune.psg)
  elseif(example STREQUAL "breakout")
    # Its touch controls: the paddle, the serve and the pause.
    set(files FILES ${PROJECT_SOURCE_DIR}/examples/breakout/breakout.psg@/breakout.psg TOUCH_KEYS LEFT RIGHT SPACE P)
  endif()
  rtsim_add_web_page(example_${example} ${files})
endforeach()

get_property(pages GLOBAL PROPERTY RTSIM_WEB_PAGES)
set(RTSIM_PAGE_LINKS "")
foreach(page IN LISTS pages)
  file(RELATIVE_PATH link ${PROJECT_BINARY_DIR} ${page})
  get_filename_component(name ${page} NAME_WE)
  string(APPEND RTSIM_PAGE_LINKS "    <li><a href=\"${link}\">${name}</a></li>\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/page/index.html.in ${PROJECT_BINARY_DIR}/index.html @ONLY)
