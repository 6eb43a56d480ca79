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
install(FILES ${CMAKE_SOURCE_DIR}/moduledb/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorna-inventario)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorna-inventario)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vorna <dev@vorna.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vorna ERP physical stock inventory module")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# Qt, libpq, libcurl and libxlsxwriter runtime packages from the binaries' own links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sqitch, libdbd-pg-perl, postgresql-client")
include(CPack)
