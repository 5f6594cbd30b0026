# Assembles the page the server sends from its sources:
#   cmake -DPAGE_DIR=<resources/page> -DPALETTE=<reports/palette.hpp> -DOUTPUT=<index.html>
#         -P assemble.cmake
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

# The report palette's colours, as style-sheet variables and as the script's PALETTE.
file(STRINGS "${PALETTE}" colours REGEX "= 0x[0-9a-f]+; +// page: ")
set(css_colours "")
set(js_colours "")
foreach(line IN LISTS colours)
  string(REGEX MATCH "0x([0-9a-f]+); +// page: ([a-z-]+)" _ "${line}")
  string(APPEND css_colours "--${CMAKE_MATCH_2}: #${CMAKE_MATCH_1};\n  ")
  string(APPEND js_colours "\"${CMAKE_MATCH_2}\": \"#${CMAKE_MATCH_1}\", ")
endforeach()
if(css_colours STREQUAL "")
  message(FATAL_ERROR "${PALETTE} names no page colours")
endif()
string(REGEX REPLACE "\n  $" "" css_colours "${css_colours}")
string(REGEX REPLACE ", $" "" js_colours "${js_colours}")
string(REPLACE "/*@palette@*/" "${css_colours}" css "${css}")
string(REPLACE "/*@palette@*/" "const PALETTE = {${js_colours}};" script "${script}")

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
