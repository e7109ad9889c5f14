#!/bin/sh
# Times `tessel-emu -c 20` (start-up, discovery of every controller, choosing the 21st) on a lab
# of 32 controllers, side by side with /bin/true, with hyperfine.
#
#   scripts/measure-emu.sh build/linux/bin/tessel-emu [OTHER_TESSEL_EMU...]
#
# The lab is the default lab's three controllers copied round-robin to ioc0..ioc31, each on its
# own PCI bus. Choosing an adapter changes nothing in the lab, so every program shares it.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 TESSEL_EMU [OTHER_TESSEL_EMU...]" >&2
    exit 2
fi
command -v hyperfine >/dev/null || {
    echo "$0: hyperfine is needed" >&2
    exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Any run that reaches a controller creates the default lab.
TESSEL_LAB="$work/seed" "$1" -c 1 </dev/null >/dev/null

lab="$work/lab"
mkdir "$lab"
cp "$work/seed/machine.conf" "$lab/"
n=0
while [ $n -lt 32 ]; do
    case $((n % 3)) in
        0) from=ioc0 ;;
        1) from=ioc2 ;;
        *) from=ioc5 ;;
    esac
    cp -R "$work/seed/$from" "$lab/ioc$n"
    sed -i "s/^pci_bus = .*/pci_bus = $((n + 1))/" "$lab/ioc$n/controller.conf"
    n=$((n + 1))
done

export TESSEL_LAB="$lab"
set -- /bin/true "$@"
first=true
for program in "$@"; do
    if $first; then
        set --
        first=false
    fi
    case $program in
        /bin/true) set -- "$@" /bin/true ;;
        *) set -- "$@" "$(realpath "$program") -c 20" ;;
    esac
done
hyperfine -N --warmup 20 --min-runs 300 "$@"
