#!/usr/bin/env bash
# Makes the release again from the same commit in another folder, at another time, and compares
# every artefact with the first byte for byte; then looks for a build folder's path in the
# binaries of both. The options after the folder are the first release's (its signing key).
#   packaging/checks/reproduce.sh FIRST-RELEASE-FOLDER [RELEASE-OPTIONS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
first=$(realpath "${1:?the folder of the first release}")
shift
git -C "$root" diff --quiet HEAD ||
    { echo "reproduce.sh: the tree differs from its commit; commit first" >&2; exit 1; }

copy=$(mktemp -d /tmp/kit-reproduce.XXXXXX)
trap 'rm -rf "$copy"' EXIT
mkdir "$copy/src"
git -C "$root" archive HEAD | tar -x -C "$copy/src"
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) "$copy/src/scripts/release.sh" \
    "$@" "$copy/dist" >/dev/null

status=0
for artefact in "$first"/*; do
    name=$(basename "$artefact")
    if cmp "$artefact" "$copy/dist/$name"; then
        echo "same: $name"
    else
        echo "DIFFERS: $name (diffoscope shows where)" >&2
        status=1
    fi
done
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\0' | sort -z | tr '\0' /; }
[ "$(names "$first")" = "$(names "$copy/dist")" ] || { echo "the artefacts' names differ" >&2; status=1; }

# No path of either build tree inside any shipped file.
unpacked=$copy/unpacked
mkdir -p "$unpacked"
for deb in "$first"/*.deb; do dpkg-deb -x "$deb" "$unpacked/$(basename "$deb")"; done
/usr/bin/python3 -m zipfile -e "$first"/*.zip "$unpacked/windows"
if grep -r -a -l -e "$root" -e "$copy/src" "$unpacked"; then
    echo "build paths inside the files above" >&2
    status=1
fi
exit $status
