#!/usr/bin/env bash
# Times a 20-host rollout through the playbook against the very same tessel and tessel-image runs
# replayed by a plain shell loop, one host after the other; then what the backups and gates add
# per flashed host, and what a rehearsal costs per host. Identical fleets of emulated hosts are
# made for each run; the playbook's fleet and the loop's must end with the same firmware.
#   integrations/ansible/tests/measure-rollout.sh [BUILD_DIR] [HOSTS] [BATCH]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
collection="$(dirname "$here")"
build="$(cd "${1:-$collection/../../build/linux}" && pwd)"
hosts="${2:-20}"
batch="${3:-4}"
export TESSEL_BIN="$build/bin"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PATH="/usr/bin:/bin:$PATH" HOME="$work/home"
export ANSIBLE_COLLECTIONS_PATH="$work/collections" ANSIBLE_LOCAL_TEMP="$work/tmp"
export ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PIPELINING=1 ANSIBLE_FORKS="$batch" ANSIBLE_NOCOLOR=1
export PYTHONDONTWRITEBYTECODE=1
mkdir -p "$HOME" "$work/collections/ansible_collections/tesselkit"
ln -s "$collection" "$work/collections/ansible_collections/tesselkit/hba"

for fleet in playbook record loop flashes rehearsed replicas; do
    python3 "$here/fleet/fleet.py" "$work/$fleet" "$hosts"
done
now() { date +%s.%N; }
rollout() {  # FLEET [ARGS...]: the playbook on a fleet, its output in FLEET.out
    local fleet=$1
    shift
    ansible-playbook -i "$work/$fleet/inventory.yml" tesselkit.hba.rolling_update \
        -e rollout_batch="$batch" "$@" >"$work/$fleet.out" 2>&1 ||
        { cat "$work/$fleet.out"; exit 1; }
}

start="$(now)"
rollout playbook
playbook="$(now)"
# The same rollout once more, every module result printed, for the runs it made.
ANSIBLE_STDOUT_CALLBACK=minimal rollout record
ANSIBLE_STDOUT_CALLBACK=minimal rollout rehearsed -e rollout_rehearse=true
replay() {  # FLEET [MODE] > script
    python3 "$here/fleet/replay.py" "$work/$1.out" "$work/$1" "$work/$2" ${3:+"$3"}
}
replay record loop >"$work/loop.sh"
replay record flashes flashes >"$work/flashes.sh"
replay rehearsed replicas rehearsals >"$work/rehearsals.sh"

time_of() {  # SCRIPT: seconds
    local begin
    begin="$(now)"
    bash "$1"
    awk -v b="$begin" -v e="$(now)" 'BEGIN { printf "%.2f", e - b }'
}
loop="$(time_of "$work/loop.sh")"
flashes="$(time_of "$work/flashes.sh")"
rehearsals="$(time_of "$work/rehearsals.sh")"
start_rehearsed="$(now)"
rollout replicas -e rollout_rehearse=true
rehearsed="$(now)"
# What Ansible itself costs here: one module call per host that does nothing, in the same batches.
cat >"$work/ping.yml" <<'PLAYBOOK'
- name: One module call per host
  hosts: all
  gather_facts: false
  serial: "{{ batch }}"
  tasks:
    - name: Nothing but the call
      ansible.builtin.ping:
PLAYBOOK
start_ping="$(now)"
ansible-playbook -i "$work/playbook/inventory.yml" "$work/ping.yml" -e batch="$batch" >/dev/null
ping="$(now)"

differ="$(cd "$work" && for f in playbook/labs/*/ioc*/regions/firmware.bin; do
    for other in loop flashes replicas; do cmp -s "$f" "$other/${f#playbook/}" || echo "$other/${f#playbook/}"; done
done)"
if [ -n "$differ" ]; then
    echo "measure-rollout.sh: the fleets differ: $differ" >&2
    exit 1
fi
flashed="$(grep -c '"msg": "host[0-9]*: done now' "$work/playbook.out" || true)"
runs="$(grep -c ' >/dev/null' "$work/loop.sh")"
awk -v h="$hosts" -v b="$batch" -v f="$flashed" -v r="$runs" -v s="$start" -v p="$playbook" \
    -v l="$loop" -v fl="$flashes" -v re="$rehearsals" -v rs="$start_rehearsed" -v rd="$rehearsed" \
    -v ps="$start_ping" -v pe="$ping" 'BEGIN {
    printf "%d hosts (%d flashed), every fleet at the same firmware afterwards\n", h, f
    printf "  playbook (1 canary, batches of %d):      %7.1f s\n", b, p - s
    printf "  the same %d runs in a shell loop:       %7.1f s   playbook/loop %.1fx\n", r, l, (p - s) / l
    printf "  the loop without backups and gates:     %7.1f s   backup and gates %.2f s per flashed host\n", fl, (l - fl) / f
    printf "  playbook with the rehearsal:            %7.1f s   rehearsal %.2f s per host\n", rd - rs, ((rd - rs) - (p - s)) / h
    printf "  the rehearsals\x27 runs in a shell loop:    %7.1f s   %.2f s per host\n", re, re / h
    printf "  Ansible alone, one ping per host:       %7.1f s\n", pe - ps
}'
