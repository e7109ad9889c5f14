#!/usr/bin/env bash
# Sets up, builds and runs every test: each preset's suite, tessel on the real kernel driver under
# QEMU, the Ansible fleet, a short run of every fuzz target over its seed corpus, then the release
# and its checks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

for preset in linux linux-i386 asan windows; do
    echo "=== $preset"
    scripts/build.sh "$preset"
    ctest --preset "$preset" -j2
done

scripts/real-kernel-tests.sh
integrations/ansible/tests/run.sh build/linux
scripts/run-fuzzers.sh build/asan 20
scripts/check-release.sh
