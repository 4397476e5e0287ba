# Packages, made by CPack from the release build's installed tree: on
# Linux a Debian package and a .tar.gz, on Windows a .zip (the workflow
# presets package and package-windows). Each holds the three programs and,
# beside them, the README, the format document and the changelog.
set(ARK_CONTACT "ark-reports developers <ark-reports@example.org>")
set(CPACK_PACKAGE_NAME ark-reports)
set(CPACK_PACKAGE_VENDOR "ark-reports developers")
set(CPACK_PACKAGE_CONTACT ${ARK_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reports from the record files of an old DOS data directory")
set(CPACK_STRIP_FILES ON)
set(documents README.md docs/file-formats.md CHANGELOG.md)

if(WIN32)
    # Text a Windows user opens with Notepad: .txt names and CR LF line ends.
    foreach(document ${documents})
        get_filename_component(name ${document} NAME_WE)
        file(READ ${PROJECT_SOURCE_DIR}/${document} text)
        string(REPLACE "\n" "\r\n" text "${text}")
        file(WRITE ${PROJECT_BINARY_DIR}/text/${name}.txt "${text}")
        install(FILES ${PROJECT_BINARY_DIR}/text/${name}.txt DESTINATION .)
    endforeach()
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ark-reports-${PROJECT_VERSION}-windows-x86_64)
    include(CPack)
    return()
endif()

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/ark-reports)
install(FILES ${documents} DESTINATION ${doc_dir})
# What Debian's policy asks of every package's documentation.
configure_file(cmake/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(cmake/changelog.Debian.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
    COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/debian/changelog > ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
    VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME ark-reports-${PROJECT_VERSION}-linux-x86_64)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description below the summary; CPack indents it as a control
# file needs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "budget_summary totals the budget items of budget.ark and bud2.ark into a
fixed-column report, and portfolio_list lists nine columns of the records
of portfol.ark and port2.ark. Both are silent: the exit status alone tells
a calling script how the run ended.

ark_inspect is their companion for people: it runs their own steps on the
same files without writing the output, says where and why a run fails and
what it silently leaves out, and shows the records of data files as a
table, CSV or JSON Lines.")
include(CPack)
