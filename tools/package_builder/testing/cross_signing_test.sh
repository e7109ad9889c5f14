#!/usr/bin/env bash
# wyvern-pack.exe (the system's CNG, under Wine) and the openssl command line (libcrypto) check
# each other's keys and signatures, both ways.
#   cross_signing_test.sh WINE_RUN WYVERN_PACK_EXE
set -euo pipefail
run=${1:?wine-run.sh} pack=${2:?wyvern-pack.exe}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c 300000 /dev/urandom >"$dir/update.exe"

# Signed on Windows, checked by openssl.
"$run" "$pack" keygen "Z:$dir/kit.pem" "Z:$dir/kit.pub"
"$run" "$pack" sign "Z:$dir/kit.pem" "Z:$dir/update.exe"
openssl pkey -in "$dir/kit.pem" -noout -check
openssl dgst -sha256 -verify "$dir/kit.pub" -signature "$dir/update.exe.sig" "$dir/update.exe"

# keygen on Windows replaces neither half of a pair and leaves no half behind.
echo x >"$dir/existing.pub"
if "$run" "$pack" keygen "Z:$dir/new.pem" "Z:$dir/existing.pub"; then
    echo "keygen replaced an existing public key" >&2
    exit 1
fi
if [ "$(cat "$dir/existing.pub")" != x ] || [ -e "$dir/new.pem" ]; then
    echo "keygen changed an existing public key or left a private key alone" >&2
    exit 1
fi
if "$run" "$pack" keygen "Z:$dir/kit.pem" "Z:$dir/other.pub"; then
    echo "keygen replaced an existing private key" >&2
    exit 1
fi
[ ! -e "$dir/other.pub" ] || { echo "keygen left a public key alone" >&2; exit 1; }

# Signed by openssl, checked on Windows; a changed file is refused.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$dir/ossl.pem"
openssl pkey -in "$dir/ossl.pem" -pubout -out "$dir/ossl.pub"
openssl dgst -sha256 -sign "$dir/ossl.pem" -out "$dir/update.exe.sig" "$dir/update.exe"
"$run" "$pack" check-signature "Z:$dir/ossl.pub" "Z:$dir/update.exe"
printf x >>"$dir/update.exe"
if "$run" "$pack" check-signature "Z:$dir/ossl.pub" "Z:$dir/update.exe"; then
    echo "a changed file was accepted" >&2
    exit 1
fi
echo "cross signing: good both ways"
