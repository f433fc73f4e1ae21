# The version on the project() line, handed to everything that shows it: the programs through
# one generated header (link kestrin_version), the man pages made from their templates here,
# and the Debian package (CPack takes PROJECT_VERSION itself).

set(KESTRIN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/KestrinVersion.h.in
               ${KESTRIN_GENERATED_DIR}/KestrinVersion.h @ONLY)
add_library(kestrin_version INTERFACE)
target_include_directories(kestrin_version INTERFACE ${KESTRIN_GENERATED_DIR})

set(KESTRIN_MAN_PAGES)
foreach(page kestrin-cli.1 kestrin-sim.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${KESTRIN_GENERATED_DIR}/man/${page}
                 @ONLY)
  list(APPEND KESTRIN_MAN_PAGES ${KESTRIN_GENERATED_DIR}/man/${page})
endforeach()
