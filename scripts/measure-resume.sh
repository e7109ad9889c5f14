#!/usr/bin/env bash
# Measures by hand (CI never runs this) what a cut download costs: WyvernStub's HTTP layer under
# Wine fetching a 64 MiB file from a loopback server of the tests, uncut and cut at CUTS random
# places (resumed with range requests), with the bytes the server sent and the time each took.
#   scripts/measure-resume.sh [RUNS] [CUTS]     defaults: 3 runs, 5 cuts
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
cuts=${2:-5}
scripts/build.sh windows wyvern_measure_resume >/dev/null
scripts/wine-run.sh build/windows/bin/wyvern_measure_resume.exe "$runs" "$cuts" | tee /dev/stderr |
    awk '/ms,/ {t[$3] += $4; b[$3] += $6; n[$3]++}
         END {for (k in t) printf "%-7s mean of %d runs: %.0f ms, %.3f x the file served\n",
                                   k, n[k], t[k] / n[k], b[k] / n[k] / 67108864}'
