# cmake -DFILE=text.txt -DWORDS="COM5|HKEY_" -P CheckWindowsText.cmake
# Fails unless FILE ends every line with CR LF, as Notepad before Windows 10 and `type` need,
# and holds each of WORDS (what a Windows reader must find there).
file(READ ${FILE} text)
if(text STREQUAL "")
  message(FATAL_ERROR "${FILE} is empty")
endif()
# file(READ) drops carriage returns, so the line ends are looked at byte by byte.
file(READ ${FILE} hex HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
string(REPLACE "0d 0a" "crlf" bytes "${bytes}")
if(bytes MATCHES "(^| )0a ")
  message(FATAL_ERROR "${FILE} has a line that ends without CR LF")
endif()
string(REPLACE "|" ";" words "${WORDS}")
foreach(word IN LISTS words)
  string(FIND "${text}" "${word}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${FILE} does not mention ${word}")
  endif()
endforeach()
message(STATUS "${FILE}: Windows text")
