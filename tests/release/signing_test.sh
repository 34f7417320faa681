#!/usr/bin/env bash
# release_signing: scripts/sign.sh, the path `make release` signs install.exe
# through, with a throwaway code-signing certificate made here:
#   - a PEM key with its passphrase in SIGN_KEY_PASSWORD, time-stamped by an
#     RFC 3161 authority on this machine (tsa_responder.py), and a PKCS#12
#     file with SIGN_PKCS12_PASSWORD: osslsigncode verify accepts both
#     signatures as SHA-256 Authenticode, and the time stamp;
#   - the signature names the program ("Torvelink Installer", in characters
#     that Windows reads as written) and carries SIGN_URL, which the UAC
#     prompt shows instead of the file's name;
#   - a release signed without a time stamp warns loudly that the signature
#     stops validating when the certificate expires;
#   - the password is on no command line: osslsigncode is started through a
#     recorder that keeps its arguments and every process's command line of
#     the moment it runs;
#   - removing the signature gives back the unsigned program byte for byte;
#   - a wrong password, or no certificate, leaves the file as it was;
#   - a signed release (scripts/release.sh --pack-only) lists the signed
#     program in SHA256SUMS and packs it;
#   - the signed x86_64 build still starts under 64-bit Wine and reports the
#     component's state (the i686 one would need 32-bit Wine to run).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
started=$(date +%s)
say() { echo "signing: $*"; }
fail() { echo "signing: FAIL: $*" >&2; exit 1; }
for arch in i686 x86_64; do
  [ -f "$BUILD_DIR/$arch/startup/install.exe" ] || fail "$BUILD_DIR/$arch/startup/install.exe is not built"
done
unset SIGN_CERT SIGN_KEY SIGN_KEY_PASSWORD SIGN_PKCS12 SIGN_PKCS12_PASSWORD SIGN_TIMESTAMP_URL

