#!/usr/bin/env bash
# Authenticode-signed copies of both program folders (make sign):
#
#   scripts/sign.sh [--check] --pfx <file> --password-file <file> [--tsa <url>]
#                   [--tsa-certs <pem> --tsa-key <pem>] [--into <folder>] <build-dir>
#
# Every file of <build>/bin and <build>/bin-x86 is signed (SHA-256) with the
# certificate and key of the PKCS#12 file, and countersigned by the time-stamping
# authority at <url> (RFC 3161) when one is given; --tsa-certs and --tsa-key
# countersign here with an authority's own certificate and key (osslsigncode's
# built-in authority: offline, the test suite's). The copies go to
# <build>/signed/bin and <build>/signed/bin-x86 (or <folder>/bin and <folder>/bin-x86),
# otherwise byte for byte the files as built: each one, its signature taken off
# again, must be the built file.
#
# The signing is done in a fresh folder beside <build>/signed, which takes its
# place only once every file is signed and compared: a run that fails leaves no
# half folder and whatever signed folder there was. The password is read by
# osslsigncode from its file (-readpass), never put on a command line or printed.
# --check checks the options only, before anything is built.
set -euo pipefail
usage() {
  echo "usage: make sign SIGN_PFX=<file.pfx> SIGN_PASSWORD_FILE=<file> [SIGN_TSA=<url>]" >&2
  exit 2
}
fail() { echo "make sign: $*" >&2; exit 1; }

check_only=0 pfx="" password="" tsa="" tsa_certs="" tsa_key="" into="" build=""
while [ $# -gt 0 ]; do
  case $1 in
    --check) check_only=1 ;;
    --pfx) [ $# -ge 2 ] || usage; pfx=$2; shift ;;
    --password-file) [ $# -ge 2 ] || usage; password=$2; shift ;;
    --tsa) [ $# -ge 2 ] || usage; tsa=$2; shift ;;
    --tsa-certs) [ $# -ge 2 ] || usage; tsa_certs=$2; shift ;;
    --tsa-key) [ $# -ge 2 ] || usage; tsa_key=$2; shift ;;
    --into) [ $# -ge 2 ] || usage; into=$2; shift ;;
    -*) echo "make sign: unknown option $1" >&2; usage ;;
    *) [ -z "$build" ] || usage; build=$1 ;;
  esac
  shift
done

[ -n "$pfx" ] || { echo "make sign: no signing certificate: SIGN_PFX names the PKCS#12 file (.pfx) that holds the certificate and its key; nothing was signed" >&2; usage; }
[ -n "$password" ] || { echo "make sign: no password: SIGN_PASSWORD_FILE names the file that holds the PKCS#12 file's password; nothing was signed" >&2; usage; }
[ -f "$pfx" ] && [ -r "$pfx" ] || fail "SIGN_PFX: $pfx is no file that can be read; nothing was signed"
[ -f "$password" ] && [ -r "$password" ] || fail "SIGN_PASSWORD_FILE: $password is no file that can be read; nothing was signed"
# A key or password in a checkout where git would take it in (not ignored) is one
# "git add" away from the repository.
in_checkout() {
  command -v git >/dev/null || return 1
  local dir; dir=$(cd "$(dirname "$1")" && pwd)
  [ "$(git -C "$dir" rev-parse --is-inside-work-tree 2>/dev/null)" = true ] &&
    ! git -C "$dir" check-ignore -q "$dir/$(basename "$1")"
}
for secret in "$pfx" "$password"; do
  in_checkout "$secret" && fail "$secret is in a git checkout and not ignored there: keep keys and passwords outside every checkout; nothing was signed"
done
case $tsa in
  "" | http://* | https://*) ;;
  *) fail "SIGN_TSA: $tsa is not an http:// or https:// address of a time-stamping authority; nothing was signed" ;;
esac
if [ -n "$tsa_certs$tsa_key" ] && ! { [ -f "$tsa_certs" ] && [ -f "$tsa_key" ]; }; then
  fail "--tsa-certs and --tsa-key name the authority's certificate and key files, both; nothing was signed"
