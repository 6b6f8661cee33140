#!/bin/sh
# Mounts (or unmounts) the small file system on which the log's failed-write
# test fills the disk. A tmpfs needs root; without it the mount fails loudly
# and ctest does not run the test that needs it.
set -u
action=$1
dir=$2
case "$action" in
mount)
    mkdir -p "$dir" || exit 1
    if mountpoint -q "$dir"; then
        exit 0
    fi
    # Room for the probe's copy (about 2.5 MB) and its log, no more.
    if ! mount -t tmpfs -o size=4m,mode=0777 qv-smallfs "$dir"; then
        echo "cannot mount a tmpfs on $dir (needs root)" >&2
        exit 1
    fi
    ;;
umount)
    if mountpoint -q "$dir"; then
        umount "$dir" || umount -l "$dir"
    fi
    rmdir "$dir" 2>/dev/null
    exit 0
    ;;
*)
    echo "usage: $0 mount|umount DIR" >&2
    exit 2
    ;;
esac
