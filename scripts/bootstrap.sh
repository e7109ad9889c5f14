#!/usr/bin/env bash
# Installs the Debian packages a set of work needs, and only what is missing:
#   scripts/bootstrap.sh [main|all]
# "main" is what scripts/run-main.sh needs (the linux preset's configure and the flash utility's
# programs); "all", the default, is everything the builds, the tests, the release and its checks
# use.
set -euo pipefail
wanted=${1:-all}

# Each package with the smallest set that needs it; "all" holds every line.
table='
build-essential     main
cmake               main
ninja-build         main
googletest          main
python3             main
openssl             main
libssl-dev          main
zlib1g-dev          main
g++-multilib        all
clang               all
libclang-rt-14-dev  all
clang-format        all
libgtest-dev        all
libgmock-dev        all
ncurses-bin         all
ipxe-qemu           all
qemu-system-x86     all
busybox-static      all
g++-mingw-w64-x86-64 all
libz-mingw-w64-dev  all
wine64              all
xvfb                all
ansible-core        all
ansible-lint        all
python3-jsonschema  all
prometheus          all
shellcheck          all
lintian             all
python3-pefile      all
man-db              all
groff-base          all
dpkg-dev            all
devscripts          all
osslsigncode        all
'

case $wanted in
main) mapfile -t packages < <(awk '$2 == "main" { print $1 }' <<<"$table") ;;
all) mapfile -t packages < <(awk 'NF { print $1 }' <<<"$table") ;;
*)
    echo "bootstrap.sh: no set \"$wanted\" (main or all)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "bootstrap: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
