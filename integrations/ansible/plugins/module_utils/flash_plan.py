# -*- coding: utf-8 -*-
# Which controllers an image goes to: the selection, the chip match and the version test, decided
# from the gathered controllers alone, so check mode, a rehearsal and a real run make the same
# plan.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import re

from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import parse_version


class PlanError(Exception):
    pass


PCI_SELECTOR = re.compile(r"^[0-9a-fA-F]{2}:[0-9a-fA-F]{2}:[0-9a-fA-F]{2}:[0-9a-fA-F]{2}$")

# Chip families by name prefix: the chip code that SeqCodeVersion carries and the PCI device ids
# whose option ROMs belong to them.
CHIP_FAMILIES = (
    ("T410E", 0x040E, (0x0056, 0x0057)),
    ("T420E", 0x040E, (0x0058, 0x0059)),
    ("T410", 0x0410, (0x0050, 0x0051)),
    ("T420", 0x0420, (0x0054, 0x0055)),
    ("T470", 0x0470, (0x0060, 0x0062)),
)
CHIP_NAME = re.compile(r"^(?P<family>T4\d0E?)\((?P<stepping>[A-C][0-4])\)$")


def chip_of_name(name):
    """'T420E(B1)' -> (family 'T420E', chip code 0x040E, stepping code 0xB1, device ids)."""
    m = CHIP_NAME.match(name or "")
    if not m:
        return None
    for family, code, devices in CHIP_FAMILIES:
        if family == m.group("family"):
            return family, code, int(m.group("stepping"), 16), devices
    return None


def family_of_device(device_id):
    for family, _code, devices in CHIP_FAMILIES:
        if device_id in devices:
            return family
    return None


def select_controllers(controllers, selectors):
    """Controllers named by 'all', numbers or PCI addresses ('00:05:00:00'), in list order."""
    if not selectors or "all" in [str(s) for s in selectors]:
        return list(controllers)
    wanted = set()
    for selector in selectors:
        text = str(selector).strip()
        if text.isdigit():
            found = [c for c in controllers if c["number"] == int(text)]
        elif PCI_SELECTOR.match(text):
            found = [c for c in controllers if c["pci_address"] == text.lower()]
        else:
            raise PlanError("%r is neither 'all', a controller number nor a PCI address" % text)
        if not found:
            raise PlanError("no controller is %s" % text)
        wanted.update(c["number"] for c in found)
    return [c for c in controllers if c["number"] in wanted]


def image_fits(image, chip_name):
    """Whether tessel would take this image for a controller of that chip and stepping."""
    chip = chip_of_name(chip_name)
    if chip is None:
        return False
    family, code, stepping, _devices = chip
    if image["kind"] == "firmware":
        return image["chip_code"] == code and image["stepping"] in (None, stepping)
    return family_of_device(image["device_id"]) == family


def listed_field(image):
    """The column of the listing that shows the version this image replaces."""
    if image["kind"] == "firmware":
        return "firmware"
    return "bios" if image["rom_type"] == "x86" else "efi"


def make_plan(controllers, images, selectors, install_absent=False):
    """(to_flash, kept) for the selected controllers. Each controller takes, for every listed
    version (firmware; or x86 BIOS and EFI), the newest of the images made for its chip and
    stepping, when it runs an older version. A region that holds no such image gets one only
    with install_absent; kept says why a controller or version is left as it is (current, chip,
    absent, unreadable). A selected controller that is not operational stops the plan: tessel
    would flash it without its checks of the running firmware."""
    to_flash, kept = [], []
    for controller in select_controllers(controllers, selectors):
        if not controller["operational"]:
            raise PlanError(
                "controller %d (%s) is not operational"
                % (controller["number"], controller["pci_address"])
            )
        entry = dict((key, controller[key]) for key in ("number", "pci_address", "chip"))
        newest = {}
        for image in images:
            field = listed_field(image)
            if image_fits(image, controller["chip"]) and (
                field not in newest
                or parse_version(image["version"]) > parse_version(newest[field]["version"])
            ):
                newest[field] = image
        if not newest:
            kept.append(dict(entry, reason="chip"))
        for field, image in sorted(newest.items()):
            current = dict(entry, field=field, current=controller[field])
            state = controller["image_states"][field]
            running = parse_version(controller[field])
            if state == "unreadable":
                kept.append(dict(current, reason="unreadable"))
            elif state == "no_image" and not install_absent:
                kept.append(dict(current, reason="absent"))
            elif running is not None and running >= parse_version(image["version"]):
                kept.append(dict(current, reason="current"))
            else:
                to_flash.append(dict(current, target=image["version"], image=image["path"]))
    return to_flash, kept
