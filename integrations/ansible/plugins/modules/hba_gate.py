#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: hba_gate
short_description: Gates flashed SAS controllers again, and flashes back the ones that fail
description:
  - Takes the controllers M(tesselkit.hba.hba_flash) flashed (its C(flashed) return value, with
    each controller's backup and its snapshot from before the flash) and runs the health gate on
    each again - operational, showing the flashed version, the same PCI and SAS addresses and
    NVDATA vendor and product id, and every PHY link that was up before the flash still up at no
    lower a rate. The rolling update runs it on its canaries after their soak time.
  - With I(rollback), a controller that fails is flashed back from its backup and gated against
    its state before the flash; the module then fails with outcome C(rolled_back), or
    C(rollback_failed) and a message that starts with C(ROLLBACK FAILED).
version_added: "1.1.0"
author: Kit developers
extends_documentation_fragment:
  - tesselkit.hba.tessel
options:
  flashed:
    description:
      - The C(flashed) entries of M(tesselkit.hba.hba_flash) - number, field, current, target,
        backup and before.
    type: list
    elements: dict
    required: true
  rollback:
    description:
      - Flash a controller that fails its gate back from its backup.
    type: bool
    default: true
  image_tool:
    description:
      - Path of C(tessel-image).
    type: str
    default: tessel-image
notes:
  - Read-only unless a controller fails and I(rollback) is set; in check mode nothing is flashed
    back.
"""

EXAMPLES = r"""
- name: Flash the canaries
  tesselkit.hba.hba_flash:
    images: [/srv/fw/t420-b0-1.33.0.0.bin]
  register: canary

- name: After the soak time, the canaries must still be healthy
  tesselkit.hba.hba_gate:
    flashed: "{{ canary.flashed }}"
"""

RETURN = r"""
outcome:
  description: C(done_now) (every controller passed), C(failed) (one failed and rollback is off,
    or output could not be read), C(rolled_back) or C(rollback_failed).
  returned: always
  type: str
  sample: done_now
findings:
  description: What the gate found wrong, one sentence each.
  returned: always
  type: list
  elements: str
failed_controller:
  description: The entry of the controller that failed its gate.
  returned: failure
  type: dict
commands:
  description: Every run of tessel and tessel-image, in order - argv and rc.
  returned: always
  type: list
  elements: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tesselkit.hba.plugins.module_utils.health_gate import gate
from ansible_collections.tesselkit.hba.plugins.module_utils.rollout import (
    DONE_NOW,
    FAILED,
    Steps,
)
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
    TesselOutputError,
)
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_run import (
    COMMON_ARGUMENT_SPEC,
    Tessel,
    TesselRunError,
)


def main():
    options = dict(COMMON_ARGUMENT_SPEC)
    options.update(
        flashed=dict(type="list", elements="dict", required=True),
        rollback=dict(type="bool", default=True),
        image_tool=dict(type="str", default="tessel-image"),
    )
    module = AnsibleModule(argument_spec=options, supports_check_mode=True)
    result = dict(changed=False, outcome=DONE_NOW, findings=[], commands=[])
    tessel = Tessel(module, log=result["commands"])
    rollback = module.params["rollback"] and not module.check_mode
    steps = Steps(module, tessel, module.params["image_tool"], None, rollback)
    try:
        for entry in module.params["flashed"]:
            after = tessel.snapshot(entry["number"])
            findings = gate(entry["before"], after, entry["field"], entry["target"])
            if not findings:
                continue
            outcome, found, msg = steps.way_back(entry, entry["before"], findings)
            result.update(
                outcome=outcome, findings=found, failed_controller=entry, changed=rollback
            )
            if steps.error is not None:
                result.update(rc=steps.error.rc, stdout_lines=steps.error.lines)
            module.fail_json(msg=msg, **result)
    except (TesselOutputError, TesselRunError) as error:
        result.update(outcome=FAILED, stdout_lines=getattr(error, "lines", []))
        module.fail_json(msg=str(error), **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
