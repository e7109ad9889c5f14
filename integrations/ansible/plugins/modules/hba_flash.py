#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: hba_flash
short_description: Brings SAS controllers to firmware or BIOS images with tessel
description:
  - Reads each image's version and chip with C(tessel-image info), gathers the controllers like
    M(tesselkit.hba.hba_facts), and flashes only the selected controllers that run an older
    version than the newest image made for their chip and stepping, one
    C(tessel -s -c N -f FILE) (or C(-b FILE)) per controller and image.
  - Several images make a bundle for a mixed fleet - one per chip, or for BIOS an x86 and an EFI
    image; controllers for which no image is made are kept as they are.
  - Afterwards the controllers are listed again; a flashed controller that does not report the
    image's version fails the module.
  - The first failing flash stops the module; the result carries tessel's lines and exit status.
  - A selected controller that is not operational fails the module before anything is written
    (tessel itself would flash it without its checks of the running firmware).
version_added: "1.0.0"
author: Kit developers
extends_documentation_fragment:
  - tesselkit.hba.tessel
options:
  images:
    description:
      - Paths of the image files on the managed host.
    type: list
    elements: path
    required: true
    aliases: [image]
  kind:
    description:
      - C(firmware) for firmware images (tessel C(-f)), C(bios) for x86 BIOS or EFI option ROMs
        (tessel C(-b)). Every file must be of that kind.
    type: str
    choices: [firmware, bios]
    default: firmware
  controllers:
    description:
      - The controllers to bring to the image - C(all), controller numbers, or PCI addresses as
        the listings print them (C(00:05:00:00)).
    type: list
    elements: str
    default: [all]
  image_tool:
    description:
      - Path of C(tessel-image), which describes the image.
    type: str
    default: tessel-image
notes:
  - In check mode the module reports what it would flash and writes nothing.
  - The version test is the module's own - a controller whose version equals the image's is left
    alone; older is flashed; a different chip or stepping is kept as it is.
"""

EXAMPLES = r"""
- name: Firmware 1.33 on every controller that runs an older one
  tesselkit.hba.hba_flash:
    images:
      - /srv/fw/t420e-b1-1.33.0.0.bin
      - /srv/fw/t420-b0-1.33.0.0.bin

- name: An x86 BIOS on the controller at 05:00.0 only
  tesselkit.hba.hba_flash:
    image: /srv/fw/bios-7.22.rom
    kind: bios
    controllers: ["00:05:00:00"]
"""

RETURN = r"""
images:
  description: What each image is, as C(tessel-image info) described it.
  returned: always
  type: list
  elements: dict
  sample:
    - {path: /srv/fw/t420-b0-1.33.0.0.bin, kind: firmware, version: "01.33.00.00",
       seq_code: 270512, chip_code: 1056, stepping: 176}
flashed:
  description: Controllers flashed (in check mode - that would be flashed), each with number,
    pci_address, chip, field (the listed version the image replaces - firmware, bios or efi),
    current (that version before), target and image.
  returned: always
  type: list
  elements: dict
kept:
  description: Selected controllers left as they are, each with its reason - C(current) (runs
    the newest image's version or a newer one; with field and current) or C(chip) (no image is
    made for its chip and stepping).
  returned: always
  type: list
  elements: dict
controllers:
  description: The controllers as listed after flashing (before, in check mode or when nothing
    was flashed); entries as M(tesselkit.hba.hba_facts) returns them.
  returned: success
  type: list
  elements: dict
rc:
  description: Exit status of the tessel run that failed.
  returned: failure
  type: int
stdout_lines:
  description: Lines of the tessel run that failed, or of the output that could not be read.
  returned: failure
  type: list
  elements: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tesselkit.hba.plugins.module_utils.flash_plan import (
    PlanError,
    make_plan,
)
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
    TesselOutputError,
    parse_image_info,
)
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_run import (
    COMMON_ARGUMENT_SPEC,
    Tessel,
    TesselRunError,
    fail_with,
)

FLASH_OPTION = {"firmware": "-f", "bios": "-b"}


def describe_image(module, path):
    command = [module.params["image_tool"], "info", path]
    rc, out, err = module.run_command(command)
    if rc != 0:
        raise TesselRunError(
            "%s ended with status %d: %s" % (" ".join(command), rc, err.strip()),
            command,
            rc,
            (out + err).splitlines(),
        )
    image = parse_image_info(out)
    if image["kind"] != module.params["kind"]:
        raise TesselOutputError(
            "%s is %s, not %s" % (path, image["kind"], module.params["kind"]), out.splitlines()
        )
    image["path"] = path
    return image


def verify(controllers, flashed):
    numbers = dict((c["number"], c) for c in controllers)
    for entry in flashed:
        now = numbers.get(entry["number"], {}).get(entry["field"])
        if now != entry["target"]:
            raise PlanError(
                "controller %d reports %s %s after flashing %s"
                % (entry["number"], entry["field"], now, entry["target"])
            )


def main():
    options = dict(COMMON_ARGUMENT_SPEC)
    options.update(
        images=dict(type="list", elements="path", required=True, aliases=["image"]),
        kind=dict(type="str", choices=["firmware", "bios"], default="firmware"),
        controllers=dict(type="list", elements="str", default=["all"]),
        image_tool=dict(type="str", default="tessel-image"),
    )
    module = AnsibleModule(argument_spec=options, supports_check_mode=True)
    tessel = Tessel(module)
    result = dict(changed=False, images=[], flashed=[], kept=[])
    try:
        result["images"] = [describe_image(module, path) for path in module.params["images"]]
        controllers = tessel.controllers()
        to_flash, result["kept"] = make_plan(
            controllers, result["images"], module.params["controllers"]
        )
    except (TesselOutputError, TesselRunError, PlanError) as error:
        fail_with(module, error, **result)

    if module.check_mode or not to_flash:
        result.update(changed=bool(to_flash), flashed=to_flash)
        module.exit_json(controllers=controllers, **result)

    option = FLASH_OPTION[module.params["kind"]]
    for entry in to_flash:
        try:
            tessel.run_ok("-c", "%x" % entry["number"], option, entry["image"])
        except TesselRunError as error:
            fail_with(
                module,
                error,
                failed_controller=entry,
                **dict(result, changed=bool(result["flashed"])),
            )
        result["flashed"].append(entry)
        result["changed"] = True

    try:
        controllers = tessel.controllers()
        verify(controllers, result["flashed"])
    except (TesselOutputError, TesselRunError, PlanError) as error:
        fail_with(module, error, **result)
    module.exit_json(controllers=controllers, **result)


if __name__ == "__main__":
    main()
