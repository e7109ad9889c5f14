#!/usr/bin/env bash
# Sets up, builds and runs every test: each preset's suite, tessel on the real kernel driver under
# QEMU, the Ansible fleet and a short run of every fuzz target over its seed corpus, with the
# release and its checks beside the last three.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

for preset in linux linux-i386 asan; do
    echo "=== $preset"
    scripts/build.sh "$preset"
    ctest --preset "$preset" -j2
done
echo "=== windows"
scripts/build.sh windows

# The release's checks need only the presets' builds, and most of their time is the second build
# of the shipped programs that proves the release reproducible. The Windows suite leaves about two
# thirds of the machine idle (its programs mostly wait for windows, timers and each other), so the
# release's checks run beside it and the steps after it, at the lowest priority so that they take
# only what the tests leave; the release's report comes last.
release_log=$(mktemp)
setsid nice -n 19 scripts/check-release.sh >"$release_log" 2>&1 &
release=$!
# A failed step ends the release's checks too, all of them (their own process group).
trap '[ -z "$release" ] || kill -- -"$release" 2>/dev/null; wait; rm -f "$release_log"' EXIT

ctest --preset windows -j2
scripts/real-kernel-tests.sh
integrations/ansible/tests/run.sh build/linux
scripts/run-fuzzers.sh build/asan 20

echo "=== release"
status=0
wait "$release" || status=$?
release=""
cat "$release_log"
exit $status
