#!/usr/bin/env bash
# Makes the release files from a Release build, into dist/:
#   Quorvane-<version>-x64.zip        portable: Quorvane.exe, LICENSE, README.txt, CHANGELOG.md
#   Quorvane-<version>-x64-setup.exe  installer (NSIS), per user, no elevation
#   SHA256SUMS                        checksums of both, for sha256sum -c
#
#   bash scripts/package.sh
#   QV_BUILD_DIR  build folder (default: build)
#   QV_JOBS       build jobs (default: number of CPUs)
set -euo pipefail

t0=${EPOCHREALTIME/[.,]/}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/scripts/wine-env.sh"

bash "$root/scripts/setup.sh"

build=$(qv_build_dir)
qv_configure "$root" "$build" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
# Only the program and what packs it; the tests are not needed for this.
cmake --build "$build" -j"${QV_JOBS:-$(nproc)}" --target dist

rm -rf "$root/dist"
mkdir -p "$root/dist"
cp "$build"/dist/Quorvane-*-x64.zip "$build"/dist/Quorvane-*-x64-setup.exe "$build/dist/SHA256SUMS" "$root/dist/"
(cd "$root/dist" && sha256sum -c --quiet SHA256SUMS)

ms=$(((${EPOCHREALTIME/[.,]/} - t0) / 1000))
echo "package.sh: in $root/dist, wall time $((ms / 1000)).$(printf %03d $((ms % 1000))) s"
ls -l "$root/dist"
