#!/usr/bin/env bash
# The test certificate authority of the simulated PCs: signs setups the way their
# makers sign them, and makes test prefixes trust it. Tests and demos only.
#
#   scripts/test-ca.sh <ca-dir> sign <file> [options]   signs <file> in place
#     --org NAME          the publisher: the signer's organisation (O=), default Kestova
#     --usage USAGE       the signer's extended key usage (codeSigning, default; serverAuth: not for code)
#     --untrusted         signed through a second root that no prefix trusts
#     --timestamp UNIX    countersigned by the test timestamp authority at that time (seconds since 1970)
#   scripts/test-ca.sh <ca-dir> trust                   makes $WINEPREFIX trust the test root
#   scripts/test-ca.sh <ca-dir> root                    prints the path of the test root (PEM)
#
# The authority is made on first use in <ca-dir> (openssl, osslsigncode): a root
# "VanticSim Test Root", a timestamp authority under it, and one signing
# certificate per publisher and usage, each kept for later signatures. "trust"
# puts the root into the prefix's machine Root store (the registry key Windows
# keeps it in) and remembers it in $WINEPREFIX/.vw-test-ca, so it runs once per
# prefix and root. The second ("untrusted") root is never trusted anywhere.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,18p' "$0" >&2; exit 2; }
CA=$1; shift
cmd=$1; shift
mkdir -p "$CA"
CA=$(cd "$CA" && pwd)

# Every certificate is valid from 2015 to 2045, so that signatures can carry
# timestamps of past years. openssl's "ca" is the one command of openssl 3.0
# that sets both dates.
mkdir -p "$CA/issued"
cat > "$CA/ca.cnf" <<CNF
[ca]
default_ca = vw
[vw]
database = $CA/index.txt
new_certs_dir = $CA/issued
serial = $CA/serial
default_md = sha256
policy = any
unique_subject = no
email_in_dn = no
[any]
organizationName = supplied
commonName = supplied
CNF
issue() {  # issue <name> <issuer|-selfsign> <subject> <extensions>
  [ -f "$CA/$1.crt" ] && return 0
  local ext; ext=$(mktemp)
  printf '[x]\n%s\n' "$4" > "$ext"
  [ -f "$CA/index.txt" ] || : > "$CA/index.txt"
  [ -f "$CA/serial" ] || openssl rand -hex 8 > "$CA/serial"
  openssl req -new -newkey rsa:2048 -nodes -subj "$3" -keyout "$CA/$1.key" -out "$CA/$1.csr" 2>/dev/null
  local by=(-cert "$CA/$2.crt" -keyfile "$CA/$2.key")
  [ "$2" = -selfsign ] && by=(-selfsign -keyfile "$CA/$1.key")
  openssl ca -batch -notext -config "$CA/ca.cnf" "${by[@]}" -in "$CA/$1.csr" -out "$CA/$1.crt.tmp" \
    -startdate 20150101000000Z -enddate 20450101000000Z -extfile "$ext" -extensions x >/dev/null 2>&1 ||
    { echo "openssl could not issue $1" >&2; rm -f "$ext"; exit 1; }
  rm -f "$ext" "$CA/$1.csr"
  mv "$CA/$1.crt.tmp" "$CA/$1.crt"
}
make_root() {  # make_root <name> <common name>
  issue "$1" -selfsign "/O=VanticSim/CN=$2" "basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash"
}
make_leaf() { issue "$@"; }

# Several builds may sign at once: one maker of certificates at a time.
exec 9>"$CA/.lock"
flock 9
make_root root "VanticSim Test Root"

case $cmd in
  root) echo "$CA/root.crt" ;;
  sign)
    [ $# -ge 1 ] || { echo "usage: $0 <ca-dir> sign <file> [--org NAME] [--usage USAGE] [--untrusted] [--timestamp UNIX]" >&2; exit 2; }
    file=$1; shift
    org=Kestova usage=codeSigning root=root stamp=
    while [ $# -gt 0 ]; do
      case $1 in
        --org) org=$2; shift ;;
        --usage) usage=$2; shift ;;
        --untrusted) root=untrusted-root ;;
        --timestamp) stamp=$2; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
      esac
      shift
    done
    [ "$root" = root ] || make_root untrusted-root "VanticSim Untrusted Root"
    signer="signer-$root-$(printf "%s" "$org" | tr -c 'A-Za-z0-9' '_')-$usage"
    make_leaf "$signer" "$root" "/O=$org/CN=$org" \
      "basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=$usage"
    args=(-certs "$CA/$signer.crt" -key "$CA/$signer.key" -h sha256)
    if [ -n "$stamp" ]; then
      make_leaf tsa root "/O=VanticSim/CN=VanticSim Test Timestamps" \
        "basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=critical,timeStamping"
      args+=(-TSA-certs "$CA/tsa.crt" -TSA-key "$CA/tsa.key" -TSA-time "$stamp")
    fi
    rm -f "$file.signed"
    osslsigncode sign "${args[@]}" -in "$file" -out "$file.signed" >/dev/null
    mv "$file.signed" "$file"
    ;;
  trust)
    : "${WINEPREFIX:?set WINEPREFIX to the prefix that is to trust the test root}"
    thumb=$(openssl x509 -in "$CA/root.crt" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
    [ "$(cat "$WINEPREFIX/.vw-test-ca" 2>/dev/null)" = "$thumb" ] && exit 0
    der=$(openssl x509 -in "$CA/root.crt" -outform DER | od -An -v -tx1 | tr -d ' \n')
    len=$(( ${#der} / 2 ))
    # The store's value "Blob": property 0x20 (the certificate), 1, its length, then its bytes.
    le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
    blob="$(le32 32)$(le32 1)$(le32 $len)$der"
    # Without the lock's descriptor: Wine's services, which this may start, outlive the
    # script and would hold the lock, and every later call would wait for them for good.
    WINEDEBUG=-all wine reg add "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumb" \
      /v Blob /t REG_BINARY /d "$blob" /f </dev/null >/dev/null 2>&1 9>&- ||
      { echo "the test root could not be trusted in $WINEPREFIX" >&2; exit 1; }
    echo "$thumb" > "$WINEPREFIX/.vw-test-ca"
    ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
