#!/usr/bin/env bash
# Runs every fuzz target of a build for a few seconds over its seed corpus:
# scripts/run-fuzzers.sh BUILD_DIR SECONDS
# Each target is one process on one core for the time given, so as many run at once as there are
# cores: every target still gets its seconds of a core, in less time on the clock.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?build directory}
seconds=${2:-20}

fuzz_one() {  # TARGET SECONDS: prints its report in one piece, fails when the target failed
    local target=$1 seconds=$2 name corpus seeds report status=0
    name=$(basename "$target")
    corpus=$(mktemp -d)
    seeds="fuzz/corpus/${name#fuzz_}"
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
    report=$("$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>&1) ||
        status=$?
    rm -rf "$corpus"
    # A failure shows the whole report: the crash and the input that caused it.
    [ "$status" -ne 0 ] || report=$(tail -n 3 <<<"$report")
    printf '=== %s for %ss\n%s\n' "$name" "$seconds" "$report"
    return $status
}
export -f fuzz_one

# shellcheck disable=SC2016 # the arguments are expanded by the bash that xargs starts
find "$build/bin" -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x -print0 | sort -z |
    xargs -0 -r -n 1 -P "$(nproc)" bash -c 'fuzz_one "$2" "$1"' _ "$seconds"
