#!/usr/bin/env bash
# The release, checked: makes every artefact into dist/, runs lintian on each .deb (no error, no
# warning that its package's overrides do not explain), installs each into a throwaway root and
# runs it, and makes the release again elsewhere to compare byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/release.sh dist
for deb in dist/*.deb; do
    echo "lintian $deb"
    lintian --fail-on error,warning --tag-display-limit 0 "$deb"
done
packaging/checks/install_test.sh dist/*.deb
packaging/checks/reproduce.sh dist
