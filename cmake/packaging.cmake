# The Debian package: `cmake --build build --target package` (or `cpack` in the build folder)
# writes build/portalshuttle_<version>_<arch>.deb with the tool, the terminal simulator and both
# manual pages under /usr. Only what has install rules goes in, so no test or benchmark programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME portalshuttle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "portalshuttle developers")
set(CPACK_PACKAGE_CONTACT "portalshuttle developers <portalshuttle@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships binaries without their symbol tables, also from a RelWithDebInfo build.
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "file transfer between network terminals and this server, journaled")
# Debian wants the extended description in lines of less than 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "portalshuttle moves one file per run between a terminal (a device that keeps
its own files and speaks a line protocol on TCP port 5010) and this server.
An upload is checked against its declared length and CRC-16 and stored
durably; a download is announced with its size and MD5 digest. Each run is
recorded as one row in a database reached through ODBC (SQLite, MariaDB,
PostgreSQL, ...), and the exit status tells a scheduler whether the transfer
succeeded. The package also carries portalshuttle-terminal, a terminal
simulator for trying the tool.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Linked libraries (libodbc, libssl, libstdc++, ...) are found by dpkg-shlibdeps (package
# dpkg-dev). The rest are loaded or used without linking: the ODBC driver manager's tools and
# configuration, and the SQLite ODBC driver behind the usual journal.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, odbcinst, libsqliteodbc")
# setcap, for the raw ICMP socket of the echo probe; without it root can still probe.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-mariadb, odbc-postgresql, sqlite3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
