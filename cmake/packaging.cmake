# What `cmake --install` puts where (the GNUInstallDirs folders), and the Debian package
# that CPack makes of the same files (`cpack -G DEB`, run by scripts/package.sh).

set(TESSOMAR_PACKAGE_MAINTAINER "Orbel Software <tessomar@orbel.example.org>"
    CACHE STRING "The maintainer named by the Debian package")
option(TESSOMAR_DEBIAN_PACKAGE
       "Install the files only a Debian package has (its changelog, lintian's overrides)" OFF)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tessomar-import tessomar-dbf tessomar-export
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tessomar)
    # The wizard with its menu entry (which opens .dbf tables from the file manager), its
    # icon and the description software centres show. The Italian texts of Qt's standard
    # dialogs come from Debian's qt6-translations-l10n, found where Qt keeps translations.
    install(TARGETS tessomar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES packaging/${TESSOMAR_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES packaging/${TESSOMAR_APP_ID}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES packaging/${TESSOMAR_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

install(FILES samples/products.dbf samples/products.dbt samples/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tessomar/samples)
# The README with the pictures it links to, at the same relative place.
install(FILES README.md packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# One completion script serves the four programs; bash-completion loads it by the name of
# the program being completed, so each name is a link to it.
set(completions ${CMAKE_BINARY_DIR}/bash-completion)
configure_file(packaging/tessomar.bash-completion ${completions}/tessomar COPYONLY)
set(completion_files ${completions}/tessomar)
foreach(program tessomar-import tessomar-dbf tessomar-export)
    file(CREATE_LINK tessomar ${completions}/${program} SYMBOLIC)
    list(APPEND completion_files ${completions}/${program})
endforeach()
install(FILES ${completion_files}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(TESSOMAR_DEBIAN_PACKAGE)
    set(debian_changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
    add_custom_command(OUTPUT ${debian_changelog}
        COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\""
                ${CMAKE_SOURCE_DIR}/packaging/changelog ${debian_changelog}
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
        VERBATIM)
    add_custom_target(debian_changelog ALL DEPENDS ${debian_changelog})
    install(FILES ${debian_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME tessomar)
endif()

# The Debian package: the version of project() with the package's revision, which the
# first entry of packaging/changelog must name too.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessomar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${TESSOMAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESSOMAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orbel.example.org/tessomar/")
# The libraries the programs link, as dpkg-shlibdeps finds them, and what they load at
# run time: Qt's Italian texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copies dBase tables into PostgreSQL, SQL Server or SQLite")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessomar copies the records of a dBase table (.dbf, with its .dbt or .fpt memo
file) into a table of a PostgreSQL, Microsoft SQL Server or SQLite database.
It reads dBase III, IV and 7, FoxPro and Visual FoxPro tables with their memo
files, code pages and indexes.

The package holds the wizard tessomar, in Italian, and the command-line
tools tessomar-import (the same import without a window), tessomar-dbf
(shows and changes a table) and tessomar-export (writes a database table
into a new dBase table).")
include(CPack)
