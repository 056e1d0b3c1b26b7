#!/usr/bin/env bash
# Runs ./test, as root, in a minimal Debian 12 root file system (mmdebstrap --variant=minbase
# bookworm) at a given commit: proof that the package lists of tools/install-deps.sh hold all that
# a bare system lacks. Prints how long each phase took. Takes an hour or more and a few GB of disk.
#
# Usage: sudo tools/minbase-test.sh [COMMIT] [DIR]
#   COMMIT  what to test (default HEAD); a fresh clone of this repository is checked out at it.
#   DIR     where the root file system goes (default: a new folder under /var/tmp). It is removed at
#           the end unless KEEP=1 is set; the log stays at DIR.log.
# Needs root (mount, chroot) and mmdebstrap (apt-get install mmdebstrap). The root file system gets
# this machine's apt sources (/etc/apt/sources.list and sources.list.d/*.list, *.sources).
set -euo pipefail
repo=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
commit=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")
dir=${2:-$(mktemp -d /var/tmp/backdrift-minbase.XXXXXX)}
dir=$(readlink -f "$dir")
log=$dir.log
if [[ $(id -u) -ne 0 ]]; then
    echo "minbase-test: needs root (mount, chroot)" >&2
    exit 2
fi
command -v mmdebstrap >/dev/null || { echo "minbase-test: mmdebstrap is missing: apt-get install mmdebstrap" >&2; exit 2; }
if [[ -e $dir && -n $(ls -A "$dir") ]]; then
    echo "minbase-test: $dir is not empty" >&2
    exit 2
fi

sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] && grep -qE '^[[:space:]]*(deb[[:space:]]|Types:.*deb)' "$file" && sources+=("$file")
done

mounts=()
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
    local pid link n
    # Whatever ./test left running in the root file system (a bus, an X server) ends first.
    for link in /proc/[0-9]*/root; do
        [[ $(readlink "$link" 2>/dev/null) == "$dir" ]] || continue
        pid=${link#/proc/}
        pid=${pid%/root}
        kill "$pid" 2>/dev/null || true
    done
    sleep 1
    for ((n = ${#mounts[@]} - 1; n >= 0; n--)); do
        umount "${mounts[n]}" 2>/dev/null || umount -l "${mounts[n]}"
    done
    if [[ ${KEEP:-0} != 1 ]]; then
        rm -rf --one-file-system "$dir"
    fi
}
trap cleanup EXIT

start=$SECONDS
stamp() { printf '[%s %5ds] %s\n' "$(date +%T)" $((SECONDS - start)) "$1" | tee -a "$log"; }
stamp "commit $commit, root file system $dir, log $log"

stamp "mmdebstrap --variant=minbase bookworm (apt sources: ${sources[*]})"
mmdebstrap --variant=minbase bookworm "$dir" "${sources[@]}" >>"$log" 2>&1
chmod 0755 "$dir" # the unprivileged user that the tests run as must reach its /

git clone -q --no-checkout "$repo" "$dir/srv/backdrift"
git -C "$dir/srv/backdrift" -c advice.detachedHead=false checkout -q "$commit"
cp /etc/resolv.conf "$dir/etc/resolv.conf"
# No service starts inside a root file system that no init runs (dbus, at-spi2-core).
printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
chmod +x "$dir/usr/sbin/policy-rc.d"
for fs in proc sys dev dev/pts dev/shm; do
    mount --bind "/$fs" "$dir/$fs"
    mounts+=("$dir/$fs")
done
mount -t tmpfs -o mode=1777 tmpfs "$dir/tmp"
mounts+=("$dir/tmp")

stamp "./test in the root file system"
test_start=$((SECONDS - start))
set +e
chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
    /bin/bash -c 'cd /srv/backdrift && ./test' 2>&1 |
    while IFS= read -r line; do printf '[%5ds] %s\n' $((SECONDS - start)) "$line"; done >>"$log"
status=${PIPESTATUS[0]}
set -e
stamp "./test ended with status $status"

# The phases, from the marks in ./test's output.
phase() { grep -m1 -F -- "$1" "$log" | sed -E 's/^\[ *([0-9]+)s\].*/\1/'; }
marks=("$test_start" "$(phase '== Package lists')" "$(phase '== Debian package')"
    "$(phase '== Tests (optimised build)')" "$(phase '== Unit tests (AddressSanitizer')" "$((SECONDS - start))")
names=("installing the packages" "package-list check and optimised build" "Debian package and sanitizer build"
    "tests on the optimised build" "unit tests on the sanitizer build")
printf '%-45s %6ds\n' "root file system (mmdebstrap, clone)" "$test_start" | tee -a "$log"
for n in 0 1 2 3 4; do
    [[ -n ${marks[n]} && -n ${marks[n + 1]} ]] &&
        printf '%-45s %6ds\n' "${names[n]}" "$((marks[n + 1] - marks[n]))" | tee -a "$log"
done
printf '%-45s %6ds (%dh %02dmin)\n' "total" $((SECONDS - start)) $(((SECONDS - start) / 3600)) $(((SECONDS - start) % 3600 / 60)) |
    tee -a "$log"
grep -E '^\[ *[0-9]+s\] +[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*|tests passed|tests failed' "$log" | sed 's/^/    /' || true
exit "$status"
