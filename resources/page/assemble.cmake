# Assembles the page the server sends from its sources:
#   cmake -DPAGE_DIR=<resources/page> -DOUTPUT=<index.html> -P assemble.cmake
# The style sheet and the scripts are inlined, so the page needs nothing but itself. The
# helpers are an ES module for node --test; inlined, their export keywords go.
set(SCRIPTS helpers.mjs api.js view.js exceptions.js decline.js plots.js well-chart.js projects.js page.js)

file(READ "${PAGE_DIR}/page.html" page)
file(READ "${PAGE_DIR}/page.css" css)
set(script "")
foreach(name IN LISTS SCRIPTS)
  file(READ "${PAGE_DIR}/${name}" text)
  string(REGEX REPLACE "(^|\n)export " "\\1" text "${text}")
  string(APPEND script "${text}")
endforeach()

foreach(mark page.css page.js)
  string(FIND "${page}" "/*@${mark}@*/" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "page.html lacks the /*@${mark}@*/ mark")
  endif()
endforeach()
string(REPLACE "/*@page.css@*/" "${css}" page "${page}")
string(REPLACE "/*@page.js@*/" "${script}" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
