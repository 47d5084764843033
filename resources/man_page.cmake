# Writes one manual page with help2man from a program's --help, for the build's custom command.
# cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=....h2m -DVERSION=... -DOUTPUT=....1 -P man_page.cmake
#
# The program runs without a display and in the C locale, so the page is the same on every
# build machine. A usage line that help2man does not recognise (it looks for "Usage:") would
# open the description; the page's SYNOPSIS, from the .h2m file, says the same, so it goes.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          LC_ALL=C QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          ${HELP2MAN} --no-info --section=1 --version-string=${VERSION} --include=${INCLUDE}
          --output=${OUTPUT}.part ${PROGRAM}
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "help2man ${PROGRAM} failed (${status}): ${errors}")
endif()
file(READ ${OUTPUT}.part page)
string(REGEX REPLACE "\n\\.SH DESCRIPTION\nusage: [^\n]*\n" "\n.SH DESCRIPTION\n" page "${page}")
if(NOT page MATCHES "\n\\.SH OPTIONS\n|\n\\.TP\n")
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "help2man found no options in the help of ${PROGRAM}")
endif()
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.part)
