"""Reads each Windows program's version resource back from the built file and compares it with the
version the build recorded for the program and, where the program prints its version, with what
it prints under Wine.

    version_resources.py VERSIONS.TXT WINE-RUN PROGRAM.exe[=VERSION-OPTION]...
"""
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


def main():
    recorded = dict(line.split() for line in open(sys.argv[1]) if line.strip())
    wine_run = sys.argv[2]
    failures = []
    for argument in sys.argv[3:]:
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
