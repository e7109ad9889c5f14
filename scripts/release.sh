#!/usr/bin/env bash
# Makes every release artefact into dist/ (or the folder given):
#   tessel_<version>_amd64.deb, tessel_<version>_i386.deb   tessel, tessel-emu, tessel-capture,
#                                                           tessel-image
#   wyvern-pack_<version>_amd64.deb                         the package builder
#   kit-windows-<YYYYMMDD>.zip                              Stepwright.exe, WyvernStub.exe,
#                                                           wyvern-pack.exe, README.txt, SHA256SUMS
#   SHA256SUMS                                              over all of the above
#
# The output folder must be new, empty or hold nothing but an earlier release's artefacts, which
# are replaced; anything else in it stops the release before it writes a byte.
#
# The programs come from the preset build folders (build/linux, build/linux-i386, build/windows);
# only the shipped targets are built when missing. Each .deb is laid out by CMake's install rules
# (one component per package: `install(... COMPONENT tessel)` beside each program) and put
# together with dpkg-deb, with no debian/ source tree: control, changelog and lintian overrides
# live in packaging/<package>/ (lintian-overrides only where lintian warns, each with its reason),
# the copyright in packaging/copyright. A package's version is its
# program's, read by the build from the header the program prints it from
# (build/<preset>/versions.txt); the top entry of its changelog must name the same version.
#
# With --cert and --key the Windows programs get an Authenticode signature (osslsigncode, SHA-256):
# CERT is the publisher's code-signing certificate in PEM, followed by any intermediate
# certificates, KEY its private key in PEM (or DER), PASS-FILE the key's passphrase if it has one.
# Without them the programs stay unsigned, and the archive's README.txt and this script say so.
#
# Reproducible: SOURCE_DATE_EPOCH is the commit's time (or as given, for a tree without git), so
# every file's time, the archives' order and owners, and the compilers' output (no build path:
# see -ffile-prefix-map in CMakeLists.txt) are the same for two builds of one commit. Binaries are
# stripped as Debian strips them. The signatures' signing time is SOURCE_DATE_EPOCH too, and no
# timestamp server is asked, so an RSA key signs the same bytes the same way every time (an ECDSA
# signature differs at each signing). packaging/checks/reproduce.sh builds a release again in
# another folder and compares every artefact byte for byte.
#
#   scripts/release.sh [--cert CERT --key KEY [--key-pass PASS-FILE]] [OUTPUT-FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
    echo "release.sh: $*" >&2
    exit 1
}
usage() {
    echo "usage: scripts/release.sh [--cert CERT --key KEY [--key-pass PASS-FILE]] [OUTPUT-FOLDER]" >&2
    exit 2
}

cert="" key="" key_pass="" out=""
while [ $# -gt 0 ]; do
    case $1 in
    --cert | --key | --key-pass)
        [ $# -ge 2 ] || usage
        if [ ! -f "$2" ] || [ ! -r "$2" ]; then fail "cannot read $2 (given to $1)"; fi
        case $1 in
        --cert) cert=$(realpath "$2") ;;
        --key) key=$(realpath "$2") ;;
        --key-pass) key_pass=$(realpath "$2") ;;
        esac
        shift 2
        ;;
    -*) usage ;;
    *)
        [ -z "$out" ] || usage
        out=$1
        shift
        ;;
    esac
done
if [ -n "$cert$key$key_pass" ] && { [ -z "$cert" ] || [ -z "$key" ]; }; then
    fail "signing needs both --cert and --key"
fi
out=$(realpath -m "${out:-$root/dist}")

# What this script writes into the output folder, and so the only files it ever removes there.
artefacts=(
    'tessel_*_amd64.deb'
    'tessel_*_i386.deb'
    'wyvern-pack_*_amd64.deb'
    'kit-windows-*.zip'
    SHA256SUMS
)

