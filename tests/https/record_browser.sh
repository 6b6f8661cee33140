#!/bin/sh
# Stands in for the desktop's browser: winebrowser runs it with the address
# that the program asked the shell to open, and it records that address.
[ -n "$QV_BROWSER_RECORD" ] || exit 1
printf '%s\n' "$1" >>"$QV_BROWSER_RECORD"
