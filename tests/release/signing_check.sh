#!/usr/bin/env bash
# The release's Authenticode signing, with keys made here and thrown away: a CA, a code
# signing certificate in a PKCS#12 file whose password is in a file, the same key on a
# software token (SoftHSM behind PKCS#11, as a hardware token would hold it), and a local
# RFC 3161 timestamp authority (openssl ts behind timestamp_server.py). A signed,
# timestamped program verifies against the CA; one byte changed after signing fails
# verification; a wrong password signs nothing; the token's key signs too.
#   usage: signing_check.sh PROGRAM    (exit 77 when the program is not built)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$1
softhsm=/usr/lib/softhsm/libsofthsm2.so
for tool in osslsigncode openssl python3 softhsm2-util; do
  command -v "$tool" >/dev/null || { echo "FAIL: no $tool here; scripts/bootstrap.sh installs it"; exit 1; }
done
[ -f "$program" ] || { echo "skipped: $program is not built; the windows preset builds it"; exit 77; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
source "$here/../../scripts/release_steps.sh"
work=$(mktemp -d)
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

quiet() { "$@" >/dev/null 2>&1; }
# A CA, and two certificates it signs: one for code, one for timestamps.
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Throwaway test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" || { echo "openssl made no CA"; exit 1; }
issue() {
  local name=$1 usage=$2
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" \
    -subj "/CN=Throwaway $name" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
      "$usage" >"$name.ext" &&
    quiet openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
      -out "$name.pem" -days 2 -extfile "$name.ext"
}
issue signer codeSigning && issue tsa "critical,timeStamping" || { echo "openssl issued nothing"; exit 1; }
printf 'a password with blanks\n' >password.txt
quiet openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
  -passout file:password.txt || { echo "openssl made no PKCS#12 file"; exit 1; }

cat >ts.cnf <<CONF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
dir = $work
serial = \$dir/tsa.serial
crypto_device = builtin
signer_cert = \$dir/tsa.pem
certs = \$dir/ca.pem
signer_key = \$dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONF
echo 01 >tsa.serial
python3 "$here/timestamp_server.py" ts.cnf port &
server=$!
for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
[ -s port ] || { echo "the timestamp server did not start"; exit 1; }

export ORVIK_SIGN_PKCS12=$work/signer.p12 ORVIK_SIGN_PASSWORD_FILE=$work/password.txt
export ORVIK_SIGN_CA_FILE=$work/ca.pem ORVIK_SIGN_TSA_CA_FILE=$work/ca.pem
export ORVIK_SIGN_TIMESTAMP="http://127.0.0.1:$(cat port)/"

cp "$program" signed.exe
if release_sign signed.exe; then
  echo "ok   signed, timestamped and verified"
  # The timestamp authority's reply, its certificate in it, went into the signature.
  grep -a -q "Throwaway tsa" signed.exe || fail "the signature carries no timestamp"
else
  fail "signing or verifying failed"
fi
cmp -s "$program" signed.exe && fail "the signed program is the unsigned one"

# One byte of the program's code changed after signing: the digest no longer matches.
cp signed.exe changed.exe || exit 1
offset=$(( $(stat -c %s changed.exe) / 3 ))
byte=$(od -An -tu1 -j "$offset" -N1 changed.exe | tr -d ' ')
printf "$(printf '\\%03o' $(( (byte + 1) % 256 )))" |
  dd of=changed.exe bs=1 seek="$offset" conv=notrunc 2>/dev/null
if release_verify changed.exe 2>/dev/null; then
  fail "a program changed after signing still verifies"
else
  echo "ok   a byte changed after signing fails verification"
fi

# The unsigned program does not verify either.
cp "$program" unsigned.exe
release_verify unsigned.exe 2>/dev/null && fail "the unsigned program verifies"

# A wrong password signs nothing and leaves the program as it was.
printf 'not the password\n' >wrong.txt
cp "$program" wrong.exe
if ORVIK_SIGN_PASSWORD_FILE=$work/wrong.txt release_sign wrong.exe 2>/dev/null; then
  fail "a wrong password signed"
else
  cmp -s "$program" wrong.exe || fail "a failed signing changed the program"
  [ ! -e wrong.exe.signed ] || fail "a failed signing left its output behind"
  echo "ok   a wrong password signs nothing"
fi
# The key on a PKCS#11 token, its PIN in a file; the certificate beside it as a file.
if [ ! -f "$softhsm" ]; then
  fail "no SoftHSM module at $softhsm; scripts/bootstrap.sh installs softhsm2"
else
  mkdir tokens
  printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$work" >softhsm2.conf
  export SOFTHSM2_CONF=$work/softhsm2.conf
  printf '2468\n' >pin.txt
  if quiet softhsm2-util --init-token --free --label orvik-test --pin 2468 --so-pin 1357 &&
     quiet openssl pkcs8 -topk8 -nocrypt -in signer.key -out signer.p8 &&
     quiet softhsm2-util --import signer.p8 --token orvik-test --label signer --id 01 --pin 2468; then
    cp "$program" token.exe
    if ORVIK_SIGN_PKCS12="" ORVIK_SIGN_PKCS11_MODULE=$softhsm ORVIK_SIGN_PKCS11_CERT=$work/signer.pem \
       ORVIK_SIGN_PKCS11_KEY="pkcs11:token=orvik-test;object=signer;type=private" \
       ORVIK_SIGN_PASSWORD_FILE=$work/pin.txt release_sign token.exe; then
      echo "ok   the token's key signs, and the signature verifies"
    else
      fail "signing with the token's key failed"
    fi
  else
    fail "SoftHSM made no token"
  fi
fi
exit $((failures > 0))
