#!/usr/bin/env bash
# Builds the XML reader's libFuzzer target with clang (libFuzzer + AddressSanitizer + UBSan) in
# build/fuzz and runs it, seeded with the shipped layout files and the test fixtures.
# Usage: tools/fuzz/run-xml-fuzzer.sh [seconds, default 60] [more libFuzzer options...]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
seconds=${1:-60}
[[ $# -gt 0 ]] && shift

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBACKDRIFT_FUZZ=ON -DBACKDRIFT_SANITIZE=ON -DBACKDRIFT_TESTS=OFF -DBACKDRIFT_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzz_xmlreader -j 2

corpus=build/fuzz/corpus/xml
mkdir -p "$corpus" build/fuzz/artifacts
find resources/layout tests/data/ui -name '*.xml' -exec cp -t "$corpus" {} + 2>/dev/null || true

# The reader writes trace records; keep them out of the user's folders.
scratch=$(mktemp -d /tmp/bdfuzz-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME=$scratch XDG_CONFIG_HOME=$scratch XDG_RUNTIME_DIR=$scratch
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build/fuzz/bin/fuzz_xmlreader -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -dict=tools/fuzz/xml.dict -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 "$@" "$corpus"
