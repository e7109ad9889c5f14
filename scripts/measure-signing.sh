#!/usr/bin/env bash
# Measures signature checking by hand (CI never runs this).
# 1. Verification of a 200 MiB package under Wine, against sha256sum of the same file in the same
#    run: a web stub that pins the publisher's key extracts the package lying beside it, and the
#    same stub without a pin does the same; the difference is the stub's verification (the whole
#    file hashed through CNG in 1 MiB reads, the signature fetched and checked). The same check
#    through wyvern-pack.exe check-signature (same code, no extraction) is timed too.
# 2. A signed update cycle against an unsigned one: the agent program test times both from the
#    agent's start until the installer engine ran.
#   scripts/measure-signing.sh [RUNS]    RUNS timed rounds (default 3); medians are printed
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
runs=${1:-3}
scripts/build.sh linux wyvern-pack >/dev/null
scripts/build.sh windows WyvernStub wyvern-pack wyvern_fake_engine wyvern_stub_program_tests \
    >/dev/null
lbin=$repo/build/linux/bin
wbin=$repo/build/windows/bin
export KIT_WINE_TEMPLATE=$repo/build/windows/wine-template

work=$(mktemp -d /tmp/measure-signing-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$repo/scripts/measure-helpers.sh"

say "making a 200 MiB package and two web stubs..."
head -c $((200 << 20)) /dev/urandom >data.bin
"$lbin/wyvern-pack" keygen publisher.pem publisher.pub >/dev/null
printf '[package]\nstub = %s\n[language English]\ns0 = Measurement\n[web]\ntoken = measure\n' \
    "$wbin/WyvernStub.exe" >package.ini
printf '[entry]\nname = Engine.exe*\nsource = %s\n' "$wbin/wyvern_fake_engine.exe" >>package.ini
printf '[entry]\nname = data.bin\nsource = data.bin\nmethod = stored\n' >>package.ini
"$lbin/wyvern-pack" build package.ini package.exe >/dev/null
"$lbin/wyvern-pack" sign publisher.pem package.exe >/dev/null
rm data.bin
for stub in plain pinned; do
    {
        printf '[package]\nstub = %s\nweb-install = 1\n[language English]\ns0 = Measurement\n' \
            "$wbin/WyvernStub.exe"
        printf '[web]\nurl = http://127.0.0.1:9/unused\nfile = package.exe\ntoken = measure\n'
        [ $stub = pinned ] && printf 'publisher-key = publisher.pub\n'
    } >$stub.ini
    "$lbin/wyvern-pack" build $stub.ini $stub.exe >/dev/null
done

for round in $(seq "$runs"); do
    say "round $round..."
    start=$(now_ms)
    sha256sum package.exe >/dev/null
    echo $(($(now_ms) - start)) >>sha256sum.ms
    for stub in plain pinned; do
        start=$(now_ms)
        KIT_XVFB=1 "$repo/scripts/wine-run.sh" "$work/$stub.exe" /hide >/dev/null 2>&1 || true
        echo $(($(now_ms) - start)) >>$stub.ms
    done
    start=$(now_ms)
    "$repo/scripts/wine-run.sh" "$wbin/wyvern-pack.exe" check-signature \
        "$(winpath "$work/publisher.pub")" "$(winpath "$work/package.exe")" >/dev/null
    echo $(($(now_ms) - start)) >>check.ms
    start=$(now_ms)
    "$repo/scripts/wine-run.sh" "$wbin/wyvern-pack.exe" check-signature \
        "$(winpath "$work/publisher.pub")" "$(winpath "$work/publisher.pub")" >/dev/null 2>&1 || true
    echo $(($(now_ms) - start)) >>wine-start.ms
done

sha=$(median <sha256sum.ms)
plain=$(median <plain.ms)
pinned=$(median <pinned.ms)
check=$(median <check.ms)
start=$(median <wine-start.ms)
echo "200 MiB package, medians of $runs rounds (ms):"
echo "  sha256sum                                 $sha"
echo "  web stub under Wine, unpinned             $plain"
echo "  web stub under Wine, pinned               $pinned"
echo "  stub's verification (pinned - unpinned)   $((pinned - plain))"
echo "  wyvern-pack.exe check-signature           $check (Wine start-up alone: $start)"
awk -v v=$((pinned - plain)) -v s="$sha" 'BEGIN {printf "  ratio, stub verification / sha256sum:   %.2f\n", v / s}'
awk -v v=$((check - start)) -v s="$sha" \
    'BEGIN {printf "  ratio, check-signature less start-up / sha256sum: %.2f\n", v / s}'

say "timing a signed and an unsigned update cycle (agent program test)..."
cd "$repo"
ctest --preset windows -R 'StubSignedTest.APinnedAgent' -V 2>&1 |
    sed -n 's/.*\(update cycle until the engine ran, .*\)/  \1/p'