# Wine's set-up; its exit handlers run this test's clean-up as well.
. "$root/scripts/wine-session.sh"
work=$(mktemp -d)
tsa_pid=
installer_pid=
cleanup() {
  [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null || true
  [ -z "$installer_pid" ] || kill "$installer_pid" 2>/dev/null || true
  rm -rf "$work"
}
on_exit cleanup
cd "$work"

# A password no other text holds, so that finding it anywhere is a leak.
password="pw-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
export TEST_PASSWORD=$password
openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=Throwaway release signer" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=critical,digitalSignature" \
  -keyout key.pem -out cert.pem -passout env:TEST_PASSWORD 2>/dev/null
openssl pkcs12 -export -in cert.pem -inkey key.pem -passin env:TEST_PASSWORD \
  -out signer.p12 -passout env:TEST_PASSWORD
grep -q 'ENCRYPTED PRIVATE KEY' key.pem || fail "the throwaway key is not encrypted"

# The time-stamp authority: its own certificate, openssl's [tsa] section.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway time-stamp authority" \
  -addext "extendedKeyUsage=critical,timeStamping" -addext "keyUsage=critical,digitalSignature" \
  -keyout tsa-key.pem -out tsa.pem 2>/dev/null
cat >tsa.cnf <<EOF
[ tsa ]
default_tsa = throwaway
[ throwaway ]
serial = $work/tsa-serial
crypto_device = builtin
signer_cert = $work/tsa.pem
certs = $work/tsa.pem
signer_key = $work/tsa-key.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
python3 "$root/tests/release/tsa_responder.py" tsa.cnf tsa-port 2>tsa.log &
tsa_pid=$!
for _ in $(seq 100); do [ -s tsa-port ] && break; sleep 0.1; done
[ -s tsa-port ] || fail "the time-stamp authority did not start: $(cat tsa.log)"
# Straight to this machine, past any proxy the environment names.
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1
unset http_proxy HTTP_PROXY

# osslsigncode behind a recorder: its arguments, and every command line on the
# machine while it runs.
real_osslsigncode=$(command -v osslsigncode) || fail "osslsigncode is missing (scripts/setup.sh)"
mkdir bin
cat >bin/osslsigncode <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/osslsigncode-arguments"
for cmdline in /proc/[0-9]*/cmdline; do { tr '\0' ' ' <"\$cmdline"; } 2>/dev/null; echo; done >>"$work/command-lines"
exec "$real_osslsigncode" "\$@"
EOF
chmod +x bin/osslsigncode
export PATH=$work/bin:$PATH

# Runs sign.sh on $file with the variables given as NAME=VALUE, set by the
# shell itself (export, a builtin), so that not even this test puts the
# password on a command line; sign.sh's exit status, its output in sign.log.
sign() {
  local status=0
  (for assignment in "$@"; do export "${assignment?}"; done
   exec bash "$root/scripts/sign.sh" "$file") >sign.log 2>&1 || status=$?
  cat sign.log >>all-output.log
  return $status
}

verified() {
  osslsigncode verify -CAfile cert.pem -TSA-CAfile tsa.pem -in "$1" >verify.log 2>&1 ||
    { cat verify.log; fail "osslsigncode verify rejects $1"; }
  grep -q 'Signature verification: ok' verify.log || { cat verify.log; fail "$1: no verified signature"; }
  grep -qE 'Message digest algorithm *: SHA256' verify.log || { cat verify.log; fail "$1: not signed with SHA-256"; }
  grep -q 'Throwaway release signer' verify.log || { cat verify.log; fail "$1: not signed by the throwaway signer"; }
}

# The program's name and URL as the signature holds them (SpcSpOpusInfo, an
# attribute of the signer), decoded as Windows decodes them: a name in the
# ASCII choice must be ASCII, one in the Unicode choice is UTF-16.
description() {
  rm -f "$1.der"
  osslsigncode extract-signature -in "$1" -out "$1.der" >/dev/null 2>&1 || fail "$1: no signature to read"
  python3 - "$1.der" <<'PYTHON'
import sys
data = open(sys.argv[1], 'rb').read()
OPUS = bytes.fromhex('060a2b0601040182370201 0c'.replace(' ', ''))

def tlv(at):
    tag, length, at = data[at], data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7f
        length, at = int.from_bytes(data[at:at + count], 'big'), at + count
    return tag, at, at + length

def children(start, end):
    while start < end:
        tag, body, after = tlv(start)
        yield tag, body, after
        start = after

def text(choice_tag, body, after):
    raw = data[body:after]
    if choice_tag == 0x80:
        return raw.decode('utf-16-be')
    raw.decode('ascii')  # a byte above 0x7F is no IA5 character: Windows would show it garbled
    return raw.decode('ascii')

at = data.find(OPUS)
assert at >= 0, 'no SpcSpOpusInfo'
_, set_body, set_end = tlv(at + len(OPUS))
_, seq_body, seq_end = tlv(set_body)
name = url = ''
for tag, body, after in children(seq_body, seq_end):
    inner_tag, inner_body, inner_after = next(children(body, after))
    if tag == 0xa0:
        name = text(inner_tag, inner_body, inner_after)
    elif tag == 0xa1:
        url = text(0x81, inner_body, inner_after)
print(f'{name}|{url}')
PYTHON
}

# A PEM certificate and encrypted key, with a time stamp and the program's URL.
cp "$BUILD_DIR/i686/startup/install.exe" unsigned-i686.exe
file=pem-i686.exe
cp unsigned-i686.exe "$file"
sign SIGN_CERT=cert.pem SIGN_KEY=key.pem SIGN_KEY_PASSWORD="$password" SIGN_URL=https://torvelink.example/install \
     SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat tsa-port)" || { cat sign.log; fail "signing with a PEM key"; }
verified "$file"
grep -q 'Timestamp Server Signature verification: ok' verify.log || { cat verify.log; fail "$file: no verified time stamp"; }
named=$(description "$file") || fail "$file: the program's name cannot be read as Windows reads it"
[ "$named" = "Torvelink Installer|https://torvelink.example/install" ] ||
  fail "$file: the signature names '$named', not the program and its URL"
say "PEM key with its passphrase: signed, SHA-256, time-stamped, named 'Torvelink Installer' with its URL; osslsigncode verify: ok"

# What a user compares: without its signature, the file is the unsigned program again.
osslsigncode remove-signature -in "$file" -out removed.exe >/dev/null
cmp removed.exe unsigned-i686.exe || fail "removing the signature does not give back the unsigned program"
say "remove-signature gives back the unsigned program byte for byte"

# A PKCS#12 file with its password, on the x86_64 build that runs here.
cp "$BUILD_DIR/x86_64/startup/install.exe" unsigned-x86_64.exe
file=p12-x86_64.exe
cp unsigned-x86_64.exe "$file"
sign SIGN_PKCS12=signer.p12 SIGN_PKCS12_PASSWORD="$password" || { cat sign.log; fail "signing with a PKCS#12 file"; }
verified "$file"
[ "$(description "$file")" = "Torvelink Installer|" ] || fail "$file: the signature does not name the program"
say "PKCS#12 file with its password: signed, SHA-256, named; osslsigncode verify: ok"

