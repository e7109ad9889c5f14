"""Zips one folder (under its own name) the same way every time: names sorted, every time stamp
SOURCE_DATE_EPOCH, plain 0644 files, no owners or extra fields.

    zip_tree.py FOLDER OUTPUT.zip
"""
import os
import sys
import time
import zipfile

folder, output = sys.argv[1], sys.argv[2]
# A zip cannot hold a time before 1980.
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
top = os.path.basename(os.path.normpath(folder))
with zipfile.ZipFile(output, "w") as archive:
    for name in sorted(os.listdir(folder)):
        entry = zipfile.ZipInfo(f"{top}/{name}", date_time=stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 3
        entry.external_attr = 0o100644 << 16
        with open(os.path.join(folder, name), "rb") as source:
            archive.writestr(entry, source.read(), compresslevel=9)
