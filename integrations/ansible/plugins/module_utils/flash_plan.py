# -*- coding: utf-8 -*-
# Which controllers an image goes to: the selection, the chip match and the version test, decided
# from the gathered controllers alone, so check mode and a real run make the same plan.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import re

try:
    from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
        chip_of_name,
        family_of_device,
        parse_version,
    )
except ImportError:  # the unit tests load the parsers beside this file
    from tessel_output import chip_of_name, family_of_device, parse_version


class PlanError(Exception):
    pass


PCI_SELECTOR = re.compile(r"^[0-9a-fA-F]{2}:[0-9a-fA-F]{2}:[0-9a-fA-F]{2}:[0-9a-fA-F]{2}$")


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


def make_plan(controllers, images, selectors):
    """(to_flash, kept) for the selected controllers. Each controller takes, for every listed
    version (firmware; or x86 BIOS and EFI), the newest of the images made for its chip and
    stepping, when it runs an older version; kept says why a controller or version is left as it
    is. A selected controller that is not operational stops the plan: tessel would flash it
    without its checks of the running firmware."""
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
            running = parse_version(controller[field])
            if running is not None and running >= parse_version(image["version"]):
                kept.append(dict(current, reason="current"))
            else:
                to_flash.append(dict(current, target=image["version"], image=image["path"]))
    return to_flash, kept
