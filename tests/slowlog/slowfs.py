#!/usr/bin/python3
"""A pass-through file system whose log writes stall, like a log on a slow
share, a USB stick or behind a scanning antivirus.

    slowfs.py BACKING MOUNTPOINT DELAY_SECONDS

Everything under MOUNTPOINT is BACKING's. While a file named "stall" is at
the top of the file system, every write() to a file whose name ends in
".log" sleeps DELAY_SECONDS before it is done; other files, reads and
renames are never slowed. Requests are served on threads of their own, so
a sleeping write holds up nothing else. Runs in the foreground until it is
unmounted.
"""
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class SlowLogFS(Operations):
    def __init__(self, root, delay):
        self.root = os.path.realpath(root)
        self.delay = delay

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def __call__(self, op, path, *args):
        # Every OSError reaches the caller as its errno, as from a disk.
        try:
            return super().__call__(op, self._full(path), *args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def getattr(self, path, fh=None):
        st = os.lstat(path)
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
                "st_atime", "st_mtime", "st_ctime")
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(path)

    def statfs(self, path):
        sv = os.statvfs(path)
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")
        return {k: getattr(sv, k) for k in keys}

    def access(self, path, mode):
        if not os.access(path, mode):
            raise FuseOSError(errno.EACCES)

    def open(self, path, flags):
        return os.open(path, flags)

    def create(self, path, mode, fi=None):
        return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        if path.endswith(".log") and os.path.exists(os.path.join(self.root, "stall")):
            time.sleep(self.delay)
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        if fh is None:
            os.truncate(path, length)
        else:
            os.ftruncate(fh, length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def rename(self, old, new):
        os.rename(old, self._full(new))

    def unlink(self, path):
        os.unlink(path)

    def mkdir(self, path, mode):
        os.mkdir(path, mode)

    def rmdir(self, path):
        os.rmdir(path)

    def chmod(self, path, mode):
        os.chmod(path, mode)

    def chown(self, path, uid, gid):
        os.chown(path, uid, gid)

    def utimens(self, path, times=None):
        os.utime(path, times)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: slowfs.py BACKING MOUNTPOINT DELAY_SECONDS")
    FUSE(SlowLogFS(sys.argv[1], float(sys.argv[3])), sys.argv[2],
         foreground=True, nothreads=False)
