#!/usr/bin/env bash
# Sets up, builds and runs every test: each preset's suite, tessel on the real kernel driver under
# QEMU, the Ansible fleet and a short run of every fuzz target over its seed corpus, with the
# release and its checks beside the last three.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

for preset in linux linux-i386 asan windows; do
    echo "=== $preset"
    scripts/build.sh "$preset"
    ctest --preset "$preset" -j2
done

# The release's checks need only the presets' builds, and most of their time is the second build
# of the shipped programs that proves the release reproducible, which check-release.sh runs at the
# lowest priority. The steps below keep one core busy for most of theirs (QEMU, the fleet's
# Python), so the release's checks run beside them and that build takes what they leave; the
# release's report follows theirs.
release_log=$(mktemp)
setsid scripts/check-release.sh >"$release_log" 2>&1 &
release=$!
# A failed step ends the release's checks too, all of them (their own process group).
trap '[ -z "$release" ] || kill -- -"$release" 2>/dev/null; wait; rm -f "$release_log"' EXIT

scripts/real-kernel-tests.sh
integrations/ansible/tests/run.sh build/linux
scripts/run-fuzzers.sh build/asan 20

echo "=== release"
status=0
wait "$release" || status=$?
release=""
cat "$release_log"
exit $status
