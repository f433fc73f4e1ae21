# cmake -DGROFF=... -DCOL=... -DPAGE=page.1 -DTEXT=page.txt -P RenderManual.cmake
# A manual page as plain ASCII text, for systems without man (a Windows console shows it with
# `type`): formatted by groff, overstrikes removed. Both commands of the pipe must succeed: a
# groff that fails would otherwise leave an empty page behind col's success.
execute_process(COMMAND ${GROFF} -Tascii -mandoc ${PAGE}
                COMMAND ${COL} -bx
                OUTPUT_FILE ${TEXT}
                RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  file(REMOVE ${TEXT})
  message(FATAL_ERROR "could not render ${PAGE}: ${results}")
endif()
