#!/usr/bin/env bash
# Makes a throwaway code-signing identity for the release checks, as a publisher's would be: a root
# CA, an intermediate CA and an RSA code-signing certificate, valid for a day.
#   packaging/checks/throwaway_signer.sh FOLDER
# FOLDER gets root.crt (what a verifier trusts), signer-chain.pem (the signer's certificate, then
# the intermediate: what scripts/release.sh --cert takes), signer.key (encrypted with the
# passphrase in signer.pass) and signer.pass.
set -euo pipefail
dir=${1:?folder}
mkdir -p "$dir"
cd "$dir"
umask 077
quiet() { "$@" 2>/dev/null >/dev/null || { echo "throwaway_signer.sh: $1 $2 failed" >&2; exit 1; }; }

ca_extensions='basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash'
signer_extensions='basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid'

openssl rand -hex 16 >signer.pass
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Kit release check root" \
    -keyout root.key -out root.crt -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=Kit release check intermediate" \
    -keyout intermediate.key -out intermediate.csr
quiet openssl x509 -req -days 1 -in intermediate.csr -CA root.crt -CAkey root.key \
    -CAcreateserial -extfile <(printf '%s\nauthorityKeyIdentifier=keyid\n' "$ca_extensions") \
    -out intermediate.crt
quiet openssl req -newkey rsa:2048 -subj "/O=Kit release check/CN=Kit release check publisher" \
    -passout file:signer.pass -keyout signer.key -out signer.csr
quiet openssl x509 -req -days 1 -in signer.csr -CA intermediate.crt -CAkey intermediate.key \
    -CAcreateserial -extfile <(printf '%s\n' "$signer_extensions") -out signer.crt
cat signer.crt intermediate.crt >signer-chain.pem
rm -f root.key intermediate.key ./*.csr ./*.srl
