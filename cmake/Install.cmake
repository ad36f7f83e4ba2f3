# Where `cmake --install` puts Tessaly, and the Debian package built from that (scripts/package).
#
#   bin/tessaly, bin/workbench           the two programs
#   lib/tessaly/                         the shared libraries host and add-in share, and the add-in
#                                        Lokset110.so (`workbench --expert <prefix>/lib/tessaly/Lokset110.so`)
#   share/man/man1/tessaly.1             every command's help, generated from the built tool
#   share/bash-completion/completions/tessaly, share/zsh/vendor-completions/_tessaly,
#   share/fish/vendor_completions.d/tessaly.fish
#
# The programs and libraries find the private libraries through an RUNPATH relative to themselves
# (set before the targets are made, in the top CMakeLists.txt), so the tree works from any prefix.

set(TESSALY_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/tessaly")

install(TARGETS tessaly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TESSALY_GUI)
  install(TARGETS workbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS tessaly_ota tessaly_platform tessaly_vcl tessaly_workbench_core
                  tessaly_workbench_shell
          LIBRARY DESTINATION ${TESSALY_PRIVATE_LIBDIR} NAMELINK_SKIP)
  install(TARGETS Lokset110 LIBRARY DESTINATION ${TESSALY_PRIVATE_LIBDIR})
endif()

# The manual page and the shell completions come from the built tool's own help texts, so that
# they list exactly the commands and options it has.
set(TESSALY_DOCS_DIR "${CMAKE_BINARY_DIR}/docs")
set(TESSALY_DOCS
  "${TESSALY_DOCS_DIR}/tessaly.1"
  "${TESSALY_DOCS_DIR}/tessaly.bash"
  "${TESSALY_DOCS_DIR}/_tessaly"
  "${TESSALY_DOCS_DIR}/tessaly.fish")
add_custom_command(
  OUTPUT ${TESSALY_DOCS}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${TESSALY_DOCS_DIR}"
  COMMAND sh "${PROJECT_SOURCE_DIR}/scripts/tessaly-docs" "$<TARGET_FILE:tessaly>"
          "${PROJECT_VERSION}" "${TESSALY_DOCS_DIR}"
  DEPENDS tessaly "${PROJECT_SOURCE_DIR}/scripts/tessaly-docs"
  COMMENT "Writing the manual page and the shell completions of tessaly"
  VERBATIM)
add_custom_target(tessaly_docs ALL DEPENDS ${TESSALY_DOCS})

install(FILES "${TESSALY_DOCS_DIR}/tessaly.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${TESSALY_DOCS_DIR}/tessaly.bash" RENAME tessaly
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES "${TESSALY_DOCS_DIR}/_tessaly" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
install(FILES "${TESSALY_DOCS_DIR}/tessaly.fish"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)

# The Debian package: `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME "tessaly")
set(CPACK_PACKAGE_VENDOR "Tessaly")
set(CPACK_PACKAGE_CONTACT "Tessaly developers <tessaly@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Pascal unit search, Add Unit and Rename Unit on the command line, in a workbench and in any editor")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fpc, fp-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
include(CPack)
