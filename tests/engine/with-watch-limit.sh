#!/bin/sh
# Usage: with-watch-limit.sh LIMIT command [args...]
# Runs the command in a user namespace of its own whose inotify watches are limited to LIMIT, so the
# kernel refuses further watches with ENOSPC as it does at fs.inotify.max_user_watches, without
# touching the machine's own limit. BACKDRIFT_TEST_WATCH_LIMIT tells the test the limit; where user
# namespaces cannot be made it is not set, and the test says it is skipped.
limit=$1
shift
if unshare --user --map-root-user true 2>/dev/null; then
    exec unshare --user --map-root-user sh -c \
        'echo "$0" >/proc/sys/user/max_inotify_watches && BACKDRIFT_TEST_WATCH_LIMIT=$0 exec "$@"' "$limit" "$@"
fi
echo "with-watch-limit: no user namespace can be made here; the watch limit is not set" >&2
exec "$@"
