#!/usr/bin/env bash
# The release's installer and uninstaller run under Wine in a prefix of
# this suite's own (made fresh by the "prefix" case), on an X server of
# each case's own; and a signed release, packaged again from a clone of
# the last commit. What the release files hold is read by
# release_files.py.
#
#   release_test.sh CASE BUILD_DIR VERSION LANE
#   CASE: prefix | silent | choices | choices_old | folders | wizard | autostart | running
#         | signing | cleanup
#   LANE: the lane whose prefix and folder (tests/install/lane-LANE) the
#         case uses; prefix and cleanup take a list ("a b") and do each
set -Eeuo pipefail
# A step that stops the case says which one.
trap '((BASH_SUBSHELL)) || echo "release_test.sh: stopped at line $LINENO: $BASH_COMMAND (exit $?)"' ERR

case_name=$1
build=$2
version=$3
lanes=$4
lane=${lanes%% *}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/wine-env.sh"

dist=$build/dist
base=Quorvane-$version-x64
setup=$dist/$base-setup.exe
probe=$build/tests/install_probe.exe
# The lane's folder, and its prefix in it.
use_lane() {
  work=$build/tests/install/lane-$1
  prefix=$work/prefix
  mkdir -p "$work"
}
use_lane "$lane"
uninst_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
run_key='Software\Microsoft\Windows\CurrentVersion\Run'
own_key='Software\Quorvane'
# The release before the installer kept its choices, by the layout it left.
old_release=1.3.10.179
# Beside the exe in every install.
installed_files="COMMIT.txt LICENSE Quorvane.exe README.txt THIRD-PARTY-NOTICES.txt uninstall.exe"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# expect WHAT EXPECTED ACTUAL
expect() {
  if [[ $2 != "$3" ]]; then
    fail "$1"
    printf '  expected: %s\n  actual:   %s\n' "${2//$'\n'/$'\n            '}" "${3//$'\n'/$'\n            '}"
  fi
}

# ---- one Wine session on an X server of its own -----------------------------
QV_XVFB_PID=
in_session=0
# Only a case that used the prefix ends its Wine: the cases without Wine
# run beside those that hold it.
end_session() {
  ((in_session == 0)) || qv_stop_wine "$prefix"
  if [[ -n $QV_XVFB_PID ]]; then
    kill "$QV_XVFB_PID" 2>/dev/null || true
    wait "$QV_XVFB_PID" 2>/dev/null || true
    QV_XVFB_PID=
  fi
}
trap end_session EXIT

start_session() {
  in_session=1
  qv_start_xvfb "$work"
  qv_wine_env "$prefix"
  wineserver -p
  set_paths
  unpack_zip
  clear_install
}

# What a case that failed before this one may have left: no Quorvane runs,
# nothing of an install is there.
clear_install() {
  ! ask running || ask close 15 >/dev/null || true
  local key
  for key in "$uninst_key" "$own_key"; do
    wine reg delete "HKCU\\$key" /f >/dev/null 2>&1 || true
  done
  wine reg delete "HKCU\\$run_key" /v Quorvane /f >/dev/null 2>&1 || true
  rm -rf "$instdir" "$lnk"
}

# One question to install_probe. Wine's loader can die after the probe has
# finished ("Inconsistency detected by ld.so"), and the exit code is then
# not the probe's: a question is asked again; an action (click, tick,
# close) has been done, and failed only if the probe said so.
ask() {
  local out rc=0 err=$work/ask.$case_name.err
  out=$(wine "$probe" "$@" 2>"$err") || rc=$?
  if ((rc != 0)) && qv_known_exit_fault "$err"; then
    case $1 in
      click | tick | close) [[ $out == install_probe:* ]] && rc=2 || rc=0 ;;
      *)
        rc=0
        out=$(wine "$probe" "$@" 2>/dev/null) || rc=$?
        ;;
    esac
  fi
  [[ -z $out ]] || printf '%s\n' "$out"
  return "$rc"
}

