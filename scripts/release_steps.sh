# The steps of a release, as functions that scripts/release.sh runs and the tests call one
# by one. Source it; each function stops the release (returns non-zero) with a message.
#
# Signing takes its key from the environment, never from the command line:
#   ORVIK_SIGN_PKCS12         a PKCS#12 file with the certificate and its key, and
#   ORVIK_SIGN_PASSWORD_FILE  the file holding its password (read by osslsigncode itself)
# or
#   ORVIK_SIGN_PKCS11_MODULE  a PKCS#11 module (a hardware token's library), with
#   ORVIK_SIGN_PKCS11_CERT    the certificate: a file, or a pkcs11: URI on the token, and
#   ORVIK_SIGN_PKCS11_KEY     the key on the token (a pkcs11: URI); the token's PIN in
#                             ORVIK_SIGN_PASSWORD_FILE, or asked by the module itself
# and optionally
#   ORVIK_SIGN_TIMESTAMP      an RFC 3161 timestamp server's URL
#   ORVIK_SIGN_CA_FILE        the certificates to verify against (default: the system's)
#   ORVIK_SIGN_TSA_CA_FILE    the same for the timestamp's signer

release_signing_key() {
  [ -n "${ORVIK_SIGN_PKCS12:-}" ] || [ -n "${ORVIK_SIGN_PKCS11_MODULE:-}" ]
}

# Signs the program in place with Authenticode (SHA-256), timestamped when a server is
# named, then verifies the signature. The file must not change afterwards.
release_sign() {
  local file=$1 signed="$1.signed"
  local key=()
  if [ -n "${ORVIK_SIGN_PKCS12:-}" ]; then
    [ -n "${ORVIK_SIGN_PASSWORD_FILE:-}" ] ||
      { echo "ORVIK_SIGN_PKCS12 needs ORVIK_SIGN_PASSWORD_FILE, the file of its password" >&2; return 1; }
    key=(-pkcs12 "$ORVIK_SIGN_PKCS12" -readpass "$ORVIK_SIGN_PASSWORD_FILE")
  elif [ -n "${ORVIK_SIGN_PKCS11_MODULE:-}" ]; then
    key=(-pkcs11module "$ORVIK_SIGN_PKCS11_MODULE" -key "${ORVIK_SIGN_PKCS11_KEY:?}")
    case "${ORVIK_SIGN_PKCS11_CERT:?}" in
      pkcs11:*) key+=(-pkcs11cert "$ORVIK_SIGN_PKCS11_CERT") ;;
      *) key+=(-certs "$ORVIK_SIGN_PKCS11_CERT") ;;
    esac
    [ -z "${ORVIK_SIGN_PASSWORD_FILE:-}" ] || key+=(-readpass "$ORVIK_SIGN_PASSWORD_FILE")
  else
    echo "no signing key given" >&2
    return 1
  fi
  local stamp=()
  [ -z "${ORVIK_SIGN_TIMESTAMP:-}" ] || stamp=(-ts "$ORVIK_SIGN_TIMESTAMP")
  rm -f "$signed"
  osslsigncode sign "${key[@]}" "${stamp[@]}" -h sha256 -n "ORVIK-OTA-TOOLS" \
    -in "$file" -out "$signed" >/dev/null || { echo "signing $file failed" >&2; rm -f "$signed"; return 1; }
  mv "$signed" "$file"
  release_verify "$file"
}

# Checks the program's Authenticode signature against the certificates and its digest.
release_verify() {
  local file=$1
  local trust=()
  [ -z "${ORVIK_SIGN_CA_FILE:-}" ] || trust+=(-CAfile "$ORVIK_SIGN_CA_FILE")
  [ -z "${ORVIK_SIGN_TSA_CA_FILE:-}" ] || trust+=(-TSA-CAfile "$ORVIK_SIGN_TSA_CA_FILE")
  osslsigncode verify "${trust[@]}" -in "$file" >"$file.verify.log" 2>&1 || {
    echo "the signature of $file does not verify:" >&2
    cat "$file.verify.log" >&2
    rm -f "$file.verify.log"
    return 1
  }
  rm -f "$file.verify.log"
}

# Installs a configured, built Windows build's shipped files into STAGE (nothing else of
# its bin/), and signs its programs when a key is given.
release_stage_windows() {
  local build=$1 stage=$2
  rm -rf "$stage"
  cmake --install "$build" --prefix "$stage" >/dev/null || return 1
  if release_signing_key; then
    local program
    for program in "$stage"/*.exe; do release_sign "$program" || return 1; done
  fi
}

# A zip of every file in STAGE, at the archive's top, named in sorted order.
release_zip() {
  local stage=$1 zip=$2 files
  rm -f "$zip"
  files=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  # shellcheck disable=SC2086 # the names hold no blanks: the install rules choose them
  (cd "$stage" && cmake -E tar cf "$zip" --format=zip $files)
}

# SHA256SUMS over the release's files, as sha256sum -c reads it.
release_checksums() {
  local out=$1
  (cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
     xargs sha256sum >SHA256SUMS)
}
