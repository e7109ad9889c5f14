#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: hba_flash
short_description: Brings SAS controllers to a firmware or BIOS image with tessel
description:
  - Reads the image's version and chip with C(tessel-image info), gathers the controllers like
    M(tesselkit.hba.hba_facts), and flashes only the selected controllers of a matching chip that
    run an older version, one C(tessel -s -c N -f FILE) (or C(-b FILE)) per controller.
  - Afterwards the controllers are listed again; a flashed controller that does not report the
    image's version fails the module.
  - The first failing flash stops the module; the result carries tessel's lines and exit status.
  - A selected controller that is not operational fails the module before anything is written
    (tessel itself would flash it without its checks of the running firmware).
version_added: "1.0.0"
author: Kit developers
options:
  image:
    description:
      - Path of the image file on the managed host.
    type: path
    required: true
  kind:
    description:
      - C(firmware) for a firmware image (tessel C(-f)), C(bios) for an x86 BIOS or EFI option ROM
        (tessel C(-b)). The file must be of that kind.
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
  tessel:
    description:
      - Path of the tessel program. C(tessel-emu) with a lab in I(env) stands in for a machine.
    type: str
    default: tessel
  image_tool:
    description:
      - Path of C(tessel-image), which describes the image.
    type: str
    default: tessel-image
  env:
    description:
      - Extra environment of the tessel runs, for example C(TESSEL_LAB) for C(tessel-emu).
    type: dict
    default: {}
notes:
  - In check mode the module reports what it would flash and writes nothing.
  - The version test is the module's own - a controller whose version equals the image's is left
    alone; older is flashed; a different chip or stepping is kept as it is.
"""

EXAMPLES = r"""
- name: Firmware 1.33 on every controller that runs an older one
  tesselkit.hba.hba_flash:
    image: /srv/fw/t420e-1.33.0.0.bin

- name: An x86 BIOS on the controller at 05:00.0 only
  tesselkit.hba.hba_flash:
    image: /srv/fw/bios-7.22.rom
    kind: bios
    controllers: ["00:05:00:00"]
"""

RETURN = r"""
image:
  description: What the image is, as C(tessel-image info) described it.
  returned: always
  type: dict
  sample: {kind: firmware, version: "01.30.00.00", chip_code: 1056, stepping: 176}
flashed:
  description: Controllers flashed (in check mode - that would be flashed), each with number,
    pci_address, chip, current (version before) and target.
  returned: always
  type: list
  elements: dict
kept:
  description: Selected controllers left as they are, each with its reason - C(current) (runs
    this version or a newer one) or C(chip) (the image is for another chip or stepping).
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
    listed_field,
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


def describe_image(module):
    command = [module.params["image_tool"], "info", module.params["image"]]
    rc, out, err = module.run_command(command)
    if rc != 0:
        raise TesselRunError("%s ended with status %d" % (" ".join(command), rc), command, rc, (out + err).splitlines())
    image = parse_image_info(out)
    if image["kind"] != module.params["kind"]:
        raise TesselOutputError("the image is %s, not %s" % (image["kind"], module.params["kind"]), out.splitlines())
    return image


def verify(controllers, flashed, field):
    numbers = dict((c["number"], c) for c in controllers)
    for entry in flashed:
        now = numbers.get(entry["number"], {}).get(field)
        if now != entry["target"]:
            raise PlanError(
                "controller %d reports %s %s after flashing %s" % (entry["number"], field, now, entry["target"])
            )


def main():
    spec = dict(COMMON_ARGUMENT_SPEC)
    spec.update(
        image=dict(type="path", required=True),
        kind=dict(type="str", choices=["firmware", "bios"], default="firmware"),
        controllers=dict(type="list", elements="str", default=["all"]),
        image_tool=dict(type="str", default="tessel-image"),
    )
    module = AnsibleModule(argument_spec=spec, supports_check_mode=True)
    tessel = Tessel(module)
    result = dict(changed=False, image={}, flashed=[], kept=[])
    try:
        result["image"] = image = describe_image(module)
        controllers = tessel.controllers()
        to_flash, result["kept"] = make_plan(controllers, image, module.params["controllers"])
    except (TesselOutputError, TesselRunError, PlanError) as error:
        fail_with(module, error, **result)

    if module.check_mode or not to_flash:
        result.update(changed=bool(to_flash), flashed=to_flash)
        module.exit_json(controllers=controllers, **result)

    option = FLASH_OPTION[image["kind"]]
    for entry in to_flash:
        try:
            tessel.run_ok("-c", "%x" % entry["number"], option, module.params["image"])
        except TesselRunError as error:
            fail_with(module, error, failed_controller=entry, **dict(result, changed=bool(result["flashed"])))
        result["flashed"].append(entry)
        result["changed"] = True

    try:
        controllers = tessel.controllers()
        verify(controllers, result["flashed"], listed_field(image))
    except (TesselOutputError, TesselRunError, PlanError) as error:
        fail_with(module, error, **result)
    module.exit_json(controllers=controllers, **result)


if __name__ == "__main__":
    main()
