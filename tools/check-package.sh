#!/bin/sh
# Builds the Debian package in its own build folder (default build/package) and runs lintian on
# it; fails when the package cannot be built or lintian reports an error.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/package}
# A compiler launcher comes through the environment (CMAKE_CXX_COMPILER_LAUNCHER), as CMake reads it.
# A build folder that is already configured (./test passes its optimised build) is packaged as it is.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBACKDRIFT_TESTS=OFF -DBACKDRIFT_BENCH=OFF
fi
cmake --build "$build"
rm -f "$build"/backdrift_*.deb
(cd "$build" && cpack -G DEB)
set -- "$build"/backdrift_*.deb
dpkg-deb --info "$1"
dpkg-deb --contents "$1"
lintian --fail-on error --display-info "$1"
