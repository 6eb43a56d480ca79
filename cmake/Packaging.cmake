# The Debian package a plant installs (cpack -G DEB): the plug-in library, vorna-coleta, the Sqitch
# project of the module's database objects with the role password tool, and the administrator's
# README. The host stand-in, the demo data and the reference API stay out.
include(GNUInstallDirs)

install(TARGETS vorna_inventario LIBRARY DESTINATION lib/vorna-inventario)
install(TARGETS vorna-coleta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/moduledb/vorna-senha-papel DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/moduledb/sqitch.conf ${CMAKE_SOURCE_DIR}/moduledb/sqitch.plan
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vorna-inventario/moduledb)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/moduledb/deploy ${CMAKE_SOURCE_DIR}/moduledb/revert
    ${CMAKE_SOURCE_DIR}/moduledb/verify DESTINATION ${CMAKE_INSTALL_DATADIR}/vorna-inventario/moduledb
    FILES_MATCHING PATTERN "*.sql")
install(FILES ${CMAKE_SOURCE_DIR}/moduledb/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
    ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorna-inventario)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorna-coleta.1.gz ${CMAKE_CURRENT_BINARY_DIR}/vorna-senha-papel.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The changelog follows the plan's releases; the manual pages are the tools' own --help.
add_custom_command(OUTPUT changelog.gz
    COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/changelog.sh ${CMAKE_SOURCE_DIR}/moduledb/sqitch.plan
        ${VORNA_PACKAGE_VERSION} > changelog
    COMMAND gzip -9nf changelog
    DEPENDS ${CMAKE_SOURCE_DIR}/moduledb/sqitch.plan ${CMAKE_SOURCE_DIR}/packaging/changelog.sh VERBATIM)
add_custom_command(OUTPUT vorna-coleta.1.gz
    COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/manpage.sh $<TARGET_FILE:vorna-coleta> ${VORNA_PACKAGE_VERSION}
        "count boxes and record bar-code readings of a Vorna inventory" vorna-coleta.1.gz
    DEPENDS vorna-coleta ${CMAKE_SOURCE_DIR}/packaging/manpage.sh VERBATIM)
add_custom_command(OUTPUT vorna-senha-papel.1.gz
    COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/manpage.sh ${CMAKE_SOURCE_DIR}/moduledb/vorna-senha-papel
        ${VORNA_PACKAGE_VERSION} "set the password of the Vorna inventory role vorna_user" vorna-senha-papel.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/moduledb/vorna-senha-papel ${CMAKE_SOURCE_DIR}/packaging/manpage.sh VERBATIM)
add_custom_target(package_docs ALL DEPENDS changelog.gz vorna-coleta.1.gz vorna-senha-papel.1.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorna-inventario)
set(CPACK_PACKAGE_VERSION ${VORNA_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "Vorna <dev@vorna.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vorna ERP physical stock inventory module")
set(CPACK_PACKAGE_DESCRIPTION
    "The physical stock inventory module of the Vorna ERP for meat-processing
plants: the plug-in library the ERP loads to list, edit, count, close,
finalize, undo, print and export inventory documents over the ERP's
PostgreSQL database.

It also holds vorna-coleta, which counts boxes and records bar-code readings
as the plant's handheld readers do, vorna-senha-papel, which sets the password
of the module's role, and the module's database objects as a Sqitch project
to deploy into the ERP's database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# Qt, libpq, libcurl and libxlsxwriter runtime packages from the binaries' own links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library sits in a private folder that the ERP loads it from: no ldconfig, no shlibs.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/no-ldconfig.cmake)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sqitch, libdbd-pg-perl, postgresql-client")
include(CPack)
