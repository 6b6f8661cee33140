#!/usr/bin/env bash
# Runs a Windows test program on three monitors: an Xorg server of our own
# with the dummy driver and Xinerama (Xvfb gives Wine only one monitor),
# work areas set on its root window, and a Wine prefix of our own. The
# program runs on the plain X desktop, not in a Wine shell desktop: a
# virtual desktop would show Wine one monitor again.
#
#   run_multimon.sh BUILD_DIR PROGRAM [ARGS...]
#
# Exit code: the program's, as test-exe.sh judges it. Everything started
# here is ended here. The prefix is a copy of the run's template.
#
#   QV_MULTIMON_FRESH=1  rebuild the Wine prefix even when it exists
#
# Layout, in X root coordinates (Xinerama head 0 is Wine's primary at 0,0):
#   head 0  1920x1080 at 1280,1024   the primary
#   head 1  1280x1024 at    0,1024   left of the primary
#   head 2  1280x1024 at 1280,   0   above the primary
# Each work area is its monitor less a 40-pixel taskbar, so a centring
# within the work area and one within the monitor differ. The left
# monitor's taskbar stands at its right edge: its work area then ends left
# of 0, as the upper monitor's ends above 0.
set -uo pipefail

if (($# < 2)); then
  echo "usage: $0 BUILD_DIR PROGRAM [ARGS...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
program=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/wine-env.sh"
qv_require "Xorg (xserver-xorg-core)" command -v Xorg
qv_require "Xorg's dummy driver (xserver-xorg-video-dummy)" test -f /usr/lib/xorg/modules/drivers/dummy_drv.so

strip=40
heads=(
  "1920 1080 1280 1024 bottom"
  "1280 1024    0 1024 right"
  "1280 1024 1280    0 bottom"
)

work="$build/multimon"
prefix="$work/prefix"
mkdir -p "$work/xorg.conf.d" "$work/tmp"
export TMPDIR="$work/tmp"
conf="$work/xorg.conf"
xlog="$work/Xorg.log"

xorg_pid=
server_pid=

stop_all() {
  if [[ -n $server_pid ]]; then
    # Ends the programs of this prefix (and only this prefix) with it.
    WINEPREFIX=$prefix wineserver -k 2>/dev/null
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=
  fi
  if [[ -n $xorg_pid ]]; then
    kill "$xorg_pid" 2>/dev/null
    wait "$xorg_pid" 2>/dev/null
    xorg_pid=
  fi
}
trap stop_all EXIT
trap 'exit 124' TERM INT HUP

# ---- The Xorg configuration ------------------------------------------------
modeline() {
  case "$1x$2" in
  1920x1080) echo '"1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync' ;;
  1280x1024) echo '"1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync' ;;
  *) echo "no modeline for $1x$2" >&2; exit 2 ;;
  esac
}

{
  echo 'Section "ServerFlags"'
  echo '  Option "Xinerama" "true"'
  echo '  Option "AutoAddDevices" "false"'
  echo '  Option "AutoAddGPU" "false"'
  echo '  Option "DontVTSwitch" "true"'
  echo 'EndSection'
  for i in "${!heads[@]}"; do
    read -r w h _ _ _ <<<"${heads[$i]}"
    cat <<EOF
Section "Device"
  Identifier "Card$i"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "Monitor$i"
  HorizSync 30-100
  VertRefresh 50-75
  Modeline $(modeline "$w" "$h")
EndSection
Section "Screen"
  Identifier "Screen$i"
  Device "Card$i"
  Monitor "Monitor$i"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "${w}x${h}"
    Virtual $w $h
  EndSubSection
EndSection
EOF
  done
  echo 'Section "ServerLayout"'
  echo '  Identifier "Layout"'
  for i in "${!heads[@]}"; do
    read -r _ _ x y _ <<<"${heads[$i]}"
    echo "  Screen $i \"Screen$i\" Absolute $x $y"
  done
  echo 'EndSection'
} >"$conf"

# ---- The X server ------------------------------------------------------------
# It picks a free display itself and names it once it takes clients.
fdfile="$work/displayfd"
rm -f "$fdfile"
# Started directly, so $! is the server itself.
Xorg -displayfd 3 -config "$conf" -configdir "$work/xorg.conf.d" -logfile "$xlog" \
  -noreset -novtswitch -sharevts -nolisten tcp 3>"$fdfile" </dev/null >/dev/null 2>&1 &
xorg_pid=$!
if ! DISPLAY=$(qv_wait_displayfd "$fdfile" "$xorg_pid"); then
  echo "run_multimon.sh: Xorg did not start (log: $xlog)" >&2
  tail -n 20 "$xlog" >&2
  exit 125
fi
export DISPLAY
for _ in $(seq 1 200); do
  xprop -root _XROOTPMAP_ID >/dev/null 2>&1 && break
  sleep 0.05
done

# ---- Work areas: read by Wine's desktop process when it starts ---------------
areas=
for i in "${!heads[@]}"; do
  read -r w h x y side <<<"${heads[$i]}"
  if [[ $side == right ]]; then
    areas+="${areas:+, }$x, $y, $((w - strip)), $h"
  else
    areas+="${areas:+, }$x, $y, $w, $((h - strip))"
  fi
done
xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP 0
xprop -root -f _GTK_WORKAREAS_D0 32c -set _GTK_WORKAREAS_D0 "$areas"
# Wine 10 reads the work areas only where the root says it has them, as
# a window manager's does (Wine 8 reads them regardless).
xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED "_GTK_WORKAREAS"

# ---- Wine ------------------------------------------------------------------------
qv_wine_env "$prefix"

start_server() {
  # In the foreground, so $! is the server itself; -p keeps it up between
  # the short-lived processes.
  wineserver -f -p &
  server_pid=$!
  # Ready once its socket exists; the server works inside its own folder
  # (where that lies differs between Wine builds).
  local dir
  for _ in $(seq 1 250); do
    dir=$(readlink "/proc/$server_pid/cwd" 2>/dev/null)
    [[ $dir == */server-* && -S $dir/socket ]] && break
    sleep 0.02
  done
}

stop_server() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=
}

stamp="$prefix/.multimon-ready"
if [[ ${QV_MULTIMON_FRESH:-0} == 1 || ! -f $stamp ]]; then
  qv_stop_wine "$prefix"
  template=$(qv_template "$build") || exit 125
  qv_copy_prefix "$template" "$prefix"
  start_server
  # The template has no window manager's settings (Managed=N) already.
  # XVidMode on several Xinerama heads crashes explorer and leaves Wine
  # one monitor.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXVidMode /t REG_SZ /d N /f >/dev/null 2>&1
  # The settings above count only for a desktop process started after them.
  stop_server
  touch "$stamp"
fi

start_server
# In the background, so that a time-out's TERM is handled at once and the
# trap takes the program down with the server. test-exe.sh judges a gtest
# run by its own result.
"$root/scripts/test-exe.sh" "$program" "$@" &
wait $!
rc=$?
stop_all
exit "$rc"
