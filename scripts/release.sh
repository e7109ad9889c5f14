#!/usr/bin/env bash
# Makes every release artefact into dist/ (or the folder given):
#   tessel_<version>_amd64.deb, tessel_<version>_i386.deb   tessel, tessel-emu, tessel-image
#   wyvern-pack_<version>_amd64.deb                         the package builder
#   kit-windows-<YYYYMMDD>.zip                              Stepwright.exe, WyvernStub.exe,
#                                                           wyvern-pack.exe, README.txt, SHA256SUMS
#   SHA256SUMS                                              over all of the above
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
# Reproducible: SOURCE_DATE_EPOCH is the commit's time (or as given, for a tree without git), so
# every file's time, the archives' order and owners, and the compilers' output (no build path:
# see -ffile-prefix-map in CMakeLists.txt) are the same for two builds of one commit. Binaries are
# stripped as Debian strips them. packaging/checks/reproduce.sh builds a release again in another
# folder and compares every artefact byte for byte.
#
#   scripts/release.sh [OUTPUT-FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/dist}")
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

fail() {
    echo "release.sh: $*" >&2
    exit 1
}

build() {
    local preset=$1
    shift
    [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
    cmake --build "build/$preset" -j2 --target "$@"
}

version_of() {  # PRESET PROGRAM
    awk -v name="$2" '$1 == name { print $2 }' "build/$1/versions.txt"
}

build linux "${tessel_programs[@]}" "${wyvern_pack_programs[@]}"
build linux-i386 "${tessel_programs[@]}"
build windows "${windows_programs[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debian"
# dpkg-shlibdeps wants a source package's control file and the trees under debian/.
printf 'Source: kit\n\nPackage: kit\nArchitecture: any\n' >"$work/debian/control"
rm -rf "$out"
mkdir -p "$out"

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
    local installed wanted program
    installed=$(ls "$tree/usr/$bin" | sort)
    wanted=$(printf '%s\n' "$@" | sort)
    [ "$installed" = "$wanted" ] ||
        fail "$package installs [$(echo $installed)] into /usr/$bin, the list is [$(echo $wanted)]"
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
    (cd "$tree" && find usr -type f | sort | xargs md5sum) >"$tree/DEBIAN/md5sums"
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

# The Windows archive: the programs, a README naming their versions, and their checksums.
name=kit-windows-$(date -d "@$SOURCE_DATE_EPOCH" +%Y%m%d)
stage=$work/$name
mkdir -p "$stage"
versions=""
for program in "${windows_programs[@]}"; do
    cp "build/windows/bin/$program.exe" "$stage/"
    # The stub is linked stripped and its PE header placed after the link: leave it whole.
    [ "$program" = WyvernStub ] || x86_64-w64-mingw32-strip "$stage/$program.exe"
    versions+=$(printf '%-18s%s' "$program.exe" "$(version_of windows "$program")")$'\n'
done
awk -v versions="$versions" '$0 == "@VERSIONS@" { printf "%s", versions; next } { print }' \
    packaging/windows/README.txt | sed 's/$/\r/' >"$stage/README.txt"
(cd "$stage" && sha256sum -- *.exe README.txt >SHA256SUMS)
"$python" packaging/zip_tree.py "$stage" "$out/$name.zip"

(cd "$out" && sha256sum -- *.deb *.zip >SHA256SUMS)
ls -l "$out"
