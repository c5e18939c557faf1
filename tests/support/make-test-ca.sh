#!/usr/bin/env bash
# Makes the certificates of the online-service tests in folder $1: a test CA
# (ca.pem), a server certificate it signed for 127.0.0.1 and localhost
# (server.pem), a self-signed one for the same names (selfsigned.pem) and one
# the CA signed for another name (wrongname.pem). Each server file holds the
# key and the certificate. Made at test time; nothing here is ever installed.
#
# With a second folder, the set is made there once and copied into $1: the
# four 2048-bit keys cost more than many of the tests that use them. A set
# older than a day is made again (the certificates are valid for two).
set -euo pipefail
out=${1:?usage: make-test-ca.sh FOLDER [SHARED-FOLDER]}
shared=${2:-}
days=2
ossl() { openssl "$@" 2>/dev/null; }

make_set() {
  mkdir -p "$1"
  cd "$1"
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
}

if [ -z "$shared" ]; then
  make_set "$out"
  exit
fi

mkdir -p "$(dirname "$shared")"
(
  # One maker at a time; the others wait and copy what it made. A set is
  # whole once its stamp is there (made last, in a folder renamed into place).
  flock 9
  if [ ! -e "$shared/made" ] || [ -n "$(find "$shared/made" -mmin +1440)" ]; then
    rm -rf "$shared.new"
    (make_set "$shared.new")
    touch "$shared.new/made"
    rm -rf "$shared"
    mv "$shared.new" "$shared"
  fi
  mkdir -p "$out"
  cp "$shared"/*.pem "$shared"/ca.key "$out"/
) 9>"$shared.lock"
