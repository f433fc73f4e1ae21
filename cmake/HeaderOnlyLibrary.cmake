# kestrin_header_only_library(<package> <version> <target> <folder>...)
#
# Finds a header-only library by its CMake package and makes <target> usable by every build,
# native or cross. The build machine's copy serves any target, but a cross build cannot put the
# build machine's include directory on its path as it is: that directory also holds the build
# machine's C library, whose headers would stand in for the target's. There the target's include
# directory becomes a folder of the build tree that links only the library's own <folder>s (for
# instance "nlohmann"), so the headers are used where the package installed them.
function(kestrin_header_only_library package version target)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(${package} ${version} REQUIRED CONFIG)
    return()
  endif()
  find_package(${package} ${version} REQUIRED CONFIG NO_CMAKE_FIND_ROOT_PATH)
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  list(REMOVE_DUPLICATES includes)
  set(root ${CMAKE_BINARY_DIR}/header-only/${package})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS ARGN)
    find_path(${package}_${folder}_PARENT ${folder} PATHS ${includes} NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ${package}_${folder}_PARENT)
      message(FATAL_ERROR "${package}: no ${folder}/ under ${includes}")
    endif()
    file(CREATE_LINK ${${package}_${folder}_PARENT}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${root})
endfunction()
