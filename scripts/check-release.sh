#!/usr/bin/env bash
# The release, checked: makes every artefact into dist/ as a publisher without a certificate
# would, runs lintian on each .deb (pedantic: no tag at all that its package's overrides do not
# explain), hardening-check on every program they ship, installs each into a throwaway root and
# runs it; checks that the unsigned Windows archive says so, and that release.sh refuses every
# output folder that holds more than a release. Then it makes a release signed with a throwaway
# code-signing certificate, checks each signed program with osslsigncode against the throwaway
# root and runs them under Wine, and makes that release again elsewhere to compare byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
keys=$(mktemp -d /tmp/kit-release-keys.XXXXXX)
log=$keys/reproduce.log
reproduce=""
# A failed check also ends the second build, all of it (it runs in a process group of its own).
trap '[ -z "$reproduce" ] || kill -- -"$reproduce" 2>/dev/null; wait; rm -rf "$keys"' EXIT
packaging/checks/throwaway_signer.sh "$keys"
signing=(--cert "$keys/signer-chain.pem" --key "$keys/signer.key" --key-pass "$keys/signer.pass")

scripts/release.sh "${signing[@]}" "$keys/signed"
# The second build of the reproducibility check is most of this script's time and needs nothing
# the checks below make: it runs beside them, on the core their single-threaded tools leave idle.
setsid nice -n 19 packaging/checks/reproduce.sh "$keys/signed" "${signing[@]}" >"$log" 2>&1 &
reproduce=$!

scripts/release.sh dist
for artefact in dist/*.deb; do
    cmp "$artefact" "$keys/signed/$(basename "$artefact")"
done
for deb in dist/*.deb; do
    echo "lintian $deb"
    lintian --pedantic -I --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb"
done
packaging/checks/hardening.sh dist/*.deb
packaging/checks/install_test.sh dist/*.deb
packaging/checks/windows_archive.sh dist/kit-windows-*.zip unsigned
scripts/build.sh windows wyvern_fake_engine >/dev/null
packaging/checks/windows_archive.sh "$keys"/signed/kit-windows-*.zip signed "$keys/root.crt" \
    "$root/build/windows/bin/wyvern_fake_engine.exe"
packaging/checks/output_folder.sh dist

status=0
wait "$reproduce" || status=$?
reproduce=""
cat "$log"
exit $status
