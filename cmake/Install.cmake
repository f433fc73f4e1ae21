# What `cmake --install` puts where, beside the programs each subdirectory installs:
# share/kestrin holds the simulated board's Algos tree and the examples, so a fresh install
# can run a whole programming run against kestrin-sim with --home <prefix>/share/kestrin/.

set(KESTRIN_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/kestrin)

# The board writes the programs it runs; the installed tree is the one it expects.
set(KESTRIN_ALGOS_STAGE ${CMAKE_BINARY_DIR}/stage)
add_custom_command(
  OUTPUT ${KESTRIN_ALGOS_STAGE}/Algos/VX7G/Kernel/Kernel.out
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KESTRIN_ALGOS_STAGE}/Algos
  COMMAND kestrin-sim --write-algos ${KESTRIN_ALGOS_STAGE}/
  DEPENDS kestrin-sim
  COMMENT "Writing the simulated board's Algos tree")
add_custom_target(kestrin_algos_tree ALL
                  DEPENDS ${KESTRIN_ALGOS_STAGE}/Algos/VX7G/Kernel/Kernel.out)

install(DIRECTORY ${KESTRIN_ALGOS_STAGE}/Algos DESTINATION ${KESTRIN_SHARE_DIR})
install(FILES examples/blink.out examples/blink.coff.txt
        DESTINATION ${KESTRIN_SHARE_DIR}/examples)
install(FILES ${KESTRIN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/user-guide.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrin)
# Set Home Directory picks a file that lies in the home directory; this one marks it.
install(FILES README.md DESTINATION ${KESTRIN_SHARE_DIR})
