#!/usr/bin/env bash
# Times a 20-host rollout: the rolling playbook against a plain shell loop that runs the same
# tessel and tessel-image commands one host after the other. Two identical fleets of emulated
# hosts are made, one for each; both must end with the same firmware everywhere.
#   integrations/ansible/tests/measure-rollout.sh [BUILD_DIR] [HOSTS] [BATCH]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
collection="$(dirname "$here")"
build="$(cd "${1:-$collection/../../build/linux}" && pwd)"
hosts="${2:-20}"
batch="${3:-4}"
export TESSEL_BIN="$build/bin"
emu="$TESSEL_BIN/tessel-emu"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PATH="/usr/bin:/bin:$PATH" HOME="$work/home"
export ANSIBLE_COLLECTIONS_PATH="$work/collections" ANSIBLE_LOCAL_TEMP="$work/tmp"
export ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PIPELINING=1 ANSIBLE_FORKS="$batch" ANSIBLE_NOCOLOR=1
mkdir -p "$HOME" "$work/collections/ansible_collections/tesselkit"
ln -s "$collection" "$work/collections/ansible_collections/tesselkit/hba"

python3 "$here/fleet/fleet.py" "$work/playbook" "$hosts"
python3 "$here/fleet/fleet.py" "$work/loop" "$hosts"

now() { date +%s.%N; }

start="$(now)"
ansible-playbook -i "$work/playbook/inventory.yml" tesselkit.hba.rolling_update \
    -e rollout_batch="$batch" >"$work/playbook.out" 2>&1 || { cat "$work/playbook.out"; exit 1; }
playbook="$(now)"

# The runs the playbook makes on a host, in its order: the controllers (play 1), the images, the
# controllers again (the flash module's plan), the flashes, and on a host that flashed the
# controllers twice more (the module's check and the playbook's).
list_controllers() {
    "$emu" -s -listall >"$work/listing"
    awk '/^[0-9]+ +T4/ { print $1 }' "$work/listing" | while read -r number; do
        "$emu" -s -o -c "$(printf %x "$number")" -list -listsasadd >/dev/null || true
    done
}
for lab in "$work"/loop/labs/*; do
    export TESSEL_LAB="$lab"
    list_controllers
    for image in "$work"/loop/bundle/*.bin; do "$TESSEL_BIN/tessel-image" info "$image" >/dev/null; done
    list_controllers
    flashed=0
    # Rows: number, chip, firmware version.
    while read -r number chip firmware; do
        case "$chip" in
            "T420E(B1)") image="$work/loop/bundle/T420E.bin" ;;
            "T420(B0)") image="$work/loop/bundle/T420.bin" ;;
            T470*) image="$work/loop/bundle/T470.bin" ;;
            *) continue ;;
        esac
        if [[ "$firmware" < "01.33.00.00" ]]; then
            "$emu" -s -c "$(printf %x "$number")" -f "$image" >/dev/null
            flashed=1
        fi
    done < <(awk '/^[0-9]+ +T4/ { print $1, $2, $3 }' "$work/listing")
    if [ "$flashed" = 1 ]; then
        list_controllers
        list_controllers
    fi
done
loop="$(now)"

same="$(cd "$work" && for f in playbook/labs/*/ioc*/regions/firmware.bin; do
    cmp -s "$f" "loop/${f#playbook/}" || echo "$f"; done)"
if [ -n "$same" ]; then
    echo "measure-rollout.sh: the two fleets differ: $same" >&2
    exit 1
fi
awk -v h="$hosts" -v b="$batch" -v s="$start" -v p="$playbook" -v l="$loop" 'BEGIN {
    printf "%d hosts, both fleets at the same firmware afterwards\n", h
    printf "  playbook (batches of %d): %6.1f s\n", b, p - s
    printf "  shell loop:              %6.1f s\n", l - p
}'
