#!/usr/bin/env bash
# Builds the benchmark and prints its figures, on a Wine shell desktop of
# its own: the hooks' cost per event (called directly, and the whole
# program's CPU time per injected event), the chord's latency beside
# reference programs, the memory at rest and the wake-ups of Quorvane.exe
# beside a bare Win32 program (also with "/autocenter", with how quickly a
# new window stands centred), a new window's first showing to its centred
# place, a second start's "/center" beside the chord, and the size of the exe.
#
#   bash scripts/bench.sh [SET]... [--also EXE]...
#   SET: hooks, events, chord, memory, rest, autocenter, newwindow, handover
#        (default: all of them);
#   --also EXE: another build's Quorvane.exe, measured beside this one's (events,
#        chord, memory, rest, autocenter and newwindow; rest, autocenter and
#        newwindow one build after the other); may be given more than once
#   QV_BUILD_DIR  build folder (default: build)
source "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
# Its temporary files in the build folder.
export TMPDIR="$build/tmp/bench"
mkdir -p "$TMPDIR"
qv_configure_build
cmake --build "$build" -j"$(nproc)" --target qv_bench_hook_bench qv_bench_bare_window qv_desktop_holder

# Not among build/desktops, which a test run clears of what it finds there.
desktop="$TMPDIR/desktop"
cleanup() {
  bash "$root/scripts/desktop.sh" stop "$desktop" "$build"
}
trap cleanup EXIT

bash "$root/scripts/desktop.sh" start "$desktop" "$build" --shell >/dev/null
source "$desktop/env"
"$root/scripts/wine-desktop.sh" "$build/bench/qv_bench_hook_bench.exe" "$@"
exe_bytes=$(stat -c %s "$build/Quorvane.exe")
printf 'Quorvane.exe: %d bytes (%s MiB)\n' "$exe_bytes" "$(awk -v b="$exe_bytes" 'BEGIN { printf "%.2f", b / 1048576 }')"
