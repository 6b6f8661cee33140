#!/usr/bin/env bash
# Makes the release files from a Release build, into dist/:
#   Quorvane-<version>-x64.zip        portable: Quorvane.exe, LICENSE, THIRD-PARTY-NOTICES.txt,
#                                     README.txt, CHANGELOG.md
#   Quorvane-<version>-x64-setup.exe  installer (NSIS), per user, no elevation
#   SHA256SUMS                        checksums of both, for sha256sum -c
#   Tarnbrook.Quorvane*.yaml          winget manifest (version, installer, defaultLocale)
#   quorvane.json                     Scoop manifest
#
# The same commit gives the same bytes, wherever and whenever it is
# packaged: every time stored is the last commit's (SOURCE_DATE_EPOCH).
#
#   bash scripts/package.sh
#   QV_BUILD_DIR           build folder (default: build)
#   QV_JOBS                build jobs (default: number of CPUs)
#   SOURCE_DATE_EPOCH      the release's time (default: the last commit's)
#   QV_SIGN_PKCS12         sign with this code-signing certificate (PKCS#12)
#   QV_SIGN_PASSWORD       its password (given to osslsigncode in a file)
#   QV_SIGN_TIMESTAMP_URL  add an RFC 3161 time stamp from this server
#                          (the release is then not byte-reproducible)
set -euo pipefail

t0=${EPOCHREALTIME/[.,]/}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/scripts/wine-env.sh"

# Nothing of an earlier or a failed run is left to be taken for a release.
rm -rf "$root/dist"

bash "$root/scripts/setup.sh"

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    { echo "package.sh: not a git checkout; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH TZ=UTC
umask 022
if [[ -n ${QV_SIGN_PKCS12:-} ]]; then
  [[ -r $QV_SIGN_PKCS12 ]] || { echo "package.sh: cannot read QV_SIGN_PKCS12 ($QV_SIGN_PKCS12)" >&2; exit 1; }
  QV_SIGN_PKCS12=$(cd "$(dirname "$QV_SIGN_PKCS12")" && pwd)/$(basename "$QV_SIGN_PKCS12")
  # The password goes on in a file of this user's alone, not in the
  # environment of every compiler the build starts.
  sign_dir=$(umask 077 && mktemp -d)
  trap 'rm -rf "$sign_dir"' EXIT
  (umask 077 && printf '%s\n' "${QV_SIGN_PASSWORD-}" >"$sign_dir/pass")
  unset QV_SIGN_PASSWORD
  export QV_SIGN_PKCS12 QV_SIGN_PASSFILE=$sign_dir/pass QV_SIGN_TIMESTAMP_URL=${QV_SIGN_TIMESTAMP_URL-}
fi

build=$(qv_build_dir)
qv_configure "$root" "$build" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
# Linked again, so that its PE time stamp is SOURCE_DATE_EPOCH's and not
# that of an earlier build in this folder.
rm -f "$build/Quorvane.exe"
# Only the program and what packs it; the tests are not needed for this.
cmake --build "$build" -j"${QV_JOBS:-$(nproc)}" --target dist

mkdir -p "$root/dist"
cp "$build"/dist/Quorvane-*-x64.zip "$build"/dist/Quorvane-*-x64-setup.exe "$build/dist/SHA256SUMS" \
  "$build"/dist/Tarnbrook.Quorvane*.yaml "$build/dist/quorvane.json" "$root/dist/"
(cd "$root/dist" && sha256sum -c --quiet SHA256SUMS)

ms=$(((${EPOCHREALTIME/[.,]/} - t0) / 1000))
echo "package.sh: in $root/dist, wall time $((ms / 1000)).$(printf %03d $((ms % 1000))) s"
ls -l "$root/dist"
