# Qt for Windows, for the cross build's window: Debian ships no Qt for mingw-w64, so
# scripts/qt-windows.sh builds Debian's qtbase source once into a cache. This finds that cache
# (KESTRIN_QT_WINDOWS_PREFIX, else a complete build in the script's cache folders) and points
# find_package at it, with the host's Qt of the same version for moc, rcc and uic.
# Sets KESTRIN_QT_WINDOWS_FOUND.
set(KESTRIN_QT_WINDOWS_VERSION 6.4.2)
set(KESTRIN_QT_WINDOWS_PREFIX "" CACHE PATH
    "Qt ${KESTRIN_QT_WINDOWS_VERSION} for Windows (the folder scripts/qt-windows.sh prints)")

function(kestrin_cached_qt_windows out)
  set(roots $ENV{KESTRIN_QT_CACHE} /var/cache/kestrin)
  if(DEFINED ENV{XDG_CACHE_HOME})
    list(APPEND roots $ENV{XDG_CACHE_HOME}/kestrin)
  elseif(DEFINED ENV{HOME})
    list(APPEND roots $ENV{HOME}/.cache/kestrin)
  endif()
  foreach(root IN LISTS roots)
    file(GLOB stamps ${root}/qt6-windows-${KESTRIN_QT_WINDOWS_VERSION}-*/.complete)
    if(stamps)
      list(GET stamps 0 stamp)
      get_filename_component(prefix ${stamp} DIRECTORY)
      set(${out} ${prefix} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

if(NOT KESTRIN_QT_WINDOWS_PREFIX)
  kestrin_cached_qt_windows(prefix)
  if(prefix)
    set(KESTRIN_QT_WINDOWS_PREFIX ${prefix} CACHE PATH "" FORCE)
  endif()
endif()

set(KESTRIN_QT_WINDOWS_FOUND OFF)
if(KESTRIN_QT_WINDOWS_PREFIX AND EXISTS ${KESTRIN_QT_WINDOWS_PREFIX}/lib/cmake/Qt6/Qt6Config.cmake)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KESTRIN_QT_WINDOWS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${KESTRIN_QT_WINDOWS_PREFIX})
  set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose moc, rcc and uic build for Windows")
  file(GLOB host_info ${QT_HOST_PATH}/lib/*/cmake/Qt6HostInfo)
  if(host_info)
    get_filename_component(host_cmake ${host_info} DIRECTORY)
    set(QT_HOST_PATH_CMAKE_DIR ${host_cmake} CACHE PATH "The host Qt's CMake packages")
  endif()
endif()
# Built on Windows itself, Qt is wherever CMAKE_PREFIX_PATH says.
find_package(Qt6 QUIET COMPONENTS Core Widgets Test)
if(TARGET Qt6::Widgets AND TARGET Qt6::Test)
  set(KESTRIN_QT_WINDOWS_FOUND ON)
elseif(CMAKE_CROSSCOMPILING)
  message(STATUS "Qt ${KESTRIN_QT_WINDOWS_VERSION} for Windows not found: kestrin.exe is left "
                 "out. scripts/qt-windows.sh builds it once (about 40 minutes on two cores); then "
                 "configure again, or name its folder with -DKESTRIN_QT_WINDOWS_PREFIX=")
else()
  message(STATUS "Qt 6 not found: kestrin.exe is left out. Name Qt's kit with "
                 "-DCMAKE_PREFIX_PATH=, for instance C:\\Qt\\6.x\\mingw_64")
endif()
if(NOT KESTRIN_QT_WINDOWS_FOUND OR NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# Programs run under Wine at build and test time load the Qt DLLs from the cache (Wine maps the
# Linux root to Z:), and Qt finds its plugins beside those DLLs.
string(REPLACE "/" "\\" qt_bin_windows "Z:${KESTRIN_QT_WINDOWS_PREFIX}/bin")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env "WINEPATH=${qt_bin_windows}"
                                  ${CMAKE_CROSSCOMPILING_EMULATOR})
# The offscreen platform draws text with FreeType from one folder: the DejaVu faces the Linux
# suites get from fontconfig, so that both measure the same text. Wine passes no QT_ variable
# on, so the suites' main takes the folder under a name of ours.
string(REPLACE "/" "\\" font_dir_windows "Z:/usr/share/fonts/truetype/dejavu")
set(KESTRIN_QT_FONT_ENV "KESTRIN_QPA_FONTDIR=${font_dir_windows}")

# What kestrin.exe needs beside it in the zip: the Qt DLLs it loads (the windows platform plugin
# draws with OpenGL), and the plugins Qt loads at run time, which it looks for beside the
# program first. PNG, the one image format in use, is built into Qt Gui.
function(kestrin_install_qt_runtime)
  set(bin ${KESTRIN_QT_WINDOWS_PREFIX}/bin)
  set(plugins ${KESTRIN_QT_WINDOWS_PREFIX}/plugins)
  install(FILES ${bin}/Qt6Core.dll ${bin}/Qt6Gui.dll ${bin}/Qt6Widgets.dll ${bin}/Qt6OpenGL.dll
          DESTINATION .)
  install(FILES ${plugins}/platforms/qwindows.dll DESTINATION platforms)
  install(FILES ${plugins}/styles/qwindowsvistastyle.dll DESTINATION styles)
endfunction()
