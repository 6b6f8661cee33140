"""Fixes the staged release files and writes the portable zip, so that the
same sources give the same bytes whoever builds them, wherever and when.

    pack.py EPOCH STAGE ZIP FILE...

Each FILE in STAGE gets the modification time EPOCH and the mode 0644
(makensis stores each payload file's time; the zip stores time and
mode). The zip holds them in the order given, each deflated at level 9,
with the time EPOCH in UTC and the mode 0644 from a Unix host, and
nothing else: no extra fields (access or change times), no comment.
"""
import os
import sys
import time
import zipfile

ZIP_EPOCH_MIN = 315532800  # 1980-01-01 00:00 UTC, the earliest time a zip can hold


def main(epoch, stage, zip_path, names):
    epoch = max(int(epoch), ZIP_EPOCH_MIN)
    for name in names:
        path = os.path.join(stage, name)
        os.chmod(path, 0o644)
        os.utime(path, (epoch, epoch))
    stamp = time.gmtime(epoch)[:6]
    tmp = zip_path + ".part"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in names:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that external_attr is a mode
            info.external_attr = (0o100644 & 0xFFFF) << 16
            with open(os.path.join(stage, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, zip_path)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: pack.py EPOCH STAGE ZIP FILE...")
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
