# cmake -DGROFF=... -DCOL=... -DPAGE=page.1 -DTEXT=page.txt -P RenderManual.cmake
# A manual page as plain ASCII text, for systems without man (a Windows console shows it with
# `type`): formatted by groff, overstrikes removed.
execute_process(COMMAND ${GROFF} -Tascii -mandoc ${PAGE}
                COMMAND ${COL} -bx
                OUTPUT_FILE ${TEXT}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not render ${PAGE}: ${failed}")
endif()
