#!/usr/bin/env bash
# Measures by hand (CI never runs this) the kit's own checks of an Authenticode-signed package,
# each against sha256sum of the same file in the same run: a 200 MiB package built by wyvern-pack
# and signed by osslsigncode with a throwaway certificate, read by `wyvern-pack verify` (natively,
# and as wyvern-pack.exe under Wine) and by the stub's checksum pass (wyvern_measure_checksum:
# the stub's trailer and checksum code, timed by itself). The stub sums no disk file above
# 50 MiB, so its pass is also timed on a signed package just under 50 MiB, the largest it sums.
#   scripts/measure-authenticode.sh [RUNS]    RUNS timed rounds (default 3); medians are printed
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
runs=${1:-3}
scripts/build.sh linux wyvern-pack wyvern_measure_checksum >/dev/null
scripts/build.sh windows WyvernStub wyvern-pack wyvern_fake_engine wyvern_measure_checksum \
    >/dev/null
lbin=$repo/build/linux/bin
wbin=$repo/build/windows/bin
export KIT_WINE_TEMPLATE=$repo/build/windows/wine-template

work=$(mktemp -d /tmp/measure-authenticode-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$repo/scripts/measure-helpers.sh"
wine_run() { "$repo/scripts/wine-run.sh" "$@"; }
# self_ms FILE COMMAND...: appends the time the checksum program reports of itself to FILE, Wine's
# start-up left out.
self_ms() {
    local out=$1
    shift
    "$@" | sed -n 's/^ChecksumTime: \([0-9]*\) MS.*/\1/p' >>"$out"
}
# time_ms FILE COMMAND...: appends the command's wall time to FILE.
time_ms() {
    local out=$1 start
    shift
    start=$(now_ms)
    "$@" >/dev/null
    echo $(($(now_ms) - start)) >>"$out"
}

say "making a throwaway code-signing certificate and two signed packages (200 MiB, 50 MiB)..."
openssl req -x509 -newkey rsa:2048 -nodes -keyout signer.key -out signer.pem -days 2 \
    -subj "/CN=Measurement Publisher" -addext extendedKeyUsage=codeSigning 2>/dev/null
# The smaller one ends a little below the 52,428,800 bytes up to which the stub sums a disk.
below_limit=$((52428800 - $(stat -c %s "$wbin/WyvernStub.exe") - \
    $(stat -c %s "$wbin/wyvern_fake_engine.exe") - 65536))
for size in 200 50; do
    bytes=$((size << 20))
    [ $size = 50 ] && bytes=$below_limit
    head -c $bytes /dev/urandom >data$size.bin
    printf '[package]\nstub = %s\n[entry]\nname = Engine.exe*\nsource = %s\n' \
        "$wbin/WyvernStub.exe" "$wbin/wyvern_fake_engine.exe" >package$size.ini
    printf '[entry]\nname = data.bin\nsource = data%s.bin\nmethod = stored\n' $size \
        >>package$size.ini
    "$lbin/wyvern-pack" build package$size.ini unsigned$size.exe >/dev/null
    osslsigncode sign -certs signer.pem -key signer.key -h sha256 -in unsigned$size.exe \
        -out package$size.exe >/dev/null
    osslsigncode verify -CAfile signer.pem -in package$size.exe | grep -q '^Succeeded'
    rm data$size.bin unsigned$size.exe
done
"$lbin/wyvern-pack" verify package200.exe | grep -E '^(TrailerEnd|Authenticode|Checksum)' >&2
"$lbin/wyvern_measure_checksum" package50.exe | grep -v 'computed=1234 ' >&2 || {
    say "the 50 MiB package is not summed: it is above the stub's limit"
    exit 1
}

for round in $(seq "$runs"); do
    say "round $round..."
    for size in 200 50; do
        time_ms sha256sum$size.ms sha256sum package$size.exe
        self_ms checksum$size.ms "$lbin/wyvern_measure_checksum" package$size.exe
        self_ms checksum-exe$size.ms wine_run "$wbin/wyvern_measure_checksum.exe" \
            "$(winpath "$work/package$size.exe")"
    done
    time_ms verify.ms "$lbin/wyvern-pack" verify package200.exe
    time_ms verify-exe.ms wine_run "$wbin/wyvern-pack.exe" verify \
        "$(winpath "$work/package200.exe")"
    time_ms wine-start.ms wine_run "$wbin/wyvern-pack.exe" --version
done

m() { median <"$1.ms"; }
echo "signed packages, medians of $runs rounds (ms), each against sha256sum of the same file;"
echo "the checksum pass as the program times itself, the rest as wall time:"
printf '  %-58s %6s\n' "200 MiB: sha256sum" "$(m sha256sum200)"
printf '  %-58s %6s\n' "200 MiB: wyvern-pack verify" "$(m verify)"
printf '  %-58s %6s\n' "200 MiB: wyvern-pack.exe verify under Wine, start-up in" "$(m verify-exe)"
printf '  %-58s %6s\n' "200 MiB: stub's checksum pass (not summed above 50 MiB)" "$(m checksum200)"
printf '  %-58s %6s\n' "200 MiB: the same under Wine" "$(m checksum-exe200)"
printf '  %-58s %6s\n' "50 MiB: sha256sum" "$(m sha256sum50)"
printf '  %-58s %6s\n' "50 MiB: stub's checksum pass" "$(m checksum50)"
printf '  %-58s %6s\n' "50 MiB: the same under Wine" "$(m checksum-exe50)"
printf '  %-58s %6s\n' "Wine start-up alone (wyvern-pack.exe --version)" "$(m wine-start)"