fi
[ -z "$tsa" ] || [ -z "$tsa_certs" ] || fail "one time-stamping authority: --tsa or --tsa-certs and --tsa-key; nothing was signed"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (make deps installs it); nothing was signed"
[ $check_only = 1 ] && exit 0
[ -n "$build" ] || usage
[ -d "$build" ] || fail "no build folder $build; nothing was signed"
build=$(cd "$build" && pwd)
into=${into:-$build/signed}
[ -d "$(dirname "$into")" ] || fail "no folder $(dirname "$into") for $into; nothing was signed"
into=$(cd "$(dirname "$into")" && pwd)/$(basename "$into")

# The size of the image's certificate table (its security directory entry), which
# the build leaves 0.
security_entry() {
  local u32='od -An -tu4 -N4 -j'
  local nt; nt=$($u32 60 "$1" | tr -d ' ')
  local magic; magic=$(od -An -tu2 -N2 -j $((nt + 24)) "$1" | tr -d ' ')
  local dirs=$((nt + 24 + (magic == 523 ? 112 : 96)))
  $u32 $((dirs + 8 * 4 + 4)) "$1" | tr -d ' '
}

FOLDERS=(bin bin-x86)
for folder in "${FOLDERS[@]}"; do
  [ -d "$build/$folder" ] && [ -n "$(ls -A "$build/$folder")" ] ||
    fail "no program folder $build/$folder (make build makes both); nothing was signed"
  # Only the programs as built: a folder inside, a link or a file that is no
  # program image is not what the build makes, and is not shipped signed.
  for file in "$build/$folder"/* "$build/$folder"/.[!.]*; do
    [ -e "$file" ] || [ -L "$file" ] || continue
    [ -f "$file" ] && [ ! -L "$file" ] || fail "$file is no plain file; nothing was signed"
    [ "$(head -c 2 "$file")" = MZ ] || fail "$file is no program image; nothing was signed"
    [ "$(security_entry "$file")" = 0 ] ||
      fail "$file is signed already: make sign signs the files as built, which carry no signature; nothing was signed"
  done
done

# One signing of a build folder at a time.
exec 9>"$into.lock"
flock 9

work=$(mktemp -d "$into.new.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
args=(-pkcs12 "$pfx" -readpass "$password" -h sha256 -comm -n VanticWizard -i https://www.kestova.com/)
if [ -n "$tsa" ]; then
  args+=(-ts "$tsa")
elif [ -n "$tsa_certs" ]; then
  args+=(-TSA-certs "$tsa_certs" -TSA-key "$tsa_key")
fi
count=0
for folder in "${FOLDERS[@]}"; do
  mkdir "$work/$folder"
  for file in "$build/$folder"/*; do
    name=$(basename "$file")
    out="$work/$folder/$name"
    osslsigncode sign "${args[@]}" -in "$file" -out "$out" >"$work/osslsigncode.out" 2>&1 ||
      { sed 's/^/  /' "$work/osslsigncode.out" >&2; fail "$folder/$name could not be signed; nothing was written"; }
    # Signed, and otherwise the file as built.
    osslsigncode remove-signature -in "$out" -out "$work/unsigned" >/dev/null 2>&1 && cmp -s "$work/unsigned" "$file" ||
      fail "$folder/$name signed is not the built file with a signature; nothing was written"
    rm -f "$work/unsigned"
    chmod --reference="$file" "$out"
    count=$((count + 1))
  done
done
rm -f "$work/osslsigncode.out"

# The new folder takes the old one's place.
if [ -e "$into" ]; then
  old=$(mktemp -d "$into.old.XXXXXX")
  mv "$into" "$old/"
  mv -T "$work" "$into"
  rm -rf "$old"
else
  mv -T "$work" "$into"
fi
trap - EXIT
echo "make sign: $count files signed${tsa:+ and timestamped by $tsa}${tsa_certs:+ and timestamped}: $into/bin, $into/bin-x86"
[ -n "$tsa$tsa_certs" ] ||
  echo "make sign: not timestamped (no SIGN_TSA): these signatures end when the certificate expires; a release gives SIGN_TSA" >&2
