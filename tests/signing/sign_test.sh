#!/usr/bin/env bash
# sign_test.sh sign|refusals <source-dir> <build-dir> <python3>
#
# sign: signs both program folders into <build>/test-signed as a release is signed
#   (scripts/sign.sh, which make sign runs; a folder of its own, so that a release
#   signed into <build>/signed is never replaced by test signatures), with a PKCS#12 file of the test
#   authority's Kestova certificate and a password made here, timestamped by the
#   test authority's time-stamping authority (osslsigncode's built-in one: offline).
#   Then: every file of both folders signed (SHA-256) by Kestova and timestamped,
#   both verified by osslsigncode with the test root as the only trust anchor; the
#   files otherwise byte for byte as built; the password on no command line and in
#   no environment of any process the signing ran, nor in its output.
# refusals: without SIGN_PFX make sign builds nothing and writes nothing; a run
#   whose signed copy is not the built file, whose key or password is in a checkout,
#   or whose folder holds what the build does not make (a file signed already too),
#   fails and leaves the signed folder there was untouched.
set -uo pipefail
MODE=$1 ROOT=$2 BUILD=$3 PY=$4
CA=$BUILD/test-ca
failed=0
fail() { echo "FAILED: $*"; failed=1; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

# The test publisher's certificate and key in a PKCS#12 file, with a password of
# this run; the test authority makes them (and its time-stamping authority) on first use.
make_pfx() {
  cp "$BUILD/bin/KSACPI.DLL" "$tmp/probe.dll"
  bash "$ROOT/scripts/test-ca.sh" "$CA" sign "$tmp/probe.dll" --timestamp "$(date +%s)" || return 1
  (umask 077 && openssl rand -hex 24 >"$tmp/password") || return 1
  openssl pkcs12 -export -inkey "$CA/signer-root-Kestova-codeSigning.key" -in "$CA/signer-root-Kestova-codeSigning.crt" \
    -name Kestova -passout "file:$tmp/password" -out "$tmp/kestova.pfx"
}
make_pfx || { echo "FAILED: the test publisher's PKCS#12 file could not be made"; exit 1; }
SIGN=(bash "$ROOT/scripts/sign.sh" --pfx "$tmp/kestova.pfx" --password-file "$tmp/password"
      --tsa-certs "$CA/tsa.crt" --tsa-key "$CA/tsa.key")

if [ "$MODE" = sign ]; then
  echo "== signing $BUILD/bin and $BUILD/bin-x86 (every process the signing starts traced)"
  signed_dir=$BUILD/test-signed
  release=$(ls -lR --full-time "$BUILD/signed" 2>&1)
  strace -f -qq -v -e trace=execve -e signal=none -s 1000000 -o "$tmp/execs" "${SIGN[@]}" --into "$signed_dir" "$BUILD" \
    >"$tmp/out" 2>&1 ||
    fail "the signing failed: $(cat "$tmp/out")"
  cat "$tmp/out"
  [ "$(grep -c 'execve("[^"]*osslsigncode", \["osslsigncode", "sign"' "$tmp/execs")" -ge 8 ] ||
    fail "the trace shows no signing of eight files: $(grep -c execve "$tmp/execs") programs started"
  grep -qF -f "$tmp/password" "$tmp/execs" && fail "a command line or environment holds the password: $(grep -F -f "$tmp/password" "$tmp/execs" | head -1)"
  grep -qF -f "$tmp/password" "$tmp/out" && fail "the signing's output holds the password"
  [ "$(ls -lR --full-time "$BUILD/signed" 2>&1)" = "$release" ] || fail "the test's signing changed $BUILD/signed, a release's folder"

  for folder in bin bin-x86; do
    echo "== $folder"
    [ "$(ls "$BUILD/$folder")" = "$(ls "$signed_dir/$folder")" ] ||
      fail "$signed_dir/$folder holds $(ls "$signed_dir/$folder" | tr '\n' ' '), not the files of $folder"
    for file in "$BUILD/$folder"/*; do
      name=$(basename "$file") signed=$signed_dir/$folder/$(basename "$file")
      out=$(osslsigncode verify -CAfile "$CA/root.crt" -TSA-CAfile "$CA/root.crt" -in "$signed" 2>&1) ||
        fail "$folder/$name: osslsigncode does not verify it with the test root: $out"
      echo "$out" | grep -q '^Signature verification: ok$' || fail "$folder/$name: signature not verified"
      echo "$out" | grep -q '^Timestamp Server Signature verification: ok$' || fail "$folder/$name: no verified timestamp"
      echo "$out" | grep -q '^Message digest algorithm  : SHA256' || fail "$folder/$name: not signed with SHA-256"
      # The signer: the first certificate named after "Signer's certificate".
      signer=$(echo "$out" | sed -n "/^Signer's certificate:/,/Subject:/s/.*Subject: //p")
      [ "$signer" = "/O=Kestova/CN=Kestova" ] || fail "$folder/$name: signed by \"$signer\", not the test publisher"
      echo "$folder/$name: signed by $signer, timestamped"
    done
    # Byte for byte the file as built, outside the certificate table and the header
    # fields that name it: the checksum and the security directory's entry.
    "$PY" - "$BUILD/$folder" "$signed_dir/$folder" <<'PY' || fail "$signed_dir/$folder is not the built files with signatures"
import os, struct, sys
built_dir, signed_dir = sys.argv[1:3]
bad = 0
for name in sorted(os.listdir(built_dir)):
    built = open(os.path.join(built_dir, name), "rb").read()
    signed = open(os.path.join(signed_dir, name), "rb").read()
    pe = struct.unpack_from("<I", signed, 0x3C)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", signed, opt)[0]
    security = opt + (96 if magic == 0x10B else 112) + 8 * 4
    table, size = struct.unpack_from("<II", signed, security)
    def masked(data):
        data = bytearray(data)
        data[opt + 64:opt + 68] = bytes(4)      # the checksum
        data[security:security + 8] = bytes(8)  # the certificate table's place and size
        return bytes(data)
    padding = table - len(built)
    if (size == 0 or table + size != len(signed) or not 0 <= padding < 8
            or masked(signed[:table]) != masked(built) + bytes(padding)):
        print("%s: differs from the built file outside its certificate table (%d bytes at %d; built %d, signed %d)"
              % (name, size, table, len(built), len(signed)))
        bad = 1
    else:
        print("%s: the built file and a certificate table of %d bytes" % (name, size))
sys.exit(bad)
PY
  done
  exit $failed
fi

# refusals: a copy of both program folders to sign.
copy=$tmp/build
mkdir -p "$copy"
cp -rp "$BUILD/bin" "$BUILD/bin-x86" "$copy/"

echo "== make sign without SIGN_PFX"
out=$(env -u SIGN_PFX -u SIGN_PASSWORD_FILE -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$ROOT" sign BUILD="$copy" 2>&1) &&
  fail "make sign succeeds without SIGN_PFX"
echo "$out"
echo "$out" | grep -q "SIGN_PFX" || fail "the message does not name SIGN_PFX"
[ -e "$copy/signed" ] && fail "make sign wrote $copy/signed without SIGN_PFX"
[ -e "$copy/CMakeCache.txt" ] && fail "make sign built before it found SIGN_PFX missing"

# A signed folder of an earlier run, which a failed run must leave as it is.
mkdir -p "$copy/signed/bin"
echo earlier >"$copy/signed/bin/earlier-run"
unchanged() {
  [ "$(ls -A "$copy/signed")" = bin ] && [ "$(ls -A "$copy/signed/bin")" = earlier-run ] &&
    [ -z "$(ls -d "$copy"/signed.new.* 2>/dev/null)" ]
}

echo "== a signed copy that is not the built file (the x86 folder's, after the x64 folder is signed)"
# osslsigncode in front of the real one: its signed x86 files have one letter of
# the DOS stub's text changed.
mkdir "$tmp/shim"
cat >"$tmp/shim/osslsigncode" <<SH
#!/usr/bin/env bash
$(command -v osslsigncode) "\$@" || exit
[ "\$1" = sign ] || exit 0
while [ \$# -gt 1 ]; do [ "\$1" = -out ] && out=\$2; shift; done
case \$out in */bin-x86/*) "$PY" -c 'import sys; p = sys.argv[1]; d = open(p, "rb").read(); i = d.index(b"This program"); open(p, "wb").write(d[:i] + b"t" + d[i + 1:])' "\$out" ;; esac
SH
chmod +x "$tmp/shim/osslsigncode"
out=$(PATH="$tmp/shim:$PATH" "${SIGN[@]}" "$copy" 2>&1) && fail "the signing succeeds with a changed file"
echo "$out"
echo "$out" | grep -q "bin-x86/.* is not the built file with a signature" || fail "no message for the changed file"
unchanged || fail "the failed run changed the signed folder: $(cd "$copy" && find signed signed.new.* 2>/dev/null | tr '\n' ' ')"

echo "== the key or the password in a checkout, where git would take it in"
git init -q "$tmp/checkout" || fail "no scratch checkout"
for secret in pfx password; do
  files=("$tmp/kestova.pfx" "$tmp/password")
  if [ $secret = pfx ]; then cp "$tmp/kestova.pfx" "$tmp/checkout/"; files[0]=$tmp/checkout/kestova.pfx
  else cp "$tmp/password" "$tmp/checkout/"; files[1]=$tmp/checkout/password; fi
  out=$(bash "$ROOT/scripts/sign.sh" --pfx "${files[0]}" --password-file "${files[1]}" "$copy" 2>&1) &&
    fail "the signing takes the $secret from a checkout"
  echo "$out"
  echo "$out" | grep -q "is in a git checkout and not ignored" || fail "no message for the $secret in a checkout"
  unchanged || fail "the run with the $secret in a checkout changed the signed folder"
  rm -f "$tmp/checkout/kestova.pfx" "$tmp/checkout/password"
done

echo "== a folder that holds what the build does not make, or a file signed already"
cp "$tmp/probe.dll" "$copy/bin-x86/signed.dll"
out=$("${SIGN[@]}" "$copy" 2>&1) && fail "the signing succeeds with a file signed already"
echo "$out"
echo "$out" | grep -q "bin-x86/signed.dll is signed already" || fail "no message for the file signed already"
unchanged || fail "the run with a file signed already changed the signed folder"
rm "$copy/bin-x86/signed.dll"
for extra in "notes.txt" "sub/"; do
  rm -rf "$copy/bin-x86/notes.txt" "$copy/bin-x86/sub"
  case $extra in */) mkdir "$copy/bin-x86/$extra" ;; *) echo notes >"$copy/bin-x86/$extra" ;; esac
  out=$("${SIGN[@]}" "$copy" 2>&1) && fail "the signing succeeds with $extra in the folder"
  echo "$out"
  echo "$out" | grep -q "bin-x86/${extra%/} is no" || fail "no message for $extra"
  unchanged || fail "the run with $extra changed the signed folder"
done
exit $failed
