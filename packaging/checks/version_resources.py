"""Reads each Windows program's version resource back from the built file and compares it with the
version the build recorded for the program and, where the program prints its version, with what
it prints under Wine.

    version_resources.py VERSIONS.TXT WINE-RUN PROGRAM.exe[=VERSION-OPTION]...
"""
import argparse
import os
import subprocess
import sys

import pefile


def resource_versions(path):
    pe = pefile.PE(path)
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return numbers, strings


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("versions", help="the build's versions.txt")
    parser.add_argument("wine_run", help="scripts/wine-run.sh")
    parser.add_argument("programs", nargs="+", metavar="PROGRAM.exe[=VERSION-OPTION]")
    args = parser.parse_args()
    if not os.access(args.wine_run, os.X_OK):
        parser.error(f"{args.wine_run} is not a program")
    try:
        with open(args.versions) as listing:
            rows = [line.split() for line in listing if line.strip()]
    except OSError as error:
        parser.error(f"cannot read {args.versions}: {error.strerror}")
    if any(len(row) != 2 for row in rows):
        parser.error(f"{args.versions} holds a line that is not 'program version'")
    recorded = dict(rows)
    for argument in args.programs:
        path = argument.partition("=")[0]
        program = os.path.splitext(os.path.basename(path))[0]
        if not os.path.isfile(path):
            parser.error(f"no program {path}")
        with open(path, "rb") as start:
            if start.read(2) != b"MZ":
                parser.error(f"{path} is not a Windows program")
        if program not in recorded:
            parser.error(f"{args.versions} records no version of {program}")
    return recorded, args.wine_run, args.programs


def main():
    recorded, wine_run, programs = arguments()
    failures = []
    for argument in programs:
        path, _, option = argument.partition("=")
        program = os.path.splitext(os.path.basename(path))[0]
        version = recorded[program]
        numbers, strings = resource_versions(path)
        wanted = [int(n) for n in version.split(".")] + [0] * (4 - version.count(".") - 1)
        seen = {"fixed FILEVERSION": ".".join(map(str, numbers)),
                "FileVersion": strings.get("FileVersion"),
                "ProductVersion": strings.get("ProductVersion"),
                "OriginalFilename": strings.get("OriginalFilename")}
        if numbers != wanted:
            failures.append(f"{program}: resource FILEVERSION {seen['fixed FILEVERSION']}, "
                            f"version {version}")
        for key in ("FileVersion", "ProductVersion"):
            if seen[key] != version:
                failures.append(f"{program}: resource {key} {seen[key]}, version {version}")
        if seen["OriginalFilename"] != os.path.basename(path):
            failures.append(f"{program}: resource OriginalFilename {seen['OriginalFilename']}")
        if option:
            printed = subprocess.run([wine_run, path, option], capture_output=True, text=True,
                                     timeout=120).stdout.strip()
            if printed != version:
                failures.append(f"{program} {option} prints {printed!r}, resource says {version}")
        print(f"{program}: {seen}{'' if not option else ', prints ' + repr(printed)}")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


sys.exit(main())
