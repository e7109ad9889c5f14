#!/usr/bin/env bash
# The collection's tests, offline: the sanity tests that need no virtual environment, ansible-lint
# at its production profile, each module's documentation and the playbook's syntax, the reader,
# plan and gate tests on tessel-emu's output, and the rollouts over fleets of emulated hosts.
#   integrations/ansible/tests/run.sh [BUILD_DIR]
# (default build/linux; needs its tessel-emu, tessel-capture-emu and tessel-image)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
collection="$(dirname "$here")"
build="$(cd "${1:-$collection/../../build/linux}" && pwd)"
export TESSEL_BIN="$build/bin"
for program in tessel-emu tessel-capture-emu tessel-image; do
    if [ ! -x "$TESSEL_BIN/$program" ]; then
        echo "run.sh: $TESSEL_BIN lacks $program" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Debian's ansible-core runs on Debian's python3, whatever else is first on PATH.
export PATH="/usr/bin:/bin:$PATH" HOME="$work/home"
export ANSIBLE_COLLECTIONS_PATH="$work/collections" ANSIBLE_LOCAL_TEMP="$work/tmp"
export ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PIPELINING=1 ANSIBLE_FORKS=4 ANSIBLE_NOCOLOR=1
export PYTHONDONTWRITEBYTECODE=1
mkdir -p "$HOME" "$work/collections/ansible_collections/tesselkit"

# ansible-test wants the collection itself under ansible_collections/, not a link to it.
cp -r "$collection" "$work/collections/ansible_collections/tesselkit/hba"
python="$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
echo "=== ansible-test sanity (the tests that need no download)"
(cd "$work/collections/ansible_collections/tesselkit/hba" && ansible-test sanity --python "$python" \
    --skip-test ansible-doc --skip-test import --skip-test pep8 --skip-test pylint \
    --skip-test validate-modules --skip-test yamllint --skip-test runtime-metadata --skip-test pslint)

echo "=== ansible-lint, production profile"
(cd "$work/collections/ansible_collections/tesselkit/hba" &&
    NO_COLOR=1 ansible-lint --offline --profile production --nocolor)

echo "=== documentation and syntax"
for module in hba_facts:tessel:env \
    hba_flash:images:kind:controllers:tessel:image_tool:env:install_absent:backup_dir:rollback:rehearse:capture_tool:emulator \
    hba_gate:flashed:rollback:image_tool:tessel:env; do
    name="${module%%:*}"
    doc="$(ansible-doc "tesselkit.hba.$name")"
    grep -q "^> TESSELKIT.HBA.${name^^} " <<<"$doc"
    grep -q "^RETURN VALUES:" <<<"$doc"
    for option in $(tr : ' ' <<<"${module#*:}"); do grep -Eq "^[-=] $option\$" <<<"$doc" || {
        echo "ansible-doc tesselkit.hba.$name shows no option $option" >&2
        exit 1
    }; done
done
ansible-playbook --syntax-check -i localhost, tesselkit.hba.rolling_update

echo "=== unit tests"
(cd "$here/unit" && python3 -m unittest -v 2>&1)

echo "=== the modules on an emulated host, rollouts over 20, a rehearsed one over 8"
(cd "$here/fleet" && python3 -m unittest -v test_modules test_rollout test_rehearsal 2>&1)
