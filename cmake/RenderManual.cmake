# cmake -DGROFF=... -DCOL=... -DPAGE=page.1 -DTEXT=page.txt [-DWINDOWS=ON] -P RenderManual.cmake
# A manual page as plain ASCII text, for systems without man (a Windows console shows it with
# `type`): formatted by groff, overstrikes removed. Both commands of the pipe must succeed: a
# groff that fails would otherwise leave an empty page behind col's success. WINDOWS renders
# the page's Windows text (register W) with the line ends Notepad and `type` expect.
set(register)
if(WINDOWS)
  set(register -rW1)
endif()
execute_process(COMMAND ${GROFF} ${register} -Tascii -mandoc ${PAGE}
                COMMAND ${COL} -bx
                OUTPUT_FILE ${TEXT}
                RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  file(REMOVE ${TEXT})
  message(FATAL_ERROR "could not render ${PAGE}: ${results}")
endif()
if(WINDOWS)
  file(READ ${TEXT} page)
  string(REPLACE "\n" "\r\n" page "${page}")
  file(WRITE ${TEXT} "${page}")
endif()