# Refusals leave the file untouched.
file=refused.exe
cp unsigned-i686.exe "$file"
status=0
sign SIGN_PKCS12=signer.p12 SIGN_PKCS12_PASSWORD="not-$password" || status=$?
[ "$status" -eq 1 ] || { cat sign.log; fail "a wrong password gave exit status $status, not 1"; }
cmp -s "$file" unsigned-i686.exe || fail "a failed signing changed the file"
status=0
sign || status=$?
[ "$status" -eq 2 ] && grep -q 'is not signed' sign.log || { cat sign.log; fail "without a certificate: exit $status"; }
cmp -s "$file" unsigned-i686.exe || fail "signing without a certificate changed the file"
status=0
sign SIGN_CERT=cert.pem || status=$?
[ "$status" -eq 1 ] || { cat sign.log; fail "a certificate without its key gave exit status $status"; }
[ -z "$(find . -maxdepth 1 -name '.signing.*')" ] || fail "a failed signing left its temporary folder"
say "a wrong password, no certificate and a certificate without its key leave the file as it was"

# The release signs before it sums and zips.
status=0
(export SIGN_PKCS12=signer.p12 SIGN_PKCS12_PASSWORD="$password"
 exec bash "$root/scripts/release.sh" --pack-only "$work/dist") >release.log 2>&1 || status=$?
cat release.log >>all-output.log
[ "$status" -eq 0 ] || { cat release.log; fail "packing a signed release"; }
release_folder=$(find "$work/dist" -mindepth 1 -maxdepth 1 -type d -name 'torvelink-install-*')
verified "$release_folder/install.exe"
(cd "$release_folder" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold the signed program's sum"
python3 - "$release_folder.zip" "$release_folder/install.exe" <<'EOF' || fail "the zip does not hold the signed program"
import os, sys, zipfile
zip_path, signed = sys.argv[1:]
with zipfile.ZipFile(zip_path) as archive, open(signed, 'rb') as f:
    assert archive.read(os.path.basename(os.path.dirname(signed)) + '/install.exe') == f.read()
EOF
grep -q 'UNSIGNED' release.log && fail "a signed release says it is unsigned"
# Signed without a time stamp: said before the packing ends and again at the end.
[ "$(grep -c '^!!! install.exe is signed WITHOUT A TIME STAMP' release.log)" -eq 2 ] ||
  { cat release.log; fail "a release signed without a time stamp does not warn before and after"; }
tail -n 1 release.log | grep -q 'WITHOUT A TIME STAMP' || { cat release.log; fail "the warning is not the last line"; }
say "a signed release: SHA256SUMS and the zip hold the signed install.exe; without a time stamp it warns twice"

# No password on any command line: each signing read it through -readpass.
signings=$(grep -c '^sign ' osslsigncode-arguments || true)
[ "$signings" -eq 4 ] || fail "osslsigncode signed $signings times, expected 4: $(cat osslsigncode-arguments)"
[ "$(grep '^sign ' osslsigncode-arguments | grep -c -- ' -readpass /dev/fd/')" -eq 4 ] ||
  fail "a signing did not read its password through -readpass: $(cat osslsigncode-arguments)"
! grep -qE -- '(^| )-pass ' osslsigncode-arguments || fail "osslsigncode was given -pass"
for record in osslsigncode-arguments command-lines all-output.log; do
  ! grep -qF -- "$password" "$record" || fail "the password shows in $record"
done
say "the password was on no command line ($(wc -l <command-lines) command lines seen while signing)"

# The signed program still starts and reports the component's state.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  wine_session_start >/dev/null  # run on its own, not in make test's session
fi
# A test slot of its own, as every Windows test runs in (scripts/wine-env.sh).
wine_slot_take
probe=$BUILD_DIR/x86_64/tests/win/e2e/installer_probe.exe
mkdir run
cp p12-x86_64.exe run/install.exe
(cd run && exec timeout 120 "$WINE" install.exe {WINE_SLOT_FD}>&-) >installer-output.log 2>&1 &
installer_pid=$!
# The probe looks for the window for 10 s; while other tests load the machine a
# program may take longer to show it, so it is asked again for as long as the
# installer runs, up to a minute.
state=
for ((attempt = 0; attempt < 6; attempt++)); do
  state=$(timeout 60 "$WINE" "$probe" state {WINE_SLOT_FD}>&- 2>/dev/null | tr -d '\r' || true)
  [[ "$state" == "no installer window" ]] && kill -0 "$installer_pid" 2>/dev/null || break
done
timeout 30 "$WINE" "$probe" close {WINE_SLOT_FD}>&- >/dev/null 2>&1 || true
installer_status=0
wait "$installer_pid" || installer_status=$?
installer_pid=
echo "$state" | sed 's/^/  /'
if [[ "$state" != *インストール* ]]; then
  sed 's/^/  install.exe: /' installer-output.log
  fail "the signed x86_64 install.exe did not report the state under Wine (it ended with $installer_status)"
fi
say "the signed x86_64 install.exe starts under Wine and reports the state"
say "took $(($(date +%s) - started)) s"
