#!/usr/bin/env bash
# Installs each .deb into a throwaway root with dpkg (never the host's /usr), runs what it
# installed, reads every manual page, loads the bash completion, then removes the package and
# checks that nothing of it is left.
#   packaging/checks/install_test.sh PACKAGE.deb...
set -uo pipefail
failures=0

fail() {
    echo "FAIL $deb: $*" >&2
    failures=$((failures + 1))
}

# The options tessel's completion must offer for "-fw".
expected_fw_options=$'-fwall\n-fwdown\n-fwombra'

check_programs() {  # ROOT PACKAGE VERSION
    local root=$1 package=$2 version=$3 home
    home=$(mktemp -d)
    case $package in
    tessel)
        # A fresh default lab, made on first use under this HOME.
        local listing
        if ! listing=$(env -u TESSEL_LAB -u XDG_STATE_HOME HOME="$home" \
            "$root/usr/sbin/tessel-emu" -listall 2>&1); then
            fail "tessel-emu -listall on a fresh lab failed: $listing"
        elif ! grep -Eq '^[0-9]+ +T[0-9]+' <<<"$listing"; then
            fail "tessel-emu -listall lists no controller: $listing"
        fi
        [ -d "$home/.local/state/tessel-emu/default-lab" ] ||
            fail "tessel-emu made no default lab"
        local offered
        offered=$(bash -c 'source "$1" && COMP_WORDS=(tessel -fw) && COMP_CWORD=1 && _tessel &&
                           printf "%s\n" "${COMPREPLY[@]}" | sort' _ \
            "$root/usr/share/bash-completion/completions/tessel")
        [ "$offered" = "$expected_fw_options" ] ||
            fail "completion of -fw offers [$(echo $offered)]"
        ;;
    wyvern-pack)
        local printed
        printed=$("$root/usr/bin/wyvern-pack" --version)
        [ "$printed" = "$version" ] || fail "wyvern-pack --version prints $printed, not $version"
        ;;
    esac
    rm -rf "$home"
}

tree_listing() { (cd "$root" && find . -print0 | sort -z); }

for deb in "$@"; do
    package=$(dpkg-deb -f "$deb" Package)
    version=$(dpkg-deb -f "$deb" Version)
    arch=$(dpkg-deb -f "$deb" Architecture)
    root=$(mktemp -d)
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    before=$(mktemp)
    tree_listing >"$before"
    # The root holds no libc: the host's serves the binaries. A 32-bit package goes in as it is,
    # whatever architectures the host's dpkg knows.
    dpkg=(dpkg --root="$root" --log=/dev/null --force-depends --force-architecture
          --force-not-root)

    if ! log=$("${dpkg[@]}" --install "$deb" 2>&1); then
        fail "dpkg --install failed: $log"
        rm -rf "$root" "$before"
        continue
    fi
    check_programs "$root" "$package" "$version"
    pages=0
    while IFS= read -r -d '' page; do
        pages=$((pages + 1))
        warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man -l $page: $warnings"
    done < <(find "$root/usr/share/man" -type f -name '*.gz' -print0)
    [ "$pages" -gt 0 ] || fail "no manual page installed"

    "${dpkg[@]}" --purge "$package" >/dev/null || fail "dpkg --purge failed"
    left=$(comm -z -13 "$before" <(tree_listing) | grep -z -v '^\./var/lib/dpkg/' | tr '\0' ' ')
    [ -z "$left" ] || fail "left behind after removal: $left"
    rm -rf "$root" "$before"
    echo "installed, ran and removed $package $version ($arch), $pages manual pages"
done
[ "$failures" -eq 0 ]
