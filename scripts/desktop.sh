#!/usr/bin/env bash
# A desktop of a test suite's own: an X server, a Wine prefix copied from
# the run's template, its wine server, and a holder that keeps the desktop
# up between the tests. ctest runs "start" as the setup of the suite's
# fixture and "stop" as its cleanup; test-exe.sh runs the suite's tests on
# it (QV_DESKTOP_DIR). Desktops share nothing, so suites on different ones
# run side by side.
#
#   desktop.sh start DIR BUILD [--shell] [--dlloverrides LIST] [--system32 FILE]... [--setup SCRIPT]
#                              [--prefix PREFIX] [--display] [--workarea X,Y,W,H]
#   desktop.sh stop DIR BUILD [OPTIONS]      (the options are not needed)
#
#   --shell         a Wine shell desktop (taskbar, tray; wine-desktop.sh
#                   runs each test there); without it Wine's default one
#   --dlloverrides  more WINEDLLOVERRIDES entries, after the defaults
#   --system32      a file put into the prefix's system32 before anything runs
#   --setup         "SCRIPT start DIR" runs once the desktop is up, with its
#                   Wine variables (a failure fails the start), and
#                   "SCRIPT stop DIR" before the desktop goes
#   --prefix        a prefix of the caller's that outlives the desktop (made
#                   when missing, kept by stop) instead of a copy in DIR
#   --display       the caller's $DISPLAY instead of an Xvfb of its own
#   --workarea      the work area the X root of its own Xvfb announces, as a
#                   window manager's panel would (for Wine's default desktop:
#                   Wine 10 gives a virtual one, the shell desktop too, its
#                   whole screen)
#
# DIR/env holds what a test needs (sourced by test-exe.sh and by scripts
# that run programs there), DIR/pids what stop ends; stop removes the
# copied prefix (700 MB) and keeps the logs.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-env.sh"

shell=0 overrides= files=() setup= own_prefix= own_display=0 workarea=
parse_options() {
  while (($#)); do
    case $1 in
    --shell) shell=1 ;;
    --prefix) own_prefix=$2; shift ;;
    --display) own_display=1 ;;
    --workarea) workarea=$2; shift ;;
    --dlloverrides) overrides=$2; shift ;;
    --system32) files+=("$2"); shift ;;
    --setup) setup=$2; shift ;;
    *) echo "desktop.sh: unknown option $1" >&2; return 2 ;;
    esac
    shift
  done
}

stop() {
  local dir=$1 what pid
  # The suite's stop writes its temporary files where its start did.
  export TMPDIR=$dir/tmp
  rm -f "$dir/env" "$dir/env.suite"
  if [[ -f $dir/setup-started ]]; then
    bash "$(cat "$dir/setup-started")" stop "$dir"
    rm -f "$dir/setup-started"
  fi
  if [[ -f $dir/pids ]]; then
    while read -r what pid; do
      [[ $what == keepalive ]] && kill "$pid" 2>/dev/null
    done <"$dir/pids"
  fi
  local prefix=$dir/prefix
  [[ -f $dir/prefix.kept ]] && prefix=$(cat "$dir/prefix.kept")
  qv_stop_wine "$prefix"
  if [[ -f $dir/pids ]]; then
    while read -r what pid; do
      [[ $what == xserver ]] && kill "$pid" 2>/dev/null
    done <"$dir/pids"
    rm -f "$dir/pids"
  fi
  rm -rf "$dir/prefix" "$dir/tmp" "$dir/prefix.kept"
}

