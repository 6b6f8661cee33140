#!/usr/bin/env bash
# Runs a Windows test program on three monitors: an Xorg server of our own
# with the dummy driver, whose one screen xrandr splits into three outputs
# (Xvfb gives Wine only one monitor), work areas set on its root window,
# and a Wine prefix of our own. The program runs on the plain X desktop,
# not in a Wine shell desktop: a virtual desktop would show Wine one
# monitor again.
#
#   run_multimon.sh BUILD_DIR PROGRAM [ARGS...]
#
# Exit code: the program's, as test-exe.sh judges it. Everything started
# here is ended here. The prefix is a copy of the run's template.
#
#   QV_MULTIMON_FRESH=1  rebuild the Wine prefix even when it exists
#
# Layout, in X root coordinates (RandR's primary output is Wine's primary
# at 0,0):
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
qv_require "xrandr (x11-xserver-utils)" command -v xrandr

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

# One screen, not one per head under Xinerama: with Xinerama, Xorg turns
# RandR off, and Wine 10's display settings without RandR know only the
# primary ("Non-primary adapters are unsupported"), so every monitor got
# the primary's rectangle, 1920x1080 at 0,0 (Wine 8 took the rectangles
# from Xinerama). The dummy driver offers the outputs DUMMY0..DUMMY15:
# xrandr lays the heads out on them below, as a real desktop's display
# settings would, and both Wines read the monitors from RandR.
fb_w=0 fb_h=0
for head in "${heads[@]}"; do
  read -r w h x y _ <<<"$head"
  ((x + w > fb_w)) && fb_w=$((x + w))
  ((y + h > fb_h)) && fb_h=$((y + h))
done
{
  echo 'Section "ServerFlags"'
  echo '  Option "AutoAddDevices" "false"'
  echo '  Option "AutoAddGPU" "false"'
  echo '  Option "DontVTSwitch" "true"'
  echo 'EndSection'
  cat <<EOF
Section "Device"
  Identifier "Card0"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "Monitor0"
  HorizSync 30-100
  VertRefresh 50-75
EOF
  for head in "${heads[@]}"; do
    read -r w h _ _ _ <<<"$head"
    echo "  Modeline $(modeline "$w" "$h")"
  done | sort -u
  read -r w h _ _ _ <<<"${heads[0]}"
  cat <<EOF
EndSection
Section "Screen"
  Identifier "Screen0"
  Device "Card0"
  Monitor "Monitor0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "${w}x${h}"
    Virtual $fb_w $fb_h
  EndSubSection
EndSection
EOF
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

# ---- The monitors: one RandR output per head -------------------------------------
layout=(--fb "${fb_w}x${fb_h}")
for i in "${!heads[@]}"; do
  read -r w h x y _ <<<"${heads[$i]}"
  # The other outputs have no modes until one is added to them.
  ((i > 0)) && xrandr --addmode "DUMMY$i" "${w}x${h}"
  layout+=(--output "DUMMY$i" --mode "${w}x${h}" --pos "${x}x${y}")
  ((i == 0)) && layout+=(--primary)
done
if ! xrandr "${layout[@]}" ||
  [[ $(xrandr --listmonitors | sed -n 's/^Monitors: //p') != "${#heads[@]}" ]]; then
  echo "run_multimon.sh: xrandr did not lay out the ${#heads[@]} monitors:" >&2
  xrandr --listmonitors >&2
  exit 125
fi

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
  # Display modes through RandR alone: XVidMode on several heads crashed
  # explorer and left Wine one monitor.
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
