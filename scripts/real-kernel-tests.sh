#!/usr/bin/env bash
# The production tessel, 64-bit and 32-bit, against the real control driver: one boot of Debian's
# stock kernel under QEMU with an emulated SAS controller runs every case of
# flash/tessel_real_kernel_check.cpp, captures the controller into a lab with tessel-capture and
# runs the read-only commands again; the check then compares everything that came back, the last
# part with tessel-emu on the captured lab.
# Expects the linux and linux-i386 presets configured (scripts/build.sh); builds only what it
# runs. Kernel and busybox are cached in build/real-kernel.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
scripts/build.sh linux tessel tessel-capture tessel-emu tessel_real_kernel_check >/dev/null
scripts/build.sh linux-i386 tessel >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/real-kernel.XXXXXX")
trap 'rm -rf "$work"' EXIT
# TESSEL_GUEST_KEEP=DIR keeps what the guest brought back there, for a look after a failure.
check=build/linux/bin/tessel_real_kernel_check
"$check" --commands >"$work/commands"
testing/real_kernel/run-guest.sh --sas-address 0x5000abc000000100 "$work/commands" "$work/results" \
    tessel64=build/linux/bin/tessel tessel32=build/linux-i386/bin/tessel \
    tessel-capture=build/linux/bin/tessel-capture
sed 's/^/real-kernel: /' "$work/results/timing"
if [ -n "${TESSEL_GUEST_KEEP:-}" ]; then mkdir -p "$TESSEL_GUEST_KEEP" && cp -R "$work/results/." "$TESSEL_GUEST_KEEP/"; fi
TESSEL_GUEST_RESULTS="$work/results" "$check"
echo "real-kernel: $(($(date +%s) - start)) s in all"
