# The Windows zip: kestrin-cli.exe, and kestrin.exe with the Qt it loads when the window is
# built, the README and the manual page as Windows text (CRLF line ends, the page's Windows
# examples). `cpack -G ZIP` in the cross build's folder (cmake/mingw-w64-x86_64.cmake).
find_program(KESTRIN_GROFF groff REQUIRED)
find_program(KESTRIN_COL col REQUIRED)
set(KESTRIN_MANUAL_TEXT ${CMAKE_BINARY_DIR}/stage/kestrin-cli.txt)
add_custom_command(
  OUTPUT ${KESTRIN_MANUAL_TEXT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/stage
  COMMAND ${CMAKE_COMMAND} -DGROFF=${KESTRIN_GROFF} -DCOL=${KESTRIN_COL} -DWINDOWS=ON
          -DPAGE=${KESTRIN_GENERATED_DIR}/man/kestrin-cli.1 -DTEXT=${KESTRIN_MANUAL_TEXT}
          -P ${PROJECT_SOURCE_DIR}/cmake/RenderManual.cmake
  DEPENDS ${KESTRIN_GENERATED_DIR}/man/kestrin-cli.1 ${PROJECT_SOURCE_DIR}/cmake/RenderManual.cmake
  COMMENT "Rendering the kestrin-cli manual page as text")
add_custom_target(kestrin_manual_text ALL DEPENDS ${KESTRIN_MANUAL_TEXT})

configure_file(${PROJECT_SOURCE_DIR}/docs/windows/README.txt ${CMAKE_BINARY_DIR}/stage/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/stage/README.txt ${KESTRIN_MANUAL_TEXT} DESTINATION .)

if(KESTRIN_BUILD_GUI)
  set(CPACK_PACKAGE_NAME kestrin)
else()
  set(CPACK_PACKAGE_NAME kestrin-cli)
endif()
set(CPACK_PACKAGE_VENDOR "Kestrin developers")
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)

# What the zip says to a Windows reader, checked as Windows text.
if(KESTRIN_BUILD_TESTS)
  foreach(text README.txt kestrin-cli.txt)
    add_test(NAME windows_text_${text}
             COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_BINARY_DIR}/stage/${text}
                     "-DWORDS=COM3|HKEY_LOCAL_MACHINE|PowerShell|%ERRORLEVEL%"
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsText.cmake)
  endforeach()
endif()
