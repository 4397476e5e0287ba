# Manual pages carry the project's version in their footer: each NAME.1.in
# beside its program is filled in as NAME.1 in the build tree, and installed
# compressed, as Debian's policy and man expect.
function(add_manual_page name)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
    configure_file(${name}.1.in ${page} @ONLY)
    set_property(GLOBAL APPEND PROPERTY ARK_MANUAL_PAGES ${page})
    if(WIN32)
        return()
    endif()
    add_custom_command(OUTPUT ${page}.gz
        COMMAND gzip -9 -n -c ${page} > ${page}.gz
        DEPENDS ${page}
        VERBATIM)
    add_custom_target(${name}_manual_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
