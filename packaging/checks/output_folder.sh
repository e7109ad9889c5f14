#!/usr/bin/env bash
# scripts/release.sh writes only into a folder that is new or holds nothing but an earlier
# release: each folder below that holds anything else is refused before a byte is built, with
# its contents left as they were. Then a release into a folder holding an earlier release's
# artefacts replaces them (FIRST-RELEASE-FOLDER is copied there first, with a stale artefact of an
# older version beside it).
#   packaging/checks/output_folder.sh FIRST-RELEASE-FOLDER [RELEASE-OPTIONS...]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
first=$(realpath "${1:?the folder of a release}")
shift
work=$(mktemp -d /tmp/kit-output-folder.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\0' | sort -z | tr '\0' ' '; }
fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}

# Each case: a name, then the shell commands that fill the folder "$out".
# shellcheck disable=SC2016 # they run later, through eval
cases=(
    "a file of its own"
    'touch "$out/notes.txt"'
    "a checkout"
    'mkdir "$out/.git" && touch "$out/README.md" "$out/SHA256SUMS"'
    "a folder named like an artefact"
    'mkdir "$out/tessel_1.0_amd64.deb"'
    "a link named like an artefact"
    'touch "$work/elsewhere" && ln -s "$work/elsewhere" "$out/SHA256SUMS"'
    "a hidden file beside a release"
    'cp "$first"/* "$out"/ && touch "$out/.keep"'
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    name=${cases[i]}
    out=$work/case-$i
    mkdir "$out"
    eval "${cases[i + 1]}"
    before=$(cd "$out" && find . -printf '%p %y %s %T@\n' | sort)
    if message=$(timeout 60 "$root/scripts/release.sh" "$@" "$out" 2>&1); then
        fail "$name: released into it"
    elif ! grep -q "^release.sh: $out holds files that are not a release's" <<<"$message"; then
        fail "$name: refused without saying why: $message"
    fi
    [ "$(cd "$out" && find . -printf '%p %y %s %T@\n' | sort)" = "$before" ] ||
        fail "$name: its contents changed"
done

touch "$work/not-a-folder"
message=$("$root/scripts/release.sh" "$@" "$work/not-a-folder" 2>&1) &&
    fail "a file as the output folder: released into it"
grep -q "is not a folder" <<<"$message" || fail "a file as the output folder: $message"
message=$("$root/scripts/release.sh" --cert "$work/not-a-folder" "$work/new" 2>&1) &&
    fail "--cert without --key: released"
grep -q "signing needs both --cert and --key" <<<"$message" || fail "--cert alone: $message"
[ ! -e "$work/new" ] || fail "--cert alone: made the output folder"

# An earlier release is replaced, a stale artefact of it included.
out=$work/earlier
mkdir "$out"
cp "$first"/* "$out"/
touch "$out/tessel_0.0.1_amd64.deb"
if ! message=$("$root/scripts/release.sh" "$@" "$out" 2>&1); then
    fail "an earlier release: refused: $message"
else
    [ "$(names "$out")" = "$(names "$first")" ] || fail "an earlier release: left [$(names "$out")]"
fi
[ "$failures" -eq 0 ] && echo "release.sh refused $((${#cases[@]} / 2 + 2)) foreign folders, replaced an earlier release"
exit $((failures > 0))
