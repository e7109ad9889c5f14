# -*- coding: utf-8 -*-
# A fleet of emulated hosts for the rollout tests and the timing: one lab per host, made by
# tessel-emu as its default lab and then edited (controllers left out, steppings changed,
# firmware made older or current, a download fault), the image bundle the rollout installs, and
# an inventory whose hosts run locally.

import hashlib
import json
import os
import re
import subprocess

BUNDLE_VERSION = "1.33.0.0"

# The default lab's controllers and what a firmware image for each must carry to be accepted.
CHIPS = {
    "ioc0": dict(chip="T420E", nvdata="0x2d03", product="SAS T420E", flash_2mb=True),
    "ioc2": dict(chip="T420", nvdata="0x2b01", product="SAS T420", flash_2mb=False),
    "ioc5": dict(chip="T470", nvdata="0x2d03", product="SAS T470", flash_2mb=True),
}
REVISIONS = {"ioc0": 2, "ioc2": 1, "ioc5": None}  # T470 images fit every revision

# Per variant and controller: the firmware version to install in the lab ("stock" keeps the
# default lab's), "gone" to leave the controller out, or (version, pci_revision) to change the
# stepping too. The bundle holds images for T420E(B1), T420(B0) and every T470 at 1.33.
VARIANTS = (
    ("stock", {}),  # 1.32, 1.29, 1.32: all three older
    ("current", {"ioc0": BUNDLE_VERSION, "ioc2": BUNDLE_VERSION, "ioc5": BUNDLE_VERSION}),
    ("t420-older", {"ioc0": BUNDLE_VERSION, "ioc5": BUNDLE_VERSION}),
    ("two-controllers", {"ioc0": "1.31.0.0", "ioc2": BUNDLE_VERSION, "ioc5": "gone"}),
    ("other-stepping", {"ioc0": ("1.30.0.0", 4), "ioc5": BUNDLE_VERSION}),
    ("current-without-t420", {"ioc0": BUNDLE_VERSION, "ioc2": "gone", "ioc5": BUNDLE_VERSION}),
)


def run(command, **kwargs):
    return subprocess.run(
        command, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs
    )


def build_firmware(tool, ioc, version, revision, out):
    board = CHIPS[ioc]
    command = [
        tool,
        "firmware",
        "--chip",
        board["chip"],
        "--version",
        version,
        "--bootloader",
        "4096",
    ]
    if revision is not None:
        command += ["--revision", str(revision)]
    if board["chip"] == "T470":
        command += ["--init", "2048", "--cbb-version", "1.02.03.04.0005"]
    if board["flash_2mb"]:
        command.append("--flash-2mb")
    command += [
        "--nvdata-version",
        board["nvdata"],
        "--vendor",
        "KELMAR",
        "--product",
        board["product"],
    ]
    run(command + ["--out", out])
    return out


def make_bundle(tool, directory):
    os.makedirs(directory, exist_ok=True)
    return [
        build_firmware(
            tool,
            ioc,
            BUNDLE_VERSION,
            REVISIONS[ioc],
            os.path.join(directory, "%s.bin" % board["chip"]),
        )
        for ioc, board in CHIPS.items()
    ]


def set_key(conf, key, value):
    with open(conf) as f:
        lines = f.read().splitlines()
    lines = [line for line in lines if not line.startswith(key + " ")] + ["%s = %s" % (key, value)]
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")


def make_lab(emu, tool, lab, changes, faults=()):
    run([emu, "-s", "-ver"], env=dict(os.environ, TESSEL_LAB=lab))  # creates the default lab
    for ioc, change in changes.items():
        path = os.path.join(lab, ioc)
        if change == "gone":
            run(["rm", "-r", path])
            continue
        version, revision = change if isinstance(change, tuple) else (change, REVISIONS[ioc])
        if revision != REVISIONS[ioc]:
            set_key(os.path.join(path, "controller.conf"), "pci_revision", revision)
        image = build_firmware(tool, ioc, version, revision, os.path.join(lab, "tmp-%s.bin" % ioc))
        for region in ("firmware.bin", "backup.bin"):
            run(["cp", image, os.path.join(path, "regions", region)])
        os.remove(image)
    for ioc, key, value in faults:
        set_key(os.path.join(lab, ioc, "controller.conf"), key, value)


def make_fleet(root, emu, tool, hosts, faults=None, variants=VARIANTS):
    """Labs under root/labs, the bundle under root/bundle, root/inventory.yml. Host i (from 1)
    takes variant (i - 1) modulo their count; faults maps a host to the stock lab with those
    (ioc, key, value) lines. Each host keeps its backups in root/backups/<host>."""
    bundle = make_bundle(tool, os.path.join(root, "bundle"))
    faults = faults or {}
    hostvars = {}
    for i in range(1, hosts + 1):
        name = "host%02d" % i
        lab = os.path.join(root, "labs", name)
        if name in faults:
            make_lab(emu, tool, lab, {}, faults[name])
        else:
            make_lab(emu, tool, lab, variants[(i - 1) % len(variants)][1])
        hostvars[name] = {
            "tessel_env": {"TESSEL_LAB": lab},
            "rollout_backup_dir": os.path.join(root, "backups", name),
        }
    fleet = {
        "hosts": hostvars,
        "vars": {
            "ansible_connection": "local",
            "ansible_python_interpreter": "/usr/bin/python3",
            "tessel_path": emu,
            "tessel_image_tool": tool,
            "tessel_capture_tool": emu.replace("tessel-emu", "tessel-capture-emu"),
            "tessel_emulator": emu,
            "rollout_images": bundle,
        },
    }
    # JSON is YAML, which the inventory reads with its types (an INI group variable is a string).
    with open(os.path.join(root, "inventory.yml"), "w") as f:
        json.dump({"fleet": fleet}, f, indent=1)
    names = sorted(hostvars)
    return names, bundle


def lab_digest(lab):
    """One hash over every file of a lab: names and contents."""
    digest = hashlib.sha256()
    for directory, dirs, files in sorted(os.walk(lab)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(directory, name)
            digest.update(os.path.relpath(path, lab).encode() + b"\0")
            with open(path, "rb") as f:
                digest.update(f.read())
    return digest.hexdigest()


def firmware_versions(lab):
    """{ioc: 'major.minor.unit.dev'} from each controller's firmware region (FWVersion, 0x24)."""
    versions = {}
    for ioc in sorted(os.listdir(lab)):
        region = os.path.join(lab, ioc, "regions", "firmware.bin")
        if os.path.exists(region):
            with open(region, "rb") as f:
                word = f.read()[0x24:0x28]
            versions[ioc] = ".".join(str(b) for b in reversed(word))
    return versions


def converged_versions(lab):
    """What each controller runs once the bundle went everywhere it fits: the bundle's version
    where an image is made for the controller's stepping, its own version elsewhere."""
    versions = firmware_versions(lab)
    for ioc in versions:
        with open(os.path.join(lab, ioc, "controller.conf")) as f:
            revision = int(re.search(r"^pci_revision = (\S+)", f.read(), re.M).group(1), 0)
        if REVISIONS[ioc] in (None, revision):
            versions[ioc] = BUNDLE_VERSION
    return versions


if __name__ == "__main__":
    # fleet.py ROOT HOSTS: a fleet without a faulty host, for the timing.
    import sys

    BIN = os.environ["TESSEL_BIN"]
    make_fleet(
        sys.argv[1],
        os.path.join(BIN, "tessel-emu"),
        os.path.join(BIN, "tessel-image"),
        int(sys.argv[2]),
    )