# Paths of this prefix's user, known once the prefix exists.
set_paths() {
  local appdata_w
  local_w=$(ask folder LOCALAPPDATA)
  appdata_w=$(ask folder APPDATA)
  lnk_w="$appdata_w\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvane.lnk"
  lnk=$(unix_path "$lnk_w")
  use_instdir "$local_w\\Programs\\Quorvane"
}
use_instdir() { # WINDOWS_PATH: the folder the checks below look at
  instdir_w=$1
  exe_w="$instdir_w\\Quorvane.exe"
  instdir=$(unix_path "$instdir_w")
}
unix_path() {
  local p=${1#[Cc]:\\}
  echo "$prefix/drive_c/${p//\\//}"
}

install() { # OPTIONS...
  local rc=0
  wine "$setup" /S "$@" >/dev/null 2>&1 || rc=$?
  expect "installer exit code ($*)" 0 "$rc"
}

# An installer that leaves what 1.3.10.179's left (no record of its own),
# with today's program or the one given.
old_setup=$work/old/setup.exe
make_old_setup() {
  qv_require makensis command -v makensis
  rm -rf "$work/old"
  mkdir -p "$work/old"
  cp "${1:-$work/zip/Quorvane.exe}" "$work/old/Quorvane.exe"
  makensis -V1 -DQV_VERSION=$old_release -DQV_STAGE="$work/old" -DQV_ICON="$root/res/Quorvane.ico" \
    -DQV_OUTFILE="$old_setup" "$root/tests/install/old_release.nsi" >/dev/null || fail "$old_release's installer not made"
}
old_install() { # OPTIONS...
  local rc=0
  wine "$old_setup" /S "$@" >/dev/null 2>&1 || rc=$?
  expect "$old_release's installer exit code ($*)" 0 "$rc"
  ! ask values "$own_key" >/dev/null || fail "$old_release's installer left a record of its own"
}

# The uninstaller copies itself away (%TEMP%\~nsu*.tmp\Un.exe) and returns
# at once: done once its files and the uninstall entry (its last step) are
# gone and the copy has ended, so that nothing of it meets the next install.
uninstall() {
  wine "$instdir_w\\uninstall.exe" /S >/dev/null 2>&1 || fail "uninstaller did not start"
  local i rc
  for i in $(seq 1 150); do
    if [[ ! -e $instdir/uninstall.exe ]]; then
      rc=0
      ask values "$uninst_key" >/dev/null || rc=$?
      ((rc != 1)) || [[ $(ask processes Un.exe) != 0 ]] || return 0
    fi
    sleep 0.2
  done
  fail "uninstaller not done 30 s after it started"
}

start_installed() { # ARGS...
  wine "$exe_w" "$@" >/dev/null 2>&1 &
  ask wait 30 || fail "installed Quorvane did not start ($*)"
}

log_lines() { # FILE: its lines without the time stamps
  tr -d '\r' <"$1" 2>/dev/null | sed 's/^[^|]*| //'
}
last_log_line() {
  log_lines "$instdir/Quorvane.log" | tail -n 1
}
log_arguments() { # FILE: the arguments a run was started with
  log_lines "$1" | grep '^Argument' || true
}
arguments_lines() { # ARGS: what the log says about them (one string, split at spaces)
  local -a args
  read -ra args <<<"$1"
  echo "Arguments count: ${#args[@]}"
  local i
  for i in "${!args[@]}"; do
    echo "Argument $((i + 1)): ${args[i]}"
  done
}
# What the shortcut and the sign-in value pass for the choices.
choice_args() { # UPDATES(0|1) AUTOCENTER(0|1)
  local args=()
  (($1)) || args+=(/noupdate)
  ((!$2)) || args+=(/autocenter)
  echo "${args[*]}"
}

run_value() {
  ask values "$run_key" | grep '^Quorvane'$'\t' || true
}

expected_uninst_values() {
  local kb=$(( ($(stat -c %s "$instdir/Quorvane.exe") + $(stat -c %s "$instdir/uninstall.exe")) / 1024 ))
  printf '%s\n' \
    "DisplayIcon"$'\t'"REG_SZ"$'\t'"$exe_w" \
    "DisplayName"$'\t'"REG_SZ"$'\t'"Quorvane" \
    "DisplayVersion"$'\t'"REG_SZ"$'\t'"$version" \
    "EstimatedSize"$'\t'"REG_DWORD"$'\t'"$kb" \
    "InstallLocation"$'\t'"REG_SZ"$'\t'"$instdir_w" \
    "NoModify"$'\t'"REG_DWORD"$'\t'"1" \
    "NoRepair"$'\t'"REG_DWORD"$'\t'"1" \
    "Publisher"$'\t'"REG_SZ"$'\t'"Tarnbrook" \
    "QuietUninstallString"$'\t'"REG_SZ"$'\t'"\"$instdir_w\\uninstall.exe\" /S" \
    "UninstallString"$'\t'"REG_SZ"$'\t'"\"$instdir_w\\uninstall.exe\""
}

# What one install leaves: files, shortcut, uninstall entry, sign-in value,
# and the installer's record of the choices.
check_installed() { # AUTOSTART(0|1) UPDATES(0|1) AUTOCENTER(0|1) WHAT [EXTRA FILES]
  local autostart=$1 updates=$2 autocenter=$3 what=$4 extra=${5:-} args
  args=$(choice_args "$updates" "$autocenter")
  expect "$what: files in the install folder" \
    "$(printf '%s\n' $installed_files $extra | sort | xargs)" \
    "$(ls -A "$instdir" | sort | xargs)"
  local f
  for f in Quorvane.exe LICENSE THIRD-PARTY-NOTICES.txt README.txt COMMIT.txt; do
    expect "$what: installed $f is the released one" \
      "$(sha256sum <"$work/zip/$f")" "$(sha256sum <"$instdir/$f" 2>&1)"
  done
  expect "$what: Start-menu shortcut" "$exe_w"$'\t'"$args" "$(ask shortcut "$lnk_w")"
  expect "$what: uninstall entry" "$(expected_uninst_values)" "$(ask values "$uninst_key" | sort)"
  local run=
  if ((autostart)); then
    run="Quorvane"$'\t'"REG_SZ"$'\t'"\"$exe_w\"${args:+ $args}"
  fi
  local actual_run
  actual_run=$(run_value)
  expect "$what: sign-in value" "$run" "$actual_run"
  [[ $run == "$actual_run" ]] || echo "  the Run key holds: $(ask values "$run_key" | xargs)"
  local record
  record="$( ((autostart)) && echo /AUTOSTART || echo /NOAUTOSTART) $( ((updates)) && echo /UPDATE || echo /NOUPDATE)"
  record+=" $( ((autocenter)) && echo /AUTOCENTER || echo /NOAUTOCENTER)"
  expect "$what: the installer's record of the choices" "InstallOptions"$'\t'"REG_SZ"$'\t'"$record" \
    "$(ask values "$own_key" | grep '^InstallOptions' || true)"
}

check_removed() { # WHAT
  [[ ! -e $instdir ]] || fail "$1: install folder still there: $(ls -A "$instdir" | xargs)"
  [[ ! -e $lnk ]] || fail "$1: shortcut still there"
  ! ask values "$uninst_key" >/dev/null || fail "$1: uninstall entry still there"
  ! ask values "$own_key" >/dev/null || fail "$1: the installer's record still there"
  expect "$1: sign-in value" "" "$(run_value)"
}

unpack_zip() {
  rm -rf "$work/zip"
  mkdir -p "$work/zip"
  unzip -q "$dist/$base.zip" -d "$work/zip"
}

# A clone of the last commit in FOLDER, packaged by package.sh there.
package_clone() { # FOLDER [ENV=VALUE...]
  local dir=$1
  shift
  qv_require "git history" git -C "$root" rev-parse HEAD
  rm -rf "$dir"
  git clone -q "$root" "$dir"
  env -u SOURCE_DATE_EPOCH -u QV_SIGN_PKCS12 -u QV_SIGN_PASSWORD -u QV_SIGN_TIMESTAMP_URL \
    QV_BUILD_DIR="$dir/build" "$@" bash "$dir/scripts/package.sh" >"$dir.log" 2>&1
}

# ---- the cases ------------------------------------------------------------
# What /tmp and the home folder hold before the first case; the cleanup
# looks again after the last.
leftovers_snapshot=$build/tests/install/leftovers.json

# A copy of the run's template prefix (made once per run).
case_prefix() {
  local template l
  python3 "$root/tests/install/leftovers.py" snapshot "$leftovers_snapshot" || fail "no snapshot of /tmp and HOME"
  template=$(qv_template "$build") || { fail "no template prefix"; return; }
  for l in $lanes; do
    use_lane "$l"
    qv_stop_wine "$prefix"
    qv_copy_prefix "$template" "$prefix"
  done
}

case_cleanup() {
  local l
  for l in $lanes; do
    use_lane "$l"
    qv_stop_wine "$prefix"
    rm -rf "$prefix" "$work/zip" "$work/old" "$work"/ask.*.err
  done
  python3 "$root/tests/install/leftovers.py" compare "$leftovers_snapshot" ||
    fail "the release cases left files in /tmp or the home folder"
}

# Every mix of the three options, each installed silently and removed again;
# the installer's folder goes with the last file, and its parent that the
# installer made too.
case_silent() {
  start_session
  # The installer makes Programs as well when there is none.
  local programs
  programs=$(dirname "$instdir")
  rmdir "$programs" 2>/dev/null || true
  [[ ! -e $programs ]] || fail "$programs is not empty before the first install: $(ls -A "$programs" | xargs)"
  local row opts autostart updates autocenter
  for row in "|0|1|0" "/AUTOSTART|1|1|0" "/NOUPDATE|0|0|0" "/AUTOSTART /NOUPDATE|1|0|0" \
    "/AUTOCENTER|0|1|1" "/AUTOSTART /AUTOCENTER|1|1|1" "/AUTOSTART /NOUPDATE /AUTOCENTER|1|0|1"; do
    IFS='|' read -r opts autostart updates autocenter <<<"$row"
    # shellcheck disable=SC2086
    install $opts
    check_installed "$autostart" "$updates" "$autocenter" "install ${opts:-(no options)}"
    uninstall
    check_removed "uninstall after ${opts:-(no options)}"
    [[ ! -e $programs ]] || fail "uninstall after ${opts:-(no options)}: the Programs folder the installer made stays"
  done

  # The user's own things stay: another sign-in value, a file of theirs
  # in the folder (which therefore stays too).
  wine reg add "HKCU\\$run_key" /v Other /t REG_SZ /d other.exe /f >/dev/null 2>&1
  install /AUTOSTART
  echo mine >"$instdir/notes.txt"
  uninstall
  expect "a file of the user's stays" "notes.txt" "$(ls -A "$instdir" 2>/dev/null | xargs)"
  expect "another sign-in value stays" "Other"$'\t'"REG_SZ"$'\t'"other.exe" \
    "$(ask values "$run_key" | grep '^Other' || true)"
  rm -rf "$instdir"
  wine reg delete "HKCU\\$run_key" /v Other /f >/dev/null 2>&1
}

# The switches over what is installed: each row is
#   BEFORE | SWITCHES | START AT SIGN-IN | UPDATE CHECKS | CENTER NEW WINDOWS
# BEFORE: "none", "new OPTIONS" (this installer with OPTIONS), "old
# OPTIONS" (1.3.10.179's installer with OPTIONS), "old-run OPTIONS" (the
# same, and then a /noupdate in the sign-in value alone).
choice_rows() {
  local row before opts autostart updates autocenter
  for row in "$@"; do
    IFS='|' read -r before opts autostart updates autocenter <<<"$row"
    local what="over ${before:-nothing}, ${opts:-no switch}"
    # shellcheck disable=SC2086
    case $before in
      none) ;;
      new*) install ${before#new} ;;
      old-run*)
        old_install ${before#old-run}
        wine reg add "HKCU\\$run_key" /v Quorvane /t REG_SZ /d "\"$exe_w\" /noupdate" /f >/dev/null 2>&1 ;;
      old*) old_install ${before#old} ;;
    esac
    # shellcheck disable=SC2086
    install $opts
    check_installed "$autostart" "$updates" "$autocenter" "$what"
    uninstall
    check_removed "uninstall $what"
  done
}

