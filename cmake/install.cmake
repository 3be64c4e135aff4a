# Install rules and the Debian package.
#   cmake --install build/default --prefix ~/.local
#   cmake --build build/default --target package   -> build/default/package/*.deb
include(GNUInstallDirs)

install(TARGETS tolvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/tolvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/tolvane
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
# The user unit of the watch (systemctl --user enable --now tolvane-watch),
# where systemd looks for user units below the prefix.
# Its ExecStart names the command where it is installed, which is known only
# then (the package's prefix is not the build's).
set(TOLVANE_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${PROJECT_SOURCE_DIR}/systemd/tolvane-watch.service.in ${CMAKE_BINARY_DIR}/tolvane-watch.service @ONLY)
install(CODE "
    set(TOLVANE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/systemd/tolvane-watch.service.in\"
                   \"${CMAKE_BINARY_DIR}/installed/tolvane-watch.service\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/installed/tolvane-watch.service DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/systemd/user)

if(TOLVANE_TESTS)
    find_program(TOLVANE_BASH bash)
    if(TOLVANE_BASH)
        add_test(NAME completion
                 COMMAND ${TOLVANE_BASH} ${PROJECT_SOURCE_DIR}/completion/completion_test.sh
                         ${PROJECT_SOURCE_DIR}/completion/tolvane)
    endif()
    if(NOT WIN32)
        add_test(NAME watch_unit COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/watch_unit.sh
                                         ${CMAKE_BINARY_DIR}/tolvane-watch.service $<TARGET_FILE:tolvane>)
        set_tests_properties(watch_unit PROPERTIES SKIP_RETURN_CODE 77)
    endif()
endif()

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "The tolvane developers")
set(CPACK_PACKAGE_CONTACT "The tolvane developers <tolvane@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rename camera pictures from a naming scheme")
set(CPACK_PACKAGE_DESCRIPTION
    "tolvane renames the pictures copied off a camera card, in one directory, to names built from fixed text, characters of the old name, a running number or letters kept in number.nxt, and parts of the current or the file's date. It plans first, writes the plan to rtolvane.bat and asks before it renames; every rename is recorded in tolvane.his.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
include(CPack)
