# The opening every script here shares, sourced first: strict mode, the
# repository root as the working folder ($root), the helpers of
# wine-env.sh, the packages (setup.sh) and the build folder ($build,
# from QV_BUILD_DIR, default build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/scripts/wine-env.sh"
bash "$root/scripts/setup.sh"
build=$(qv_build_dir)

# Configures the cross build of $root in $build (more cmake arguments may
# follow); its output shows only when that fails (it is kept in
# $build/configure.log).
qv_configure_build() {
  qv_configure "$root" "$build" "$@" >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log"
    return 1
  }
}