case_choices() {
  start_session
  choice_rows \
    "none||0|1|0" \
    "none|/AUTOSTART|1|1|0" \
    "none|/NOUPDATE|0|0|0" \
    "none|/NOAUTOSTART /UPDATE|0|1|0" \
    "none|/AUTOSTART /NOUPDATE|1|0|0" \
    "none|/AUTOCENTER|0|1|1" \
    "none|/NOAUTOCENTER /NOUPDATE|0|0|0" \
    "new||0|1|0" \
    "new|/AUTOSTART /NOUPDATE|1|0|0" \
    "new /AUTOSTART /NOUPDATE||1|0|0" \
    "new /AUTOSTART /NOUPDATE|/NOAUTOSTART|0|0|0" \
    "new /AUTOSTART /NOUPDATE|/UPDATE|1|1|0" \
    "new /AUTOSTART /NOUPDATE|/NOAUTOSTART /UPDATE|0|1|0" \
    "new /NOUPDATE|/AUTOSTART|1|0|0" \
    "new /AUTOSTART||1|1|0" \
    "new /AUTOCENTER||0|1|1" \
    "new /AUTOSTART /NOUPDATE /AUTOCENTER||1|0|1" \
    "new /AUTOSTART /AUTOCENTER|/NOAUTOCENTER|1|1|0" \
    "new /AUTOCENTER|/NOUPDATE|0|0|1" \
    "new /NOUPDATE|/AUTOCENTER /UPDATE|0|1|1"
}

