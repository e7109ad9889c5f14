#!/usr/bin/env bash
# Configures and builds one preset: scripts/build.sh PRESET [targets...]
# One build at a time in a build folder: the release's checks build beside the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:?preset}
shift
mkdir -p build
exec 9>"build/$preset.lock"
flock 9
if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" ${1:+--target "$@"}
