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


def make_plan(controllers, image, selectors):
    """(to_flash, kept): to_flash holds the selected controllers of a matching chip that run an
    older version; kept says why each other selected controller is left as it is. A selected
    controller that is not operational stops the plan: tessel would flash it blindly."""
    field = listed_field(image)
    wanted = parse_version(image["version"])
    to_flash, kept = [], []
    for controller in select_controllers(controllers, selectors):
        if not controller["operational"]:
            raise PlanError(
                "controller %d (%s) is not operational" % (controller["number"], controller["pci_address"])
            )
        entry = {
            "number": controller["number"],
            "pci_address": controller["pci_address"],
            "chip": controller["chip"],
            "current": controller[field],
        }
        current = parse_version(controller[field])
        if not image_fits(image, controller["chip"]):
            kept.append(dict(entry, reason="chip"))
        elif current is not None and current >= wanted:
            kept.append(dict(entry, reason="current"))
        else:
            to_flash.append(dict(entry, target=image["version"]))
    return to_flash, kept