# The output folder is this script's only when it is new or holds nothing but artefacts of an
# earlier release: "scripts/release.sh ." in the checkout must not empty the checkout.
check_output_folder() {
    [ -e "$out" ] || return 0
    [ -d "$out" ] || fail "$out is not a folder"
    local strangers=() entry name pattern
    while IFS= read -r -d '' entry; do
        name=${entry##*/}
        if [ -f "$entry" ] && [ ! -L "$entry" ]; then
            for pattern in "${artefacts[@]}"; do
                # shellcheck disable=SC2053 # the patterns are globs
                [[ $name == $pattern ]] && continue 2
            done
        fi
        strangers+=("$name")
    done < <(find "$out" -mindepth 1 -maxdepth 1 -print0 | sort -z)
    [ ${#strangers[@]} -eq 0 ] && return
    local shown="${strangers[*]:0:5}"
    [ ${#strangers[@]} -le 5 ] || shown+=" and $((${#strangers[@]} - 5)) more"
    fail "$out holds files that are not a release's ($shown); name a new or empty folder"
}
check_output_folder
cd "$root"
scripts/bootstrap.sh

# The shipped programs, one name a line: what is built, and what each package must hold (each
# with its manual page). A new program is one line here and its install() rule.
tessel_programs=(
    tessel
    tessel-emu
    tessel-capture
    tessel-image
)
wyvern_pack_programs=(
    wyvern-pack
)
windows_programs=(
    Stepwright
    WyvernStub
    wyvern-pack
)

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export TZ=UTC LC_ALL=C.UTF-8
umask 022
python=/usr/bin/python3

version_of() {  # PRESET PROGRAM
    awk -v name="$2" '$1 == name { print $2 }' "build/$1/versions.txt"
}

scripts/build.sh linux "${tessel_programs[@]}" "${wyvern_pack_programs[@]}"
scripts/build.sh linux-i386 "${tessel_programs[@]}"
scripts/build.sh windows "${windows_programs[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debian"
# dpkg-shlibdeps wants a source package's control file and the trees under debian/.
printf 'Source: kit\n\nPackage: kit\nArchitecture: any\n' >"$work/debian/control"
# Checked again now that the builds are done: only an earlier release's own files are removed.
check_output_folder
mkdir -p "$out"
for pattern in "${artefacts[@]}"; do
    find "$out" -mindepth 1 -maxdepth 1 -type f -name "$pattern" -delete
done

# The binaries' dependencies. A 32-bit build on a 64-bit host links the host's multilib copies
# (lib32stdc++6, libc6-i386), built from the same sources as the i386 packages a 32-bit machine
# installs: their names are mapped, their versions kept.
shlib_depends() {  # ARCH BINARY...
    local arch=$1
    shift
    (cd "$work" && dpkg-shlibdeps -O "$@") | sed -n 's/^shlibs:Depends=//p' |
        if [ "$arch" = i386 ] && [ "$(dpkg --print-architecture)" != i386 ]; then
            sed -e 's/\blib32/lib/g' -e 's/\blibc6-i386\b/libc6/g'
        else
            cat
        fi
}

make_deb() {  # PACKAGE PRESET ARCH BIN-FOLDER PROGRAM...
    local package=$1 preset=$2 arch=$3 bin=$4
    shift 4
    local tree=$work/debian/${package}_$arch version logged
    version=$(version_of "$preset" "$1")
    [ -n "$version" ] || fail "build/$preset/versions.txt names no version of $1"
    logged=$(dpkg-parsechangelog -l "packaging/$package/changelog" -S Version)
    [ "$logged" = "$version" ] ||
        fail "packaging/$package/changelog starts at $logged, the program is at $version"

    DESTDIR=$tree cmake --install "build/$preset" --component "$package" --prefix /usr >/dev/null
    local installed=() wanted=() program
    mapfile -d '' installed < <(find "$tree/usr/$bin" -mindepth 1 -maxdepth 1 -printf '%f\0' | sort -z)
    mapfile -d '' wanted < <(printf '%s\0' "$@" | sort -z)
    [ "${installed[*]@Q}" = "${wanted[*]@Q}" ] ||
        fail "$package installs [${installed[*]}] into /usr/$bin, the list is [${wanted[*]}]"
    for program in "$@"; do
        strip --remove-section=.comment --remove-section=.note "$tree/usr/$bin/$program"
        compgen -G "$tree/usr/share/man/man[1-8]/$program.[1-8]" >/dev/null ||
            fail "$program has no manual page"
    done
    find "$tree/usr/share/man" -type f -exec gzip -9n {} +

    local doc=$tree/usr/share/doc/$package
    install -d "$doc" "$tree/DEBIAN"
    install -m 644 packaging/copyright "$doc/copyright"
    gzip -9n <"packaging/$package/changelog" >"$doc/changelog.gz"
    local overrides=packaging/$package/lintian-overrides
    if [ -f "$overrides" ]; then
        install -d "$tree/usr/share/lintian/overrides"
        install -m 644 "$overrides" "$tree/usr/share/lintian/overrides/$package"
    fi

    local depends size
    depends=$(shlib_depends "$arch" "${@/#/$tree/usr/$bin/}")
    size=$(du -sk --apparent-size "$tree/usr" | cut -f1)
    sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
        -e "s/@DEPENDS@/$depends/" "packaging/$package/control" >"$tree/DEBIAN/control"
    (cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
    chmod 644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
    find "$tree" -type d -exec chmod 755 {} +
    find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    dpkg-deb --root-owner-group -Zxz --build "$tree" "$out/${package}_${version}_$arch.deb" \
        >/dev/null
}

make_deb tessel linux amd64 sbin "${tessel_programs[@]}"
make_deb tessel linux-i386 i386 sbin "${tessel_programs[@]}"
make_deb wyvern-pack linux amd64 bin "${wyvern_pack_programs[@]}"
[ "$(version_of linux tessel)" = "$(version_of linux-i386 tessel)" ] ||
    fail "build/linux and build/linux-i386 hold different versions of tessel"

# The Windows archive: the programs (signed when a certificate is given), a README naming their
# versions and whether and by whom they are signed, and their checksums.
signer=""
if [ -n "$cert" ]; then
    signer=$(openssl x509 -in "$cert" -noout -subject -nameopt RFC2253,-esc_msb) ||
        fail "$cert holds no certificate"
    signer=${signer#subject=}
    sign_options=(-certs "$cert" -key "$key" -h sha256 -time "$SOURCE_DATE_EPOCH")
    [ -z "$key_pass" ] || sign_options+=(-readpass "$key_pass")
else
    echo "release.sh: no --cert and --key given: the Windows programs are not signed" >&2
fi

authenticode_sign() {  # FILE
    local log
    log=$(osslsigncode sign "${sign_options[@]}" -in "$1" -out "$1.signed" 2>&1) ||
        fail "osslsigncode could not sign $(basename "$1"): $log"
    mv "$1.signed" "$1"
}

name=kit-windows-$(date -d "@$SOURCE_DATE_EPOCH" +%Y%m%d)
stage=$work/$name
mkdir -p "$stage"
versions=""
for program in "${windows_programs[@]}"; do
    cp "build/windows/bin/$program.exe" "$stage/"
    # The stub is linked stripped and its PE header placed after the link: leave it whole.
    [ "$program" = WyvernStub ] || x86_64-w64-mingw32-strip "$stage/$program.exe"
    [ -z "$signer" ] || authenticode_sign "$stage/$program.exe"
    versions+=$(printf '%-18s%s' "$program.exe" "$(version_of windows "$program")")$'\n'
done
# Lines marked @SIGNED@ or @UNSIGNED@ are kept, unmarked, for a signed or an unsigned release.
SIGNER=$signer awk -v versions="$versions" '
    $0 == "@VERSIONS@" { printf "%s", versions; next }
    sub(/^@SIGNED@/, "") {
        if (ENVIRON["SIGNER"] == "") next
        at = index($0, "@SIGNER@")
        if (at) $0 = substr($0, 1, at - 1) ENVIRON["SIGNER"] substr($0, at + 8)
    }
    sub(/^@UNSIGNED@/, "") && ENVIRON["SIGNER"] != "" { next }
    { print }' packaging/windows/README.txt | sed 's/$/\r/' >"$stage/README.txt"
(cd "$stage" && sha256sum -- *.exe README.txt >SHA256SUMS)
"$python" packaging/zip_tree.py "$stage" "$out/$name.zip"

(cd "$out" && sha256sum -- *.deb *.zip >SHA256SUMS)
ls -l "$out"
