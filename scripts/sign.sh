#!/usr/bin/env bash
# Signs a Windows program in place with an Authenticode signature (SHA-256),
# by Debian's osslsigncode; `make release` signs the released install.exe so.
#   scripts/sign.sh FILE
# The certificate and its key, from the environment:
#   SIGN_CERT, SIGN_KEY     PEM files: the certificate (with its chain) and the
#                           private key; SIGN_KEY_PASSWORD if the key is encrypted
#   SIGN_PKCS12             instead, one PKCS#12 file (.p12, .pfx) holding both;
#                           SIGN_PKCS12_PASSWORD its password
#   SIGN_TIMESTAMP_URL      an RFC 3161 time-stamp server, whose counter-signature
#                           keeps the signature valid after the certificate expires
#   SIGN_URL                the publisher's page about the program, put into the
#                           signature beside its name
# The signature names the program ("Torvelink Installer"), so that the UAC
# prompt shows that name rather than the file's.
# Exit status 0 when FILE is signed; 2 when no certificate is given (FILE is
# left as it was); 1 on any failure (FILE is left as it was).
#
# A password never appears on a command line, where every user of the machine
# could read it (ps, /proc): osslsigncode reads it from a pipe (-readpass) that
# only this process and osslsigncode hold, and never from -pass.
set -euo pipefail
file=${1:?which file to sign}
say() { echo "sign: $*"; }
fail() { echo "sign: $*" >&2; exit 1; }

key_args=()
password_var=
if [ -n "${SIGN_PKCS12:-}" ]; then
  [ -z "${SIGN_CERT:-}${SIGN_KEY:-}" ] || fail "give either SIGN_PKCS12 or SIGN_CERT and SIGN_KEY, not both"
  [ -f "$SIGN_PKCS12" ] || fail "SIGN_PKCS12: no file $SIGN_PKCS12"
  key_args=(-pkcs12 "$SIGN_PKCS12")
  password_var=SIGN_PKCS12_PASSWORD
  signer=$SIGN_PKCS12
elif [ -n "${SIGN_CERT:-}${SIGN_KEY:-}" ]; then
  [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ] || fail "SIGN_CERT and SIGN_KEY go together: the certificate and its private key"
  [ -f "$SIGN_CERT" ] || fail "SIGN_CERT: no file $SIGN_CERT"
  [ -f "$SIGN_KEY" ] || fail "SIGN_KEY: no file $SIGN_KEY"
  key_args=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
  password_var=SIGN_KEY_PASSWORD
  signer=$(openssl x509 -in "$SIGN_CERT" -noout -subject -nameopt oneline 2>/dev/null || echo "$SIGN_CERT")
else
  say "no certificate given (SIGN_CERT and SIGN_KEY, or SIGN_PKCS12): $file is not signed"
  exit 2
fi
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (scripts/setup.sh installs it)"
[ -f "$file" ] || fail "no file $file"

timestamp_args=()
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  timestamp_args=(-ts "$SIGN_TIMESTAMP_URL")
fi

# The program's name as the UAC prompt shows it. In English: osslsigncode
# writes the name as an ASCII string (the signature's other choice, UTF-16,
# it never makes), so the Japanese title would reach Windows as bytes it
# shows garbled or not at all.
program_name="Torvelink Installer"
description_args=(-n "$program_name")
if [ -n "${SIGN_URL:-}" ]; then
  description_args+=(-i "$SIGN_URL")
fi

# osslsigncode writes a new file (it overwrites none): a folder of its own
# beside FILE, so that FILE is only replaced once it is signed.
scratch=$(mktemp -d "$(dirname "$file")/.signing.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
signed=$scratch/signed

# The password goes through a pipe, written by printf, a builtin, in a copy of
# this shell whose command line is this script's own; osslsigncode reads it
# as /dev/fd/3. Its standard input is /dev/null, so that a wrong password
# fails instead of waiting at a prompt.
status=0
if [ -n "${!password_var:-}" ]; then
  osslsigncode sign "${key_args[@]}" -readpass /dev/fd/3 -h sha256 "${description_args[@]}" "${timestamp_args[@]}" \
    -in "$file" -out "$signed" 3< <(printf '%s' "${!password_var}") </dev/null >"$scratch/log" 2>&1 || status=$?
else
  osslsigncode sign "${key_args[@]}" -h sha256 "${description_args[@]}" "${timestamp_args[@]}" \
    -in "$file" -out "$signed" </dev/null >"$scratch/log" 2>&1 || status=$?
fi
if [ "$status" -ne 0 ]; then
  sed 's/^/  /' "$scratch/log" >&2
  fail "osslsigncode could not sign $file (exit $status); it is left unsigned"
fi
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
named="as \"$program_name\"${SIGN_URL:+ ($SIGN_URL)}"
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  say "$file signed (Authenticode, SHA-256) $named by $signer, time-stamped by $SIGN_TIMESTAMP_URL"
else
  say "$file signed (Authenticode, SHA-256) $named by $signer, without a time stamp (no SIGN_TIMESTAMP_URL)"
fi
