#!/usr/bin/env bash
# Installs the Debian packages that are missing for building and running (run) or for building and
# testing (test). Does nothing when everything is present, so it is cheap to call every time.
# Usage: install-deps.sh run|test
#        install-deps.sh --list run|test   (prints the list, one package a line; installs nothing)
# Each package names what uses it; tools/check-deps.sh (run by ./test) fails when the build or a
# script needs a package that neither list holds nor pulls in.
set -euo pipefail

# One package a line, then what uses it.
read_list() { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' -e 's/[[:space:]]//g' <<<"$1"; }

run_list='
apt                         # apt-get installs the packages (tools/install-deps.sh); apt-cache reads the package index (tools/check-deps.sh)
cmake                       # configures the build (run, test)
ninja-build                 # the build tool that run and test configure
g++                         # C++20 compiler
pkgconf                     # pkg_check_modules (src/app, src/store, src/desktop)
qt6-base-dev                # Qt 6 Core, Gui, Widgets, Network, DBus (CMakeLists.txt)
qt6-base-dev-tools          # moc and rcc (CMAKE_AUTOMOC, CMAKE_AUTORCC)
qt6-image-formats-plugins   # WebP pictures, read through Qt (src/picture); TIFF pictures too
qt6-wayland                 # Qt platform plugin for a Wayland session without an X server (src/app/PlatformChoice.cpp)
qt6-svg-dev                 # QtSvg: tools/icongen renders the icons from their SVG sources
xdg-utils                   # xdg-open: opens the help page and web links in the browser of the desktop (src/ui)
libsqlite3-dev              # slide database (src/store)
libglib2.0-dev              # GIO settings of GNOME-like desktops (src/desktop)
libxcb1-dev                 # root window and work area (src/desktop, src/app)
libjpeg62-turbo-dev         # JPEG decoding (src/picture), JPEG writer (tools/jpegwriter)
libheif-dev                 # HEIC/HEIF decoding, with libde265 (src/picture/HeifDecoder)
libavif-dev                 # AVIF decoding, with dav1d; YUV to RGB for HEIF too (src/picture/AvifDecoder, YuvImage)
libjxl-dev                  # JPEG XL decoding and its thread pool (src/picture/JpegXlDecoder)
xvfb                        # private X server when run has no display (tools/with-x11.sh)
openbox                     # window manager of that X server (tools/with-x11.sh)
tint2                       # panel and system tray of that X server (tools/with-x11.sh)
x11-utils                   # xprop: tools/with-x11.sh waits for the window manager and panel
'

test_list='
libgtest-dev                # GoogleTest (tests/)
zlib1g-dev                  # large PNGs written row by row (tests/picture/ImageLoadTest)
libheif-examples            # heif-enc: HEIC files for tests/picture/FormatsTest and bench/wallpaper/FormatsBench
libavif-bin                 # avifenc: AVIF files for tests/picture/FormatsTest and bench/wallpaper/FormatsBench
libjxl-tools                # cjxl: JPEG XL files for tests/picture/FormatsTest and bench/wallpaper/FormatsBench
webp                        # cwebp: WebP files for tests/picture/FormatsTest
x11-xserver-utils           # xrandr: monitor changes (tests/desktop/X11MonitorsTest)
xdotool                     # pointer and window search (tests/ui/SkinX11Test, tests/app/ProcessTest)
xrestop                     # X resources held by clients (tests/desktop/X11TestSupport)
feh                         # another program setting the root (tests/desktop, bench/wallpaper)
hsetroot                    # compared tool (bench/wallpaper)
xwallpaper                  # compared tool (bench/wallpaper, bench/app)
sqlite3                     # sqlite3 command (bench/app/ForwardedNextBench)
desktop-file-utils          # desktop-file-validate: autostart entry and menu entry (tests/core, tests/app/InstallProcessTest)
appstream                   # appstreamcli validate: the installed metadata (tests/app/InstallProcessTest)
man-db                      # man --warnings: the manual page renders cleanly (ctest man_page_renders)
lintian                     # checks the Debian package (tools/check-package.sh, run by ./test)
dpkg-dev                    # dpkg-shlibdeps: library dependencies of the package (cpack -G DEB)
file                        # cpack reads the type of each packaged file
libglib2.0-bin              # gsettings, glib-compile-schemas (tests/desktop)
dconf-gsettings-backend     # dconf behind gsettings on the private bus (tests/desktop)
gsettings-desktop-schemas   # org.gnome.desktop.background schema (tests/desktop/DesktopRoutesTest)
xfconf                      # xfconf-query and xfconfd (tests/desktop/DesktopRoutesTest)
sway                        # a real Wayland compositor, headless, and swaybar with its tray (tests/app/WaylandProcessTest)
grim                        # screenshots of that compositor (tests/app/WaylandProcessTest)
swaybg                      # the wallpaper client of wlroots compositors (tests/app/WaylandProcessTest)
libxfconf-0-3               # xfconf-query loads it; the xfconf of Debian 12 does not depend on it
dbus-daemon                 # private session buses (tests/desktop, tests/app); brings dbus-send
systemd                     # systemctl, systemd-analyze (src/engine/TaskSchedule and its tests)
at-spi2-core                # accessibility bus: tests/app/MessageBoxProcessTest reads and presses boxes
python3                     # runs tests/app/atspi_box.py
python3-pyatspi             # pyatspi, imported by tests/app/atspi_box.py
shared-mime-info            # MIME database: xdg-open finds the stand-in browser (tests/app/AboutHelpProcessTest)
libfile-mimeinfo-perl       # mimetype, which xdg-mime uses to type a file (tests/app/AboutHelpProcessTest)
procps                      # ps and pgrep (tests)
util-linux                  # runuser: test runs the tests as backdrift-test
clang                       # clang++ for the fuzzer (tools/fuzz/run-xml-fuzzer.sh)
libclang-rt-14-dev          # libFuzzer and sanitizer runtimes for clang (tools/fuzz)
'

mode=install
if [[ ${1:-} == --list ]]; then
    mode=list
    shift
fi
case "${1:-test}" in
    run) mapfile -t wanted < <(read_list "$run_list") ;;
    test) mapfile -t wanted < <(read_list "$run_list"; read_list "$test_list") ;;
    *) echo "usage: $0 [--list] run|test" >&2; exit 2 ;;
esac
if [[ $mode == list ]]; then
    printf '%s\n' "${wanted[@]}"
    exit 0
fi

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ $status == installed ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
