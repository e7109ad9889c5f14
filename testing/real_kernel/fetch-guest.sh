#!/usr/bin/env bash
# Fetches and caches what the guest boots: Debian's stock kernel (the package linux-image-amd64
# depends on) with the driver modules of the SAS controller stack, and a static busybox.
# Usage: fetch-guest.sh CACHE_DIR. Leaves CACHE_DIR/vmlinuz, CACHE_DIR/busybox and
# CACHE_DIR/modules/<name>.ko; a complete cache is not fetched again.
set -euo pipefail

cache=${1:?usage: fetch-guest.sh CACHE_DIR}
modules=(scsi_common scsi_mod scsi_transport_sas mptbase mptscsih mptsas mptctl)

complete() {
    [ -f "$cache/vmlinuz" ] && [ -x "$cache/busybox" ] || return 1
    for m in "${modules[@]}"; do [ -f "$cache/modules/$m.ko" ] || return 1; done
}
complete && exit 0

mkdir -p "$cache"
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT

kernel=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ {print $2; exit}')
[ -n "$kernel" ] || { echo "fetch-guest: no kernel package behind linux-image-amd64" >&2; exit 1; }
(cd "$work" && apt-get download -q "$kernel" busybox-static 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
ls "$work"/linux-image-*.deb "$work"/busybox-static_*.deb >/dev/null

patterns=(./boot/vmlinuz-*)
for m in "${modules[@]}"; do patterns+=("*/$m.ko*"); done
dpkg-deb --fsys-tarfile "$work"/linux-image-*.deb | tar x -C "$work" --wildcards "${patterns[@]}"
dpkg-deb -x "$work"/busybox-static_*.deb "$work/busybox"

mkdir -p "$cache/modules"
for m in "${modules[@]}"; do
    file=$(find "$work/lib/modules" -name "$m.ko*" | head -n 1)
    [ -n "$file" ] || { echo "fetch-guest: module $m missing from $kernel" >&2; exit 1; }
    case "$file" in
        *.ko.xz) xz -dc "$file" >"$cache/modules/$m.ko" ;;
        *.ko.zst) zstd -qdc "$file" >"$cache/modules/$m.ko" ;;
        *.ko.gz) gzip -dc "$file" >"$cache/modules/$m.ko" ;;
        *) cp "$file" "$cache/modules/$m.ko" ;;
    esac
done
cp "$work"/boot/vmlinuz-* "$cache/vmlinuz"
basename "$work"/boot/vmlinuz-* | sed 's/^vmlinuz-//' >"$cache/kernel-release"
install -m 755 "$work/busybox/bin/busybox" "$cache/busybox"
complete
