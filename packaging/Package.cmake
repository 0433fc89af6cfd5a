# The Debian package, built with `cpack -G DEB` (scripts/package.sh builds it
# with Debian's hardening flags): buscador_VERSION_ARCH.deb, installing
# under /usr, programs stripped.

# What Debian looks for in every package's documentation folder.
set(buscador_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${buscador_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
            ${buscador_changelog}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${buscador_changelog}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    VERBATIM)
add_custom_target(buscador_changelog ALL DEPENDS ${buscador_changelog}.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${buscador_changelog}.gz
        DESTINATION ${BUSCADOR_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME buscador)
set(CPACK_PACKAGE_VENDOR "The Buscador authors")
set(CPACK_PACKAGE_CONTACT "Buscador maintainers <maintainers@users.noreply.c-seed-08c62f56.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file finder with a Spanish-language window")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Buscador walks a folder and every folder below it and lists, while it\n"
    "walks, each file whose name matches a mask (such as *.txt), optionally\n"
    "only those larger than a number of bytes. The list shows each file's\n"
    "name, folder and size, can be sorted and shown as details, a list or\n"
    "large icons, and opens or deletes a found file. Its interface is in\n"
    "Spanish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; what the program loads by name at
# run time does not show there: Qt's display plugins (no window without
# them), the MIME database and an icon theme for the file-type icons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, shared-mime-info, adwaita-icon-theme | hicolor-icon-theme")
# The SVG icons and Qt's own Spanish texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, qt6-translations-l10n")
# A Wayland session without it runs the window through XWayland (Qt falls
# back to its X11 plugin); it is needed only where there is no XWayland.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
include(CPack)
