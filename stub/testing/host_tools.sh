#!/usr/bin/env bash
# Runs a test command beside a helper that runs shell scripts on this machine for it. The
# Authenticode tests need osslsigncode and openssl, which are programs of the machine under Wine;
# started from inside Wine (a fork of the Wine process), they leave Wine's server confused about
# the test's sockets, so they run here instead. The test drops NAME.sh into KIT_HOST_SPOOL (written
# under another name and renamed, so it is whole), the helper runs the scripts one by one and
# leaves the output in NAME.out and the exit status in NAME.status.
#   stub/testing/host_tools.sh COMMAND [ARGS...]
set -uo pipefail
# Listing the tests needs no helper.
for argument in "$@"; do [ "$argument" = --gtest_list_tests ] && exec "$@"; done
spool=$(mktemp -d "${TMPDIR:-/tmp}/kit-host-XXXXXX")
(
    while :; do
        for script in "$spool"/*.sh; do
            [ -e "$script" ] || continue
            name=${script%.sh}
            mv "$script" "$name.run"
            (cd "$spool" && PATH=/usr/bin:/bin sh "$name.run") >"$name.out" 2>&1
            echo $? >"$name.exit"
            mv "$name.exit" "$name.status"
        done
        sleep 0.05
    done
) &
helper=$!
cleanup() {
    kill "$helper" 2>/dev/null
    wait "$helper" 2>/dev/null
    rm -rf "$spool"
}
trap cleanup EXIT
export KIT_HOST_SPOOL=$spool
"$@"