case_choices_old() {
  start_session
  make_old_setup
  choice_rows \
    "old||0|1|0" \
    "old /AUTOSTART||1|1|0" \
    "old /NOUPDATE||0|0|0" \
    "old /AUTOSTART /NOUPDATE||1|0|0" \
    "old-run /AUTOSTART||1|0|0" \
    "old /AUTOSTART /NOUPDATE|/NOAUTOSTART /UPDATE|0|1|0" \
    "old /NOUPDATE|/UPDATE /AUTOSTART|1|1|0" \
    "old /AUTOSTART /NOUPDATE|/AUTOCENTER|1|0|1"
}

# Installing into another folder (/D=) moves the copy: the choices come
# along, the old copy's files go (and the folders its installer made, once
# empty), what the user put beside them stays; the uninstaller removes the
# folders the installer made, never one the user had.
case_folders() {
  start_session
  local top=$prefix/drive_c/qv-folders top_w='C:\qv-folders'
  rm -rf "$top"
  mkdir -p "$top/User"
  echo mine >"$top/User/user.txt"

  use_instdir "$top_w\\User\\Apps\\Quorvane"
  install /AUTOSTART /NOUPDATE "/D=$instdir_w"
  check_installed 1 0 0 "install into User\\Apps\\Quorvane"
  echo log >"$instdir/Quorvane.log"
  echo bak >"$instdir/Quorvane.bak"

  use_instdir "$top_w\\User\\Other\\Quorvane"
  install "/D=$instdir_w"
  check_installed 1 0 0 "moved to User\\Other\\Quorvane"
  [[ ! -e $top/User/Apps ]] || fail "the old copy's folders stay: $(find "$top/User/Apps" | xargs)"
  echo mine >"$instdir/notes.txt"

  # Straight into a folder the user has, over a running copy.
  start_installed /noupdate
  use_instdir "$top_w\\User"
  install "/D=$instdir_w"
  ask wait 30 || fail "the closed Quorvane was not started again"
  check_installed 1 0 0 "moved to User (the user's folder), over a running copy" "user.txt Quorvane.log Other"
  expect "the old copy keeps the user's file alone" "notes.txt" "$(ls -A "$top/User/Other/Quorvane" | xargs)"
  expect "started again from the new folder, with the kept choice" "$(arguments_lines /noupdate)" \
    "$(log_arguments "$instdir/Quorvane.log")"
  expect "its log's path" "Logfile: \"$instdir_w\\Quorvane.log\"" "$(log_lines "$instdir/Quorvane.log" | sed -n 2p)"

  uninstall
  expect "the user's folder stays, with their things" "Other user.txt" "$(ls -A "$top/User" | xargs)"
  ! ask running || fail "Quorvane still runs after the uninstall"
  rm -rf "$top"
}

