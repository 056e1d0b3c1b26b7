# The Debian package: `cpack -G DEB` in the build folder (README.md, "Debian package").
# It installs under /usr: the program, its module, the data folder, the icons and the man page.

find_program(BACKDRIFT_GZIP gzip REQUIRED)
set(BACKDRIFT_DEB_STAGE ${CMAKE_BINARY_DIR}/debian)

# Debian compresses manual pages and changelogs with gzip -9n (no name nor time stamp inside, so
# the same sources give the same package).
function(backdrift_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${BACKDRIFT_GZIP} -9nc ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()

set(CPACK_PACKAGE_NAME backdrift)
set(CPACK_PACKAGE_VENDOR "Backdrift developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "per-user desktop-wallpaper slideshow")
set(CPACK_PACKAGE_DESCRIPTION
    "Backdrift indexes the picture folders you name into a slide list and makes one\n"
    "slide after another your desktop wallpaper: on a timer, at logon, on demand or\n"
    "from a systemd user timer. It sets the wallpaper through the desktop's own\n"
    "setting on GNOME, Cinnamon, MATE, KDE Plasma, Xfce, LXQt and Sway, and on the\n"
    "X11 root window elsewhere. A small skinned control strip and a tray icon drive\n"
    "it, and its command line controls the running instance.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Backdrift developers <dev@backdrift.io>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_NAME backdrift)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://backdrift.io/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program runs or needs at run time beyond its libraries: xdg-open for the user's guide,
# systemctl and systemd-analyze for the scheduled job, and a GSettings backend so that the GNOME,
# Cinnamon and MATE wallpaper settings are stored (GIO alone keeps them in memory).
# qt6-wayland: the platform plugin for a Wayland session without an X server (sway, river, niri,
# labwc without Xwayland); an X11 or Xwayland session does without it, so it is recommended (apt
# installs it by default) rather than depended on.
# qt6-image-formats-plugins: WebP and TIFF pictures are read through Qt's plugins, which no link names.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, systemd, dconf-gsettings-backend | gsettings-backend, qt6-wayland, qt6-image-formats-plugins")
# The desktop routes that call a desktop's own program (pcmanfm-qt on LXQt, swaymsg on Sway)
# only run on that desktop, which brings the program with it.

# The man page and the Debian documentation files.
set(BACKDRIFT_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
# The changelog is dated by the last commit, so that configuring again does not change the package.
execute_process(COMMAND git log -1 --format=%cD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE BACKDRIFT_DEB_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
if(git_failed OR BACKDRIFT_DEB_DATE STREQUAL "")
    string(TIMESTAMP BACKDRIFT_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${BACKDRIFT_DEB_STAGE}/changelog.Debian @ONLY)
backdrift_gzip(${CMAKE_SOURCE_DIR}/resources/man/backdrift.1 ${BACKDRIFT_DEB_STAGE}/backdrift.1.gz)
backdrift_gzip(${BACKDRIFT_DEB_STAGE}/changelog.Debian ${BACKDRIFT_DEB_STAGE}/changelog.Debian.gz)
add_custom_target(package_files ALL
    DEPENDS ${BACKDRIFT_DEB_STAGE}/backdrift.1.gz ${BACKDRIFT_DEB_STAGE}/changelog.Debian.gz)
install(FILES ${BACKDRIFT_DEB_STAGE}/backdrift.1.gz DESTINATION share/man/man1)
install(FILES ${BACKDRIFT_DEB_STAGE}/changelog.Debian.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
    DESTINATION share/doc/backdrift)

# The man page renders without a single troff or man warning (they go to stderr).
if(BACKDRIFT_TESTS AND GTest_FOUND)
    add_test(NAME man_page_renders
        COMMAND sh -c "man --warnings -l \"$1\" 2>&1 >/dev/null" sh ${CMAKE_SOURCE_DIR}/resources/man/backdrift.1)
    set_tests_properties(man_page_renders PROPERTIES
        LABELS unit ENVIRONMENT "MANWIDTH=80" FAIL_REGULAR_EXPRESSION ".")
endif()

include(CPack)
