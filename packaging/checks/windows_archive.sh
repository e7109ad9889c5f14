#!/usr/bin/env bash
# Checks the Windows archive of a release.
#   packaging/checks/windows_archive.sh ARCHIVE.zip unsigned
#   packaging/checks/windows_archive.sh ARCHIVE.zip signed ROOT.crt ENGINE.exe
# Both: the archive's SHA256SUMS holds, and its README.txt says whether the programs are signed.
# Unsigned: no program carries a signature. Signed: every program's Authenticode signature
# verifies with osslsigncode against ROOT.crt and no other root, and the signed programs do their
# work under Wine: Stepwright.exe and wyvern-pack.exe print their versions, wyvern-pack.exe builds
# and verifies a package on the signed WyvernStub.exe around ENGINE.exe (an installer engine
# whose exit code is WYVERN_ENGINE_EXIT), and that package unpacks and runs the engine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
archive=$(realpath "${1:?archive}")
mode=${2:?signed or unsigned}
programs=(Stepwright.exe WyvernStub.exe wyvern-pack.exe)
case $mode in
unsigned) ;;
signed)
    trusted=$(realpath "${3:?the root certificate}")
    engine=$(realpath "${4:?an installer engine}")
    ;;
*) echo "windows_archive.sh: signed or unsigned, not $mode" >&2 && exit 2 ;;
esac

work=$(mktemp -d /tmp/kit-windows-archive.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $(basename "$archive"): $*" >&2
    failures=$((failures + 1))
}

/usr/bin/python3 -m zipfile -e "$archive" "$work"
folder=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'kit-windows-*')
(cd "$folder" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"

readme=$(tr -d '\r' <"$folder/README.txt")
if [ "$mode" = unsigned ]; then
    grep -q '^The programs of this archive are not signed' <<<"$readme" ||
        fail "README.txt does not say that the programs are not signed"
    for program in "${programs[@]}"; do
        ! osslsigncode extract-signature -in "$folder/$program" -out "$work/$program.p7" \
            >/dev/null 2>&1 || fail "$program carries a signature"
    done
    [ "$failures" -eq 0 ] && echo "unsigned, and its README says so: ${programs[*]}"
    exit $((failures > 0))
fi

if ! grep -q '^Each program carries an Authenticode signature' <<<"$readme" ||
    grep -q 'not signed' <<<"$readme"; then
    fail "README.txt does not say that the programs are signed"
fi
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Another root" \
    -keyout "$work/other.key" -out "$work/other.crt" 2>/dev/null
for program in "${programs[@]}"; do
    if ! report=$(osslsigncode verify -CAfile "$trusted" -in "$folder/$program" 2>&1); then
        fail "$program does not verify against $(basename "$trusted"): $report"
    elif osslsigncode verify -CAfile "$work/other.crt" -in "$folder/$program" >/dev/null 2>&1; then
        fail "$program verifies against a root that never signed it"
    fi
done

# Under Wine, in throwaway prefixes made from the build's template.
export KIT_WINE_TEMPLATE=${KIT_WINE_TEMPLATE:-$root/build/windows/wine-template}
wine_run() { "$root/scripts/wine-run.sh" "$@"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
version_of() {
    awk -v name="$1" '/^Versions in this archive/ { listed = 1 } listed && $1 == name { print $2 }' \
        <<<"$readme"
}

for program in Stepwright.exe wyvern-pack.exe; do
    option=-version
    [ "$program" = wyvern-pack.exe ] && option=--version
    printed=$(wine_run "$folder/$program" "$option" 2>/dev/null | tr -d '\r') || true
    if [ -z "$printed" ] || [ "$printed" != "$(version_of "$program")" ]; then
        fail "$program $option printed [$printed], its README says $(version_of "$program")"
    fi
done

printf 'signed release\r\n' >"$work/note.txt"
cat >"$work/package.ini" <<EOF
[package]
stub = $(winpath "$folder/WyvernStub.exe")
[language English]
s0 = Release check
[entry]
name = Engine.exe*
source = $(winpath "$engine")
[entry]
name = note.txt
source = $(winpath "$work/note.txt")
EOF
if ! log=$(wine_run "$folder/wyvern-pack.exe" build "$(winpath "$work/package.ini")" \
    "$(winpath "$work/setup.exe")" 2>&1); then
    fail "wyvern-pack.exe build on the signed stub failed: $log"
elif ! log=$(wine_run "$folder/wyvern-pack.exe" verify "$(winpath "$work/setup.exe")" 2>&1); then
    fail "wyvern-pack.exe verify of the package on the signed stub failed: $log"
else
    status=0
    WYVERN_ENGINE_EXIT=42 WYVERN_ENGINE_ATOM=delete \
        WYVERN_ENGINE_COPY_TO="$(winpath "$work/unpacked")" KIT_XVFB=1 \
        wine_run "$work/setup.exe" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 42 ] || fail "the package on the signed stub ended with $status, not the engine's 42"
    cmp -s "$work/note.txt" "$work/unpacked/note.txt" ||
        fail "the package on the signed stub did not unpack note.txt"
fi
[ "$failures" -eq 0 ] &&
    echo "signed, verified against $(basename "$trusted"), ran under Wine: ${programs[*]}"
exit $((failures > 0))