# Pages are read once their last control is there.
licence_last="Nothing needs to be accepted. The notices of the code of others in Quorvane.exe are installed beside it, in THIRD-PARTY-NOTICES.txt."
options_last="These choices are kept: installing a newer version starts from them."
finish_text="Quorvane $version is in INSTDIR, with a shortcut in the Start menu. It runs in the tray: right-click its icon for Help and Exit. |  | Hold Left Ctrl + left Win and press C (or the middle mouse button) to centre the foreground window, V to set its position and size, Z to put it back, I to show or hide the icon."

# Every text of the page is whole on its control's font, and no control
# of the page lies over another.
check_layout() { # WHAT LAST_TEXT
  local out
  out=$(ask layout 30 "$2") || fail "$1: $(grep -v $'^fit\t' <<<"$out")"
}

# The wizard: its pages, the options page starting from the installed
# choices, and a Quorvane it closed started once again, by the finish page.
case_wizard() {
  start_session
  local page
  wine "$setup" >/dev/null 2>&1 &
  local wizard=$!
  page=$(ask page 60 "$licence_last") || fail "no licence page: $page"
  grep -qx $'Static\t-\tQuorvane '"$version" <<<"$page" || fail "branding text is not \"Quorvane $version\""
  ! grep -q 'Nullsoft' <<<"$page" || fail "the NSIS build string is shown"
  grep -q $'^Button\t-\tNext >$' <<<"$page" || fail "the licence page has no Next button"
  ! grep -q 'I Agree' <<<"$page" || fail "the licence page asks for acceptance"
  grep -q 'Permission is hereby granted' <<<"$page" || fail "the licence page does not show the licence"
  check_layout "the licence page" "$licence_last"
  ask click "Next >" || fail "wizard: Next >"
  page=$(ask page 30 "$options_last") || fail "no options page: $page"
  expect "options of a first install" $'Button\tunchecked\tStart Quorvane when I sign in\nButton\tunchecked\tCenter new windows\nButton\tchecked\tCheck for updates once a day' \
    "$(grep -E $'^Button\t(un)?checked' <<<"$page")"
  check_layout "the options page" "$options_last"
  ask tick "Start Quorvane when I sign in" 1 || fail "wizard: Start Quorvane when I sign in 1"
  ask tick "Center new windows" 1 || fail "wizard: Center new windows 1"
  ask tick "Check for updates once a day" 0 || fail "wizard: Check for updates once a day 0"
  ask click "Install" || fail "wizard: Install"
  page=$(ask page 60 "Start Quorvane now") || fail "no finish page: $page"
  grep -qF "Quorvane is installed" <<<"$page" || fail "the finish page has no title saying so"
  grep -qxF $'Static\t-\t'"${finish_text/INSTDIR/$instdir_w}" <<<"$page" ||
    fail "the finish page does not say where Quorvane went and how to use it: $page"
  grep -q $'^Button\tchecked\tStart Quorvane now$' <<<"$page" || fail "\"Start Quorvane now\" is not ticked"
  check_layout "the finish page" "Start Quorvane now"
  ask tick "Start Quorvane now" 0 || fail "wizard: Start Quorvane now 0"
  ask click "Finish" || fail "wizard: Finish"
  wait "$wizard" || fail "the wizard's exit code"
  expect "Quorvane processes after a finish without starting it" 0 "$(ask processes Quorvane.exe)"
  check_installed 1 0 1 "installed by the wizard"

  # Again, over the running copy: the page shows what is installed, and
  # the copy the installer closed starts once, from the finish page.
  start_installed /noupdate
  wine "$setup" >/dev/null 2>&1 &
  wizard=$!
  page=$(ask page 60 "$licence_last") || fail "no licence page the second time: $page"
  ask click "Next >" || fail "wizard: Next >"
  page=$(ask page 30 "$options_last") || fail "no options page the second time: $page"
  expect "options over the installed copy" $'Button\tchecked\tStart Quorvane when I sign in\nButton\tchecked\tCenter new windows\nButton\tunchecked\tCheck for updates once a day' \
    "$(grep -E $'^Button\t(un)?checked' <<<"$page")"
  ask click "Install" || fail "wizard: Install"
  page=$(ask page 60 "Start Quorvane now") || fail "no finish page the second time: $page"
  grep -q $'^Button\tchecked\tStart Quorvane now$' <<<"$page" || fail "\"Start Quorvane now\" is not ticked"
  expect "Quorvane processes before Finish (the installer closed it and started none)" 0 \
    "$(ask processes Quorvane.exe)"
  ask click "Finish" || fail "wizard: Finish"
  wait "$wizard" || fail "the wizard's exit code (second time)"
  ask wait 30 || fail "Finish did not start Quorvane"
  sleep 2
  expect "Quorvane processes after Finish" 1 "$(ask processes Quorvane.exe)"
  expect "message boxes after Finish" "" "$(ask boxes)"
  expect "started with the kept choices" "$(arguments_lines "/noupdate /autocenter")" \
    "$(log_arguments "$instdir/Quorvane.log")"
  expect "the closed copy's last log line" "Stop log." "$(log_lines "$instdir/Quorvane.bak" | tail -n 1)"
  uninstall
  check_removed "uninstall after the wizard"

  # At 150 % (144 dpi, which a new wine session takes up), every page
  # still shows its whole text, the finish page with an install folder
  # whose path, one word, is longer than a line of its text.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  qv_stop_wine "$prefix"
  wineserver -p
  use_instdir "$local_w\\Programs\\QuorvaneInAFolderWhoseNameIsLongerThanALineOfTheFinishPage\\Quorvane"
  wine "$setup" "/D=$instdir_w" >/dev/null 2>&1 &
  wizard=$!
  check_layout "the licence page at 150 %" "$licence_last"
  ask click "Next >" || fail "wizard at 150 %: Next >"
  check_layout "the options page at 150 %" "$options_last"
  ask click "Install" || fail "wizard at 150 %: Install"
  check_layout "the finish page at 150 %" "Start Quorvane now"
  ask tick "Start Quorvane now" 0 || fail "wizard at 150 %: Start Quorvane now 0"
  ask click "Finish" || fail "wizard at 150 %: Finish"
  wait "$wizard" || fail "the wizard's exit code at 150 %"
  uninstall
  check_removed "uninstall after the wizard at 150 %"
  wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
  qv_stop_wine "$prefix"
  wineserver -p
}

