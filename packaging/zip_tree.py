"""Zips one folder (under its own name) the same way every time: names sorted, every time stamp
SOURCE_DATE_EPOCH, plain 0644 files, no owners or extra fields.

    SOURCE_DATE_EPOCH=SECONDS zip_tree.py FOLDER OUTPUT.zip
"""
import argparse
import os
import time
import zipfile


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the folder to zip; it holds only plain files")
    parser.add_argument("output", help="the zip file to write, outside the folder")
    args = parser.parse_args()
    if not os.path.isdir(args.folder):
        parser.error(f"{args.folder} is not a folder")
    folder = os.path.realpath(args.folder)
    if os.path.dirname(os.path.realpath(args.output)) == folder:
        parser.error(f"{args.output} would be written into the folder it zips")
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        parser.error(f"SOURCE_DATE_EPOCH must be whole seconds since 1970, not {epoch!r}")
    names = sorted(os.listdir(folder))
    odd = [name for name in names if not os.path.isfile(os.path.join(folder, name))
           or os.path.islink(os.path.join(folder, name))]
    if odd:
        parser.error(f"{folder} holds more than plain files: {', '.join(odd)}")
    return folder, names, args.output, int(epoch)


def main():
    folder, names, output, epoch = arguments()
    # A zip cannot hold a time before 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    top = os.path.basename(folder)
    with zipfile.ZipFile(output, "w") as archive:
        for name in names:
            entry = zipfile.ZipInfo(f"{top}/{name}", date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3
            entry.external_attr = 0o100644 << 16
            with open(os.path.join(folder, name), "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)


main()
