# Draws the program's "capture paused" icon from its icon: the same drawing, greyed and
# dimmed, with a stroke across it, so that the tray shows a paused program at a glance
# at every size (the stroke is wide enough to stay visible at 16 px).
#   cmake -DINPUT=<icon.svg> -DOUTPUT=<paused.svg> -P paused_icon.cmake
# The drawing is taken as it is: its content goes into a group between the opening
# <svg ...> tag and the closing </svg>, so a new drawing needs no change here.
file(READ "${INPUT}" drawing)
string(FIND "${drawing}" "<svg" start)
if(start LESS 0)
  message(FATAL_ERROR "${INPUT} holds no <svg> element")
endif()
string(SUBSTRING "${drawing}" ${start} -1 from_svg)
string(FIND "${from_svg}" ">" open_end)
string(FIND "${from_svg}" "</svg>" close REVERSE)
if(open_end LESS 0 OR close LESS open_end)
  message(FATAL_ERROR "${INPUT}: the <svg> element is not closed")
endif()
math(EXPR content_start "${open_end} + 1")
math(EXPR content_length "${close} - ${content_start}")
string(SUBSTRING "${from_svg}" 0 ${content_start} open_tag)
string(SUBSTRING "${from_svg}" ${content_start} ${content_length} content)
# The stroke runs corner to corner of the drawing's 64-unit view box.
set(paused "${open_tag}
  <defs><filter id=\"larkspan-paused-grey\"><feColorMatrix type=\"saturate\" values=\"0\"/></filter></defs>
  <g filter=\"url(#larkspan-paused-grey)\" opacity=\"0.5\">${content}</g>
  <path d=\"M10 54L54 10\" stroke=\"#ffffff\" stroke-width=\"10\" stroke-linecap=\"round\"/>
  <path d=\"M10 54L54 10\" stroke=\"#3a3a3a\" stroke-width=\"5\" stroke-linecap=\"round\"/>
</svg>
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL paused)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${paused}")
