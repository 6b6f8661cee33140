#!/bin/sh
# Mounts (or unmounts) the stalling file system of the slow-log test:
# slowfs.py over a backing folder, both inside the build folder.
#   slowfs.sh mount DIR DELAY_SECONDS   DIR/backing shown at DIR/mnt
#   slowfs.sh umount DIR
# Without /dev/fuse (a container that was not given it) the mount fails
# and says so, and ctest does not run the test that needs it.
set -u
action=$1
dir=$2
mnt=$dir/mnt
here=$(cd "$(dirname "$0")" && pwd)
case "$action" in
mount)
    if [ ! -c /dev/fuse ]; then
        echo "missing: /dev/fuse (needed by this test: the slow-log file system, with fuse3 and python3-fusepy)" >&2
        exit 1
    fi
    if mountpoint -q "$mnt" 2>/dev/null; then
        fusermount -u "$mnt" 2>/dev/null || umount -l "$mnt"
    fi
    rm -rf "$dir/backing"
    mkdir -p "$dir/backing" "$mnt" || exit 1
    # Debian's fusepy module, which the PATH's python3 may not see.
    setsid /usr/bin/python3 "$here/slowfs.py" "$dir/backing" "$mnt" "$3" \
        </dev/null >"$dir/slowfs.out" 2>&1 &
    echo $! >"$dir/slowfs.pid"
    for _ in $(seq 1 100); do
        if mountpoint -q "$mnt"; then
            exit 0
        fi
        if ! kill -0 "$(cat "$dir/slowfs.pid")" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    echo "slowfs: the file system did not mount on $mnt:" >&2
    cat "$dir/slowfs.out" >&2
    exit 1
    ;;
umount)
    if mountpoint -q "$mnt" 2>/dev/null; then
        fusermount -u "$mnt" 2>/dev/null || umount -l "$mnt"
    fi
    if [ -f "$dir/slowfs.pid" ]; then
        pid=$(cat "$dir/slowfs.pid")
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        rm -f "$dir/slowfs.pid"
    fi
    rm -rf "$dir/backing" "$mnt"
    exit 0
    ;;
*)
    echo "usage: $0 mount DIR DELAY_SECONDS | umount DIR" >&2
    exit 2
    ;;
esac