# The installed exe starts, keeps its log in the install folder, and a new
# session (sign-in) starts it from the Run value with the chosen arguments.
case_autostart() {
  start_session
  local row opts args
  for row in "/AUTOSTART|" "/AUTOSTART /NOUPDATE|/noupdate" "/AUTOSTART /NOUPDATE /AUTOCENTER|/noupdate /autocenter"; do
    IFS='|' read -r opts args <<<"$row"
    # shellcheck disable=SC2086
    install $opts
    qv_stop_wine "$prefix"
    wine wineboot >/dev/null 2>&1 || true
    ask wait 30 || fail "$opts: Quorvane not started at sign-in"
    expect "$opts: log path" "Logfile: \"$instdir_w\\Quorvane.log\"" "$(log_lines "$instdir/Quorvane.log" | sed -n 2p)"
    expect "$opts: arguments from the Run value" "$(arguments_lines "$args")" "$(log_arguments "$instdir/Quorvane.log")"
    ask close 15 || fail "$opts: Quorvane did not close"
    expect "$opts: last log line" "Stop log." "$(last_log_line)"
    uninstall
    check_removed "uninstall after $opts"
  done
}

# Installing over 1.3.10.179 and over the same version while Quorvane runs:
# it is closed first and, the install silent, started again with the kept
# choices; removing it while it runs closes it.
case_running() {
  start_session
  # The older release: a different exe (the tests' build of the program).
  make_old_setup "$build/QuorvaneLocal.exe"
  old_install /NOUPDATE

  local what
  for what in "over $old_release" "over the same version"; do
    start_installed /noupdate
    install
    ask wait 30 || fail "$what: the closed Quorvane was not started again"
    expect "$what: one Quorvane" 1 "$(ask processes Quorvane.exe)"
    expect "$what: last log line of the closed Quorvane" "Stop log." \
      "$(log_lines "$instdir/Quorvane.bak" | tail -n 1)"
    expect "$what: started again with the kept choice" "$(arguments_lines /noupdate)" \
      "$(log_arguments "$instdir/Quorvane.log")"
    ask close 15 || fail "$what: Quorvane did not close"
    rm -f "$instdir/Quorvane.log" "$instdir/Quorvane.bak"
    check_installed 0 0 0 "install $what"
  done

  # Nothing ran: nothing is started.
  install
  ! ask running || fail "a silent install started Quorvane, which was not running"

  start_installed /noupdate
  uninstall
  ! ask running || fail "Quorvane still runs after the uninstall"
  check_removed "uninstall while running"
}

