#!/usr/bin/env bash
# Installs the Debian packages that are missing for building and running (run) or for building and
# testing (test). Does nothing when everything is present, so it is cheap to call every time.
set -euo pipefail

run_packages=(
    cmake ninja-build g++ pkgconf qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins
    libsqlite3-dev libglib2.0-dev libglib2.0-bin libxcb1-dev libxcb-image0-dev
    xvfb openbox tint2 x11-xserver-utils dbus dbus-x11 desktop-file-utils
)
test_packages=(
    "${run_packages[@]}"
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev sqlite3 libjpeg62-turbo-dev zlib1g-dev
    xdotool x11-apps x11-utils feh hsetroot xwallpaper xrestop
    dconf-gsettings-backend dconf-cli gsettings-desktop-schemas xfconf libxfconf-0-3
    systemd imagemagick libjpeg-turbo-progs procps time util-linux
)

case "${1:-test}" in
    run) wanted=("${run_packages[@]}") ;;
    test) wanted=("${test_packages[@]}") ;;
    *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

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
