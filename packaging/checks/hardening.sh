#!/usr/bin/env bash
# Runs Debian's hardening-check on every ELF file each .deb ships: PIE, stack protector, fortified
# functions, read-only relocations and immediate binding must all be there.
#   packaging/checks/hardening.sh PACKAGE.deb...
# Control flow protection is not asked for: hardening-check finds it only in the ELF property that
# the linker writes when every object carries it, and Debian 12's C library start files do not,
# so no program linked against them can show it (nor does Debian 12's dpkg-buildflags ask for it).
set -euo pipefail
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
failures=0
for deb in "$@"; do
    tree=$unpacked/$(basename "$deb")
    dpkg-deb -x "$deb" "$tree"
    checked=0
    while IFS= read -r -d '' file; do
        [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
        checked=$((checked + 1))
        if ! report=$(hardening-check --nocfprotection "$file" 2>&1); then
            echo "FAIL $(basename "$deb"): ${report//$tree/}" >&2
            failures=$((failures + 1))
        fi
    done < <(find "$tree" -type f -print0 | sort -z)
    if [ "$checked" -eq 0 ]; then
        echo "FAIL $(basename "$deb"): no ELF program in it" >&2
        failures=$((failures + 1))
    fi
    echo "hardening-check: $checked programs of $(basename "$deb")"
done
[ "$failures" -eq 0 ]
