#!/usr/bin/env bash
# Builds the benchmark and prints its figures: the hooks' cost per event
# beside a pass-through hook, the time from a chord's C press to the
# window at its new place (both on a Wine shell desktop of their own), the
# memory at rest of Quorvane.exe beside a bare Win32 program, and how
# often each of them wakes up at rest.
#
#   bash scripts/bench.sh
#   QV_BUILD_DIR  build folder (default: build)
source "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
# Its temporary files (the memory probe's folder) in the build folder.
export TMPDIR="$build/tmp/bench"
mkdir -p "$TMPDIR"
qv_configure_build
cmake --build "$build" -j"$(nproc)" --target qv_bench_hook_bench qv_bench_bare_window qv_desktop_holder

# Not among build/desktops, which a test run clears of what it finds there.
desktop="$TMPDIR/desktop"
mem_dir=
mem_pids=()
cleanup() {
  if ((${#mem_pids[@]})); then
    kill -KILL "${mem_pids[@]}" 2>/dev/null || true
  fi
  bash "$root/scripts/desktop.sh" stop "$desktop" "$build"
  if [[ -n $mem_dir ]]; then
    rm -rf "$mem_dir"
  fi
}
trap cleanup EXIT

bash "$root/scripts/desktop.sh" start "$desktop" "$build" --shell >/dev/null
source "$desktop/env"
"$root/scripts/wine-desktop.sh" "$build/bench/qv_bench_hook_bench.exe"

# Memory at rest, as the system sees it: the sum over all mappings of the
# Wine process (smaps_rollup), resident (Rss) and private (Anonymous, which
# includes the copied-on-write pages of mapped DLLs). The four programs
# run at once, from copies in a folder of their own (Quorvane's log lands
# there), and are read 5 s after their start.
kib() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/smaps_rollup"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

mem_dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-bench-mem.XXXXXX")
cp "$build/Quorvane.exe" "$build/bench/qv_bench_bare_window.exe" "$mem_dir/"
labels=("Quorvane.exe /noupdate" "bare window" "bare window, two hooks" "bare, hooks on a thread")
wine "$mem_dir/Quorvane.exe" /noupdate >/dev/null 2>&1 &
disown
mem_pids+=($!)
wine "$mem_dir/qv_bench_bare_window.exe" >/dev/null 2>&1 &
disown
mem_pids+=($!)
wine "$mem_dir/qv_bench_bare_window.exe" /hooks >/dev/null 2>&1 &
disown
mem_pids+=($!)
wine "$mem_dir/qv_bench_bare_window.exe" /hookthread >/dev/null 2>&1 &
disown
mem_pids+=($!)
sleep 5

rss=()
anon=()
for i in 0 1 2 3; do
  pid=${mem_pids[$i]}
  # `wine` execs into the program, so the pid started is the program's.
  if ! grep -qsF -- "$mem_dir" "/proc/$pid/cmdline"; then
    echo "memory at rest: ${labels[$i]} is not running" >&2
    exit 1
  fi
  rss+=("$(kib "$pid" Rss)")
  anon+=("$(kib "$pid" Anonymous)")
done

echo "memory at rest (5 s after start, all four at once; MiB, summed over the process's mappings)"
for i in 0 1 2 3; do
  printf '  %-24s resident %5s, private %5s\n' "${labels[$i]}:" "$(mib "${rss[$i]}")" "$(mib "${anon[$i]}")"
done
printf '  %-24s resident %5s, private %5s\n' "Quorvane / bare:" \
  "$(ratio "${rss[0]}" "${rss[1]}")" "$(ratio "${anon[0]}" "${anon[1]}")"
printf '  %-24s resident %5s, private %5s\n' "Quorvane / bare, thread:" \
  "$(ratio "${rss[0]}" "${rss[3]}")" "$(ratio "${anon[0]}" "${anon[3]}")"
# Wake-ups at rest: the context switches of all the process's threads
# (voluntary and not, from the Linux side) over 10 s with no input and
# no timer due; a thread asleep in GetMessageW adds none.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
threads() { ls /proc/"$1"/task | wc -l; }
sw0=()
for i in 0 1 2 3; do sw0+=("$(switches "${mem_pids[$i]}")"); done
sleep 10
echo "wake-ups at rest (context switches of all threads in 10 s, from 5 s after start)"
for i in 0 1 2 3; do
  pid=${mem_pids[$i]}
  printf '  %-24s %5d  (%d threads)
' "${labels[$i]}:" $(($(switches "$pid") - ${sw0[$i]})) "$(threads "$pid")"
done
exe_bytes=$(stat -c %s "$build/Quorvane.exe")
printf 'Quorvane.exe: %d bytes (%s MiB)\n' "$exe_bytes" "$(awk -v b="$exe_bytes" 'BEGIN { printf "%.2f", b / 1048576 }')"
