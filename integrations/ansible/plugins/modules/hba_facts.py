#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: hba_facts
short_description: Gathers the SAS controllers of a host as tessel lists them
description:
  - Runs C(tessel -s -json -listall), then C(tessel -s -json -o -c N -list -listsasadd) for every
    controller, and returns one entry per controller, read from tessel's JSON documents.
  - Standard output that is not exactly one tessel document (format version 1 of the schema the
    tessel package ships), or that lacks a fact the listing must carry, fails the module with
    tessel's lines; no value is ever guessed.
  - A controller that tessel refuses to select because it runs no valid firmware is returned with
    C(operational=false) and the values C(-listall) could still read.
version_added: "1.0.0"
author: Kit developers
extends_documentation_fragment:
  - tesselkit.hba.tessel
options: {}
notes:
  - Read-only; supports check mode.
"""

EXAMPLES = r"""
- name: Inventory the controllers
  tesselkit.hba.hba_facts:

- name: The same on an emulated machine
  tesselkit.hba.hba_facts:
    tessel: /opt/kit/bin/tessel-emu
    env:
      TESSEL_LAB: /srv/labs/host17
"""

RETURN = r"""
controllers:
  description:
    - One entry per controller, in tessel's numbering; also set as the fact
      C(tessel_controllers).
  returned: success
  type: list
  elements: dict
  contains:
    number:
      description:
        - The number C(tessel -c) takes (printed in decimal; tessel reads it as hexadecimal).
      type: int
      sample: 2
    chip:
      description: Chip name and stepping.
      type: str
      sample: T420(B0)
    operational:
      description: Whether tessel accepts the controller for work.
      type: bool
    firmware:
      description: Firmware version, null when it could not be read.
      type: str
      sample: "01.29.00.00"
    nvdata:
      description: NVDATA version of the firmware image (major.minor, hexadecimal).
      type: str
      sample: "2b.01"
    bios:
      description: x86 BIOS version, null when the boot services region holds none.
      type: str
      sample: "07.19.00.00"
    efi:
      description: EFI boot services driver version, null when absent.
      type: str
      sample: "02.00.01.00"
    pci_address:
      description: Segment, bus, device and function in hexadecimal.
      type: str
      sample: "00:05:00:00"
    image_states:
      description:
        - For firmware, bios and efi - C(present), C(no_image) (the region holds none) or
          C(unreadable) (the region could not be read).
      type: dict
      sample: {firmware: present, bios: no_image, efi: present}
    sas_address:
      description: SAS address as tessel prints it.
      type: str
      sample: 5000abc-0-0000-0200
    product_id:
      description: ProductId of the running firmware.
      type: str
      sample: "0x2202"
    nvdata_default:
      description: Default NVDATA version of SAS IO unit page 0.
      type: str
      sample: "0x2b01"
    nvdata_persistent:
      description: Persistent NVDATA version of SAS IO unit page 0.
      type: str
      sample: "0x2b01"
    nvdata_vendor:
      description: NVDATA vendor id.
      type: str
      sample: KELMAR
    nvdata_product:
      description: NVDATA product id.
      type: str
      sample: SAS T420
    cbb:
      description: Common boot block version of a RAID-on-chip controller, else null.
      type: str
    bios_alternate:
      description: Alternate x86 BIOS version, null when absent.
      type: str
    fcode:
      description: FCODE version, null when absent.
      type: str
commands:
  description: Every run of tessel, in order - argv and rc.
  returned: always
  type: list
  elements: dict
stdout_lines:
  description: Tessel's lines of the run that failed, or the output that could not be read.
  returned: failure
  type: list
  elements: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import TesselOutputError
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_run import (
    COMMON_ARGUMENT_SPEC,
    Tessel,
    TesselRunError,
    fail_with,
)


def main():
    module = AnsibleModule(argument_spec=dict(COMMON_ARGUMENT_SPEC), supports_check_mode=True)
    tessel = Tessel(module)
    try:
        controllers = tessel.controllers()
    except (TesselOutputError, TesselRunError) as error:
        fail_with(module, error, commands=tessel.log)
    module.exit_json(
        changed=False,
        controllers=controllers,
        commands=tessel.log,
        ansible_facts=dict(tessel_controllers=controllers),
    )


if __name__ == "__main__":
    main()
