#!/usr/bin/env bash
# Runs a Windows program inside a Wine shell desktop (taskbar, tray; under
# Wine 8 also a work area 0,0,1920,1060 above the taskbar, while Wine 10
# gives a virtual desktop its whole screen) and behaves like plain
# `wine PROGRAM ARGS`: the program's stdout/stderr come out here, and its
# exit code is ours.
# Usable as a CROSSCOMPILING_EMULATOR, also for --gtest_list_tests.
#
#   wine-desktop.sh PROGRAM [ARGS...]
#   QV_DESKTOP_NAME  desktop name, default "shell" (Wine shows a taskbar
#                    by default only on a desktop of that name)
#   QV_DESKTOP_SIZE  default 1920x1080
#   QV_DESKTOP_HOLDER  the build's qv_desktop_holder.exe, which starts the
#                    program without a console window (see launch below)
#
# What `wine explorer /desktop=NAME,WxH PROGRAM ARGS` does here (Wine 8.0,
# measured with a probe exe):
# - stdout and stderr of the program pass through (inherited handles).
# - Its exit code is lost: explorer always returns 0 (probe returned 7).
# - When it creates the desktop, it returns only after the desktop has
#   closed, i.e. after the last process on it has ended (a child that
#   outlives the program keeps it waiting), plus about 1.3 s of start-up
#   and close-down.
# - When a desktop of that name already exists, it starts the program on
#   it and returns at once (0.24 s) while the program keeps running.
# - Started from a desktop process, children land on the same desktop.
# So the program runs from a small batch file that records %errorlevel%
# and the program's output in files; explorer is not waited for, we wait
# for the batch's cmd.exe to end, print the output and exit with the
# code (qv_write_batch in wine-env.sh).
set -uo pipefail

if (($# < 1)); then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi

name=${QV_DESKTOP_NAME:-shell}
size=${QV_DESKTOP_SIZE:-1920x1080}

source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

program=$1
shift
if [[ $program != /* && $program != [A-Za-z]:* ]]; then
  program="$PWD/$program"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-desktop.XXXXXX")
batch="$work/run.cmd"
rcfile="$work/rc"
outfile="$work/out"
batch_w=$(qv_winpath "$batch")
# The output goes through a file: explorer may outlive us, and a pipe it
# holds open would keep ctest waiting for it.
qv_write_batch "$batch" "$rcfile" "$outfile" "$program" "$@"

# Unix pids of the batch's cmd.exe: Wine puts the Windows command line,
# which holds our unique folder name, into /proc/PID/cmdline.
batch_pids() {
  local f
  # The bracket keeps grep from finding its own command line.
  for f in $(grep -lsE -- "${work##*/}[\\]run[.]cmd" /proc/[0-9]*/cmdline); do
    # The explorer that made the desktop carries the batch in its command
    # line too, and lives as long as the desktop; the holder that starts it
    # ends at once: only cmd counts.
    # A process that is gone by now (start.exe hands over and ends) counts
    # for nothing either.
    local cmdline
    cmdline=$(tr '\0' ' ' <"$f" 2>/dev/null | cut -d' ' -f1-3)
    [[ -z $cmdline ]] && continue
    [[ $cmdline =~ (^|[\\/ ])(start|explorer|qv_desktop_holder)(\.exe)?( |$) ]] && continue
    f=${f#/proc/}
    echo "${f%/cmdline}"
  done
}

# Wine re-parents its processes to init, but they keep the Unix
# environment they were started with: a marker there finds the program
# and everything it started.
marker="QV_DESKTOP_RUN=${work##*/}"
marked_pids() {
  local f
  for f in $(grep -lsF -- "$marker" /proc/[0-9]*/environ); do
    f=${f#/proc/}
    echo "${f%/environ}"
  done
}

# ctest's time-out ends only us: take the program (and whatever it
# started) down too, or it would hold the desktop for the next test.
on_signal() {
  local p
  for p in $(marked_pids); do
    [[ $p == "$$" ]] || kill -9 "$p" 2>/dev/null
  done
  rm -rf "$work"
  exit 124
}
trap on_signal TERM INT HUP
trap 'rm -rf "$work"' EXIT

read_rc() {
  local v
  [[ -s $rcfile ]] || return 1
  v=$(tr -d ' \r\n' <"$rcfile")
  [[ $v =~ ^-?[0-9]+$ ]] || return 1
  printf '%s' "$v"
}

# Not waited for: onto an existing desktop explorer returns at once, but
# when it has to make the desktop it returns only once the desktop closes,
# and with holders on it that may be long after our program has ended.
# The batch starts through the desktop's holder (QV_DESKTOP_HOLDER, when
# set) without a console window: Wine 10 gives a console program that
# explorer starts one of its own, shown at 0,0 for as long as the program
# runs, where it takes the foreground and covers the tests' windows.
starter=()
[[ -n ${QV_DESKTOP_HOLDER:-} ]] && starter=("$QV_DESKTOP_HOLDER" /launch)
launch() {
  env "$marker" wine explorer "/desktop=$name,$size" "${starter[@]}" cmd /c "$batch_w" \
    </dev/null >/dev/null 2>&1 &
}
launch

# The batch is done once it wrote its code and its cmd.exe is gone. Until
# the batch shows up at all, a new desktop may still be coming up; a
# launch that has left neither a batch process nor output after 20 s went
# nowhere (explorer never ran the batch) and is made again, three
# launches in all.
# The code file is looked at every 50 ms, the process list (a scan of
# all of /proc, costly with many tests at once) once a second; the counts
# below are seconds.
seen=0
gone=0
waited=0
launches=1
tick=0
while :; do
  if rc=$(read_rc); then
    # The batch's last line is done: its cmd.exe is ending.
    for _ in $(seq 1 40); do
      [[ -z $(batch_pids) ]] && break
      sleep 0.05
    done
    break
  fi
  tick=$((tick + 1))
  if ((tick % 20 == 0)); then
    pids=$(batch_pids)
    if [[ -n $pids ]]; then
      seen=1
      gone=0
    else
      gone=$((gone + 1))
      waited=$((waited + 1))
      if ((!seen && waited % 20 == 0 && launches < 3)) && [[ ! -e $outfile ]]; then
        echo "wine-desktop.sh: the batch did not start, launching it again" >&2
        launch
        launches=$((launches + 1))
      fi
      if { ((seen)) && ((gone > 5)); } || ((waited > 90)); then
        [[ -f $outfile ]] && cat "$outfile"
        echo "wine-desktop.sh: $program ended without an exit code" >&2
        exit 125
      fi
    fi
  fi
  sleep 0.05
done
[[ -f $outfile ]] && tr -d '\r' <"$outfile"

exit "$(qv_shell_rc "$rc")"
