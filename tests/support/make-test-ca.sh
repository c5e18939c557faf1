#!/usr/bin/env bash
# Makes the certificates of the online-service tests in folder $1: a test CA
# (ca.pem), a server certificate it signed for 127.0.0.1 and localhost
# (server.pem), a self-signed one for the same names (selfsigned.pem) and one
# the CA signed for another name (wrongname.pem). Each server file holds the
# key and the certificate. Made at test time; nothing here is ever installed.
set -euo pipefail
out=${1:?usage: make-test-ca.sh FOLDER}
mkdir -p "$out"
cd "$out"
days=2
ossl() { openssl "$@" 2>/dev/null; }

ossl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days $days \
  -subj "/CN=Keldo Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

signed() {  # name, subjectAltName
  ossl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
  ossl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.crt" -days $days \
    -extfile "$1.ext"
  cat "$1.key" "$1.crt" > "$1.pem"
  rm -f "$1.csr" "$1.ext" "$1.key" "$1.crt"
}
signed server "IP:127.0.0.1,DNS:localhost"
signed wrongname "DNS:other.invalid"

ossl req -x509 -newkey rsa:2048 -nodes -keyout selfsigned.key -out selfsigned.crt -days $days \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
cat selfsigned.key selfsigned.crt > selfsigned.pem
rm -f selfsigned.key selfsigned.crt ca.srl
