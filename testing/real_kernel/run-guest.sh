#!/usr/bin/env bash
# Boots Debian's stock kernel under QEMU (software emulation) with QEMU's emulated SAS
# controller, runs a list of commands in the guest and brings back each command's stdout, stderr
# and exit status byte for byte.
#
# Usage: run-guest.sh [options] COMMANDS OUTDIR NAME=PROGRAM...
#   COMMANDS   lines "NAME COMMAND..." run in order by the guest's shell in /work ('#' comments)
#   OUTDIR     receives NAME.out, NAME.err, NAME.status per command, export/ (what the commands
#              left in the guest's /export), console.log and timing
#   NAME=PROGRAM  copied to the guest as /opt/bin/NAME with the shared libraries it needs
# Options:
#   --timeout SECONDS     the whole run, boot included (default 300)
#   --sas-address VALUE   the controller's SAS address (default 0x5000abc000000100)
#   --cache DIR           kernel and busybox cache (default build/real-kernel)
#   --file SRC=DEST       an extra file in the guest (DEST an absolute path)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
timeout=300
sas_address=0x5000abc000000100
cache=build/real-kernel
extra=()
while [ $# -gt 0 ]; do
    case "$1" in
        --timeout) timeout=$2; shift 2 ;;
        --sas-address) sas_address=$2; shift 2 ;;
        --cache) cache=$2; shift 2 ;;
        --file) extra+=("$2"); shift 2 ;;
        --) shift; break ;;
        -*) echo "run-guest: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] || { sed -n '6,19p' "$0" >&2; exit 2; }
commands=$1 outdir=$2
shift 2

"$here/fetch-guest.sh" "$cache"

work=$(mktemp -d "${TMPDIR:-/tmp}/run-guest.XXXXXX")
qemu_pid=
cleanup() {
    if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
        kill "$qemu_pid" 2>/dev/null || true
        wait "$qemu_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

root=$work/root
mkdir -p "$root/bin" "$root/modules" "$root/opt/bin"
cp "$cache/busybox" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
cp "$cache"/modules/*.ko "$root/modules/"
echo scsi_common scsi_mod scsi_transport_sas mptbase mptscsih mptsas mptctl >"$root/modules/load"
install -m 755 "$here/guest-init.sh" "$root/init"
cp "$commands" "$root/commands"

# A program and the libraries its loader resolves, at the paths the loader looks for them.
copy_with_libraries() {
    install -m 755 "$1" "$2"
    ldd "$1" 2>/dev/null | grep -o '/[^ ]*' | while read -r lib; do
        [ -e "$root$lib" ] || { mkdir -p "$root$(dirname "$lib")" && cp -L "$lib" "$root$lib"; }
    done
}
for spec in "$@"; do
    copy_with_libraries "${spec#*=}" "$root/opt/bin/${spec%%=*}"
done
for spec in "${extra[@]}"; do
    mkdir -p "$root$(dirname "${spec#*=}")"
    cp "${spec%%=*}" "$root${spec#*=}"
done
(cd "$root" && find . | "$root/bin/busybox" cpio -o -H newc 2>/dev/null) >"$work/initrd.cpio"

mkdir -p "$outdir"
start=$(date +%s.%N)
qemu-system-x86_64 -machine pc,accel=tcg -m 256 -nodefaults -no-reboot -display none \
    -monitor none -kernel "$cache/vmlinuz" -initrd "$work/initrd.cpio" \
    -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
    -serial "file:$work/console.log" -serial "file:$work/results.b64" \
    -device "mptsas1068,sas_address=$sas_address" &
qemu_pid=$!
deadline=$(($(date +%s) + timeout))
while kill -0 "$qemu_pid" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
        echo "run-guest: no end after $timeout s; stopping QEMU (pid $qemu_pid)" >&2
        kill "$qemu_pid"
        break
    fi
    sleep 0.2
done
wait "$qemu_pid" || true
qemu_pid=
end=$(date +%s.%N)

cp "$work/console.log" "$outdir/console.log"
if ! grep -q '^=== results end' "$work/results.b64"; then
    echo "run-guest: the guest sent no results; its console:" >&2
    tail -n 30 "$work/console.log" >&2
    exit 1
fi
sed -n '/^=== results begin/,/^=== results end/p' "$work/results.b64" | tr -d '\r' |
    sed '1d;$d' | base64 -d | tar x -C "$work"
cp -R "$work/results/." "$outdir/"
rm -rf "$outdir/export"
cp -R "$work/export" "$outdir/export"
{
    grep '^guest:' "$work/console.log" | tr -d '\r'
    awk -v s="$start" -v e="$end" 'BEGIN { printf "host: QEMU ran %.1f s\n", e - s }'
} >"$outdir/timing"
