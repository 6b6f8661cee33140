#!/usr/bin/env bash
# Makes the release files from a Release build, into dist/:
#   Quorvane-<version>-x64.zip        portable: Quorvane.exe, LICENSE, THIRD-PARTY-NOTICES.txt,
#                                     README.txt, CHANGELOG.md, COMMIT.txt
#   Quorvane-<version>-x64-setup.exe  installer (NSIS), per user, no elevation
#   SHA256SUMS                        checksums of both, for sha256sum -c
#   Tarnbrook.Quorvane*.yaml          winget manifest (version, installer, defaultLocale)
#   quorvane.json                     Scoop manifest
#
# The same commit gives the same bytes, wherever and whenever it is
# packaged: every time stored is the last commit's (SOURCE_DATE_EPOCH),
# and COMMIT.txt names that commit.
#
#   bash scripts/package.sh
#   QV_BUILD_DIR           build folder (default: build)
#   QV_JOBS                build jobs (default: number of CPUs)
#   SOURCE_DATE_EPOCH      the release's time (default: the last commit's;
#                          outside a git checkout 1980-01-01)
#   QV_SIGN_PKCS12         sign with this code-signing certificate (PKCS#12)
#   QV_SIGN_PASSWORD       its password (given to osslsigncode in a file)
#   QV_SIGN_TIMESTAMP_URL  add an RFC 3161 time stamp from this server
#                          (the release is then not byte-reproducible)
t0=${EPOCHREALTIME/[.,]/}
source "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"

# Nothing of an earlier or a failed run is left to be taken for a release.
rm -rf "$root/dist"

# The compilers and the linker (the PE time stamp) take it from here; the
# dist target works it out the same way, in the same file.
SOURCE_DATE_EPOCH=$(cmake -DSOURCE_DIR="$root" -P "$root/installer/release_facts.cmake")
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

qv_configure_build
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