# The holder's explorer makes the shell desktop. The first program's
# explorer, started while it does so, races it for the desktop: under
# load the loser's program then dies of an X error (BadWindow for the
# parent X gave it, in X_CreateWindow) with exit code 1 and nothing on
# its output (5 of 64 starts, 16 desktops at once on a busy machine).
# Explorer starts the holder once the desktop is whole, so the holder's
# process is what "up" means: waited for (a tenth of a second at a time,
# about 1 s when idle), and a launch that has shown no holder after 20 s
# is made again, three in all.
holder_running() {
  local f first
  for f in $(grep -lsxzF -- "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ); do
    # Wine puts the Windows command line there: the holder's begins with
    # its own path, its explorer's with explorer.exe.
    # (A process may end between the two looks: no word of it.)
    first=$({ tr '\0' '\n' <"${f%/environ}/cmdline" | head -n 1; } 2>/dev/null)
    [[ ${first,,} == *qv_desktop_holder.exe ]] && return 0
  done
  return 1
}
wait_for_holder() {
  local t0=${EPOCHREALTIME/[.,]/} launches=1 ms=0
  until holder_running; do
    ms=$(((${EPOCHREALTIME/[.,]/} - t0) / 1000))
    if ((ms >= launches * 20000)); then
      if ((launches == 3)); then
        echo "desktop.sh: the Wine desktop did not come up on $DISPLAY: no holder ($1) after $ms ms" >&2
        return 1
      fi
      echo "desktop.sh: no holder on $DISPLAY after $ms ms, launching its desktop again" >&2
      qv_keep_desktop
      launches=$((launches + 1))
    fi
    sleep 0.1
  done
  echo "desktop.sh: the holder runs on $DISPLAY after $(((${EPOCHREALTIME/[.,]/} - t0) / 1000)) ms"
}

start() {
  local dir=$1 build=$2
  [[ -f $dir/pids ]] && stop "$dir"
  mkdir -p "$dir/tmp"
  export TMPDIR=$dir/tmp

  local prefix=$dir/prefix
  QV_DLLOVERRIDES=$overrides
  if [[ -n $own_prefix ]]; then
    prefix=$own_prefix
    echo "$prefix" >"$dir/prefix.kept"
  else
    local template
    template=$(qv_template "$build") || return 1
    qv_copy_prefix "$template" "$prefix"
  fi
  local f
  for f in "${files[@]}"; do
    [[ -f $f ]] || { echo "desktop.sh: no file $f for system32" >&2; return 1; }
    # Replaces the link to the template's file (qv_copy_prefix).
    cp --remove-destination "$f" "$prefix/drive_c/windows/system32/"
  done

  : >"$dir/pids"
  if ((own_display)); then
    [[ -n ${DISPLAY:-} ]] || { echo "desktop.sh: --display without a DISPLAY" >&2; return 1; }
  else
    qv_start_xvfb "$dir/tmp" || return 1
    echo "xserver $QV_XVFB_PID" >"$dir/pids"
    # The X pointer waits in the top right corner, where the program puts
    # no window. Wine 10 does not move it for SendInput, and whenever a
    # window comes under it (a centred one under a pointer in the middle
    # of the screen) it asks the X server for the pointer and the keys,
    # and releases the keys that only SendInput pressed, with key-ups the
    # hooks see: a chord would lose its modifiers half way.
    local size=${QV_SCREEN_SIZE:-1920x1080}
    xdotool mousemove "$((${size%x*} - 1))" 0 2>/dev/null || true
    # Before any Wine process: Wine reads the root's work area when its
    # display driver starts up, and Wine 10 only the kinds that
    # _NET_SUPPORTED lists; Wine 10 not at all on a virtual desktop.
    if [[ -n $workarea ]]; then
      local area=${workarea//,/, }
      xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP 0 &&
        xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$area" &&
        xprop -root -f _GTK_WORKAREAS_D0 32c -set _GTK_WORKAREAS_D0 "$area" &&
        xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED "_NET_WORKAREA,_GTK_WORKAREAS,_NET_CURRENT_DESKTOP" ||
        { echo "desktop.sh: the work area could not be set on $DISPLAY" >&2; return 1; }
    fi
  fi
  if [[ -n $own_prefix ]]; then
    qv_ensure_prefix "$prefix" >"$dir/prefix.log" 2>&1 || { cat "$dir/prefix.log" >&2; return 1; }
  else
    qv_wine_env "$prefix"
    wineserver -p </dev/null >/dev/null 2>&1
  fi
  if ((shell)); then
    local holder="$build/tests/qv_desktop_holder.exe"
    [[ -f $holder ]] || { echo "desktop.sh: $holder is not built" >&2; return 1; }
    export QV_DESKTOP_HOLDER=$holder
    qv_keep_desktop
    wait_for_holder "$holder" || return 1
  else
    qv_keep_desktop
    echo "keepalive $QV_KEEPALIVE_PID" >>"$dir/pids"
  fi

  {
    printf 'export DISPLAY=%q WINEPREFIX=%q WINEDEBUG=%q WINEARCH=%q WINEDLLOVERRIDES=%q\n' \
      "$DISPLAY" "$WINEPREFIX" "$WINEDEBUG" "$WINEARCH" "$WINEDLLOVERRIDES"
    printf 'export TMPDIR=%q QV_DESKTOP_KIND=%q\n' "$dir/tmp" "$( ((shell)) && echo shell || echo plain)"
    ((shell)) && printf 'export QV_DESKTOP_HOLDER=%q\n' "$holder"
  } >"$dir/env.tmp"

  # One program run to its end, so the first test does not wait for
  # explorer and the services behind it (seen: a minute).
  local run=(bash -c 'source "$0/wine-env.sh" && qv_wine "$@"' "$here")
  ((shell)) && run=("$here/wine-desktop.sh")
  local t0=${EPOCHREALTIME/[.,]/}
  # Its output is kept, and shown when it fails.
  local first=$dir/first-run.log rc=0
  timeout 90 "${run[@]}" 'C:\windows\system32\rundll32.exe' user32.dll,GetDesktopWindow >"$first" 2>&1 || rc=$?
  if ((rc != 0)); then
    echo "desktop.sh: the Wine desktop did not come up on $DISPLAY (prefix $WINEPREFIX; exit code $rc):" >&2
    sed 's/^/  | /' "$first" >&2
    return 1
  fi
  if [[ -n $setup ]]; then
    echo "$setup" >"$dir/setup-started"
    if ! bash "$setup" start "$dir"; then
      echo "desktop.sh: the suite's setup failed: $setup start $dir" >&2
      return 1
    fi
  fi
  mv "$dir/env.tmp" "$dir/env"
  echo "desktop.sh: $dir ready on $DISPLAY after $(((${EPOCHREALTIME/[.,]/} - t0) / 1000)) ms"
}

action=${1:-}
if [[ $action != start && $action != stop ]] || (($# < 3)); then
  echo "usage: $0 start|stop DIR BUILD [OPTIONS]" >&2
  exit 2
fi
mkdir -p "$2"
dir=$(cd "$2" && pwd)
build=$3
shift 3
parse_options "$@" || exit 2
if [[ $action == start ]]; then
  start "$dir" "$build" || { stop "$dir"; exit 1; }
else
  stop "$dir"
fi
exit 0
