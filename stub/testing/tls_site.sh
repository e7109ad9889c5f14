#!/usr/bin/env bash
# Runs a test command beside an update site on loopback HTTPS, served by OpenSSL's own test server
# from a directory the test fills with whole HTTP answers. Keys and certificates are made here, in
# a temporary directory, for this run only. Three servers share the directory:
#   KIT_TLS_TRUSTED     certificate for 127.0.0.1 from the test root (KIT_TLS_ROOT, DER)
#   KIT_TLS_UNTRUSTED   certificate for 127.0.0.1 from another root that nobody trusts
#   KIT_TLS_WRONG_NAME  certificate from the test root for another host name
# Each variable holds "https://127.0.0.1:<port>"; KIT_TLS_SITE is the directory.
#   stub/testing/tls_site.sh COMMAND [ARGS...]
set -uo pipefail
# Listing the tests needs no site.
for argument in "$@"; do [ "$argument" = --gtest_list_tests ] && exec "$@"; done
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-tls-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/openssl.cnf" <<'EOF'
[req]
distinguished_name = dn
[dn]
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF

# A P-256 key pair named $1 and a certificate for subject $2, self-signed when no issuer ($3)
# is given.
make_certificate() {
    local name=$1 subject=$2 issuer=${3:-}
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/$name.key" ||
        return 1
    if [ -z "$issuer" ]; then
        openssl req -x509 -new -key "$work/$name.key" -subj "$subject" -days 2 \
            -config "$work/openssl.cnf" -extensions root -out "$work/$name.pem"
    else
        openssl req -new -key "$work/$name.key" -subj "$subject" -config "$work/openssl.cnf" \
            -out "$work/$name.csr" &&
            openssl x509 -req -in "$work/$name.csr" -CA "$work/$issuer.pem" \
                -CAkey "$work/$issuer.key" -CAcreateserial -days 2 -extfile "$work/openssl.cnf" \
                -extensions server -out "$work/$name.pem"
    fi
}

# The server's name goes in the common name: Wine's certificate check does not match IP
# addresses among the alternative names.
{
    make_certificate root "/CN=Kit Test Root" &&
        make_certificate other-root "/CN=Kit Untrusted Root" &&
        make_certificate trusted "/CN=127.0.0.1" root &&
        make_certificate untrusted "/CN=127.0.0.1" other-root &&
        make_certificate wrong-name "/CN=updates.invalid" root &&
        openssl x509 -in "$work/root.pem" -outform DER -out "$work/root.der"
} >"$work/openssl.log" 2>&1 || {
    cat "$work/openssl.log" >&2
    echo "tls_site.sh: could not make the test certificates" >&2
    exit 125
}

mkdir "$work/site"
# Starts a server with certificate $1 on a free loopback port; prints its base URL.
serve() {
    local log="$work/$1.log"
    (cd "$work/site" && exec openssl s_server -HTTP -accept 127.0.0.1:0 -cert "$work/$1.pem" \
        -key "$work/$1.key") >"$log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        local port
        port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" 2>/dev/null)
        if [ -n "$port" ]; then
            echo "https://127.0.0.1:$port"
            return 0
        fi
        sleep 0.05
    done
    return 1
}
serve trusted >"$work/trusted.url" && serve untrusted >"$work/untrusted.url" &&
    serve wrong-name >"$work/wrong-name.url" || {
    echo "tls_site.sh: a test server did not start" >&2
    exit 125
}

export KIT_TLS_SITE=$work/site KIT_TLS_ROOT=$work/root.der
KIT_TLS_TRUSTED=$(cat "$work/trusted.url")
KIT_TLS_UNTRUSTED=$(cat "$work/untrusted.url")
KIT_TLS_WRONG_NAME=$(cat "$work/wrong-name.url")
export KIT_TLS_TRUSTED KIT_TLS_UNTRUSTED KIT_TLS_WRONG_NAME
"$@"
status=$?
if [ $status -ne 0 ]; then
    for name in trusted untrusted wrong-name; do
        echo "--- tls_site.sh: the $name server's last lines" >&2
        tail -n 20 "$work/$name.log" >&2
    done
fi
exit $status
