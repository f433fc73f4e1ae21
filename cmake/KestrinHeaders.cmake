# kestrin_headers(<target> <header>...)
#
# Gives a library an include folder of its own that holds exactly the listed headers of its
# source directory, as links named "<dir>/<header>" (so sources keep including
# "programmer/CFlashProgrammer.h"). The folder is the library's public include directory: a
# target sees the headers of the libraries it links and nothing else, so the core cannot
# include a Qt-backed header by accident, and a header that moved to another library shows up
# as a compile error where it is still used.
function(kestrin_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(RELATIVE_PATH subdir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS ARGN)
    set(link ${root}/${subdir}/${header})
    get_filename_component(folder ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${link} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