# A release signed with a throwaway code-signing certificate: the exe in the
# zip, the installer and the uninstaller it installs all verify; a wrong
# password fails package.sh and leaves nothing in dist/; a signing command
# that fails fails makensis.
case_signing() {
  qv_require osslsigncode command -v osslsigncode
  qv_require openssl command -v openssl
  local keys=$work/clones/keys clone=$work/clones/signed
  rm -rf "$work/clones/signed" "$keys"
  mkdir -p "$keys"
  (umask 077 && echo "a throwaway secret" >"$keys/pass")
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 30 \
    -subj "/CN=Quorvane test signing" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1 || fail "no test certificate"
  openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/cert.p12" \
    -passout "file:$keys/pass" >/dev/null 2>&1 || fail "no PKCS#12 file"

  package_clone "$clone" QV_SIGN_PKCS12="$keys/cert.p12" QV_SIGN_PASSWORD="a throwaway secret" ||
    { cat "$clone.log"; fail "package.sh with a certificate"; return; }
  verify() { # WHAT FILE
    osslsigncode verify -CAfile "$keys/cert.pem" -in "$2" >"$work/clones/verify.log" 2>&1 ||
      { cat "$work/clones/verify.log"; fail "$1 does not verify"; }
  }
  rm -rf "$work/clones/signed-zip"
  unzip -q "$clone/dist/$base.zip" -d "$work/clones/signed-zip"
  verify "the zip's Quorvane.exe" "$work/clones/signed-zip/Quorvane.exe"
  verify "the installer" "$clone/dist/$base-setup.exe"
  (cd "$clone/dist" && sha256sum -c --quiet SHA256SUMS) || fail "signed release: SHA256SUMS"

  start_session
  local signed_setup=$clone/dist/$base-setup.exe rc=0
  wine "$signed_setup" /S >/dev/null 2>&1 || rc=$?
  expect "signed installer exit code" 0 "$rc"
  verify "the installed uninstall.exe" "$instdir/uninstall.exe"
  verify "the installed Quorvane.exe" "$instdir/Quorvane.exe"
  uninstall
  check_removed "uninstall of the signed release"

  rc=0
  (cd "$clone" && env -u SOURCE_DATE_EPOCH QV_BUILD_DIR="$clone/build" QV_SIGN_PKCS12="$keys/cert.p12" \
    QV_SIGN_PASSWORD="not the password" bash scripts/package.sh >"$clone.wrong.log" 2>&1) || rc=$?
  ((rc != 0)) || fail "package.sh succeeded with a wrong password"
  expect "dist/ after a wrong password" "" "$(ls -A "$clone/dist" 2>/dev/null)"
  expect "the build's release files after a wrong password" "" "$(ls -A "$clone/build/dist" 2>/dev/null)"

  printf '#!/bin/sh\nexit 1\n' >"$keys/failing-sign.sh"
  rm -f "$keys/setup.exe"
  if makensis -V1 -NOCD -DQV_VERSION="$version" -DQV_STAGE="$work/clones/signed-zip" -DQV_ICON="$root/res/Quorvane.ico" \
    -DQV_OUTFILE="$keys/setup.exe" -DQV_SIGN="$keys/failing-sign.sh" "$root/installer/Quorvane.nsi" >/dev/null 2>&1; then
    fail "makensis succeeded although signing failed"
  fi
  rm -rf "$keys" "$clone" "$work/clones/signed-zip"
}

case_"$case_name"
if ((failures > 0)); then
  echo "$case_name: $failures failure(s)"
  exit 1
fi
echo "$case_name: passed"
