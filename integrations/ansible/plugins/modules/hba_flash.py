#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: hba_flash
short_description: Brings SAS controllers to firmware or BIOS images with tessel, with a way back
description:
  - Reads each image's version and chip with C(tessel-image info --json), gathers the controllers
    like M(tesselkit.hba.hba_facts), and flashes only the selected controllers that run an older
    version than the newest image made for their chip and stepping, one
    C(tessel -s -json -c N -f FILE) (or C(-b FILE)) per controller and image.
  - Several images make a bundle for a mixed fleet - one per chip, or for BIOS an x86 and an EFI
    image; controllers for which no image is made are kept as they are. A region that holds no
    image of that kind is kept as it is (reason C(absent)) unless I(install_absent) is set.
  - Before anything is written, every controller of the host must pass the health gate - tessel
    accepts it and reads its firmware, SAS address and PHY link rates; a host that does not is not
    touched (outcome C(unhealthy)).
  - Before each flash, what the flash replaces (the firmware, or the boot services region) is
    uploaded into I(backup_dir) and must read back with C(tessel-image info) as an image of the
    version the listing shows. No backup, no flash.
  - After each flash and reset the controller must pass the gate again - operational, showing the
    image's version, the same PCI and SAS addresses and NVDATA vendor and product id, and every PHY
    link that was up still up at no lower a rate. With I(rollback), a controller that fails is
    flashed back from its backup and gated against its state before the flash; the module then
    fails with outcome C(rolled_back), or C(rollback_failed) and a message that starts with
    C(ROLLBACK FAILED). The first controller that fails ends the module.
  - With I(rehearse), nothing on the host is written - C(tessel-capture) copies the machine into a
    replica lab (read requests only), and the whole procedure runs with C(tessel-emu) on the
    replica; the outcome it ends in is returned as C(predicted).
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
      - Path of C(tessel-image), which describes the images and the backups.
    type: str
    default: tessel-image
  install_absent:
    description:
      - Also flash a controller whose region holds no image of that kind at all (an x86 BIOS
        where there was none). Without it such a controller is kept, with reason C(absent).
    type: bool
    default: false
  backup_dir:
    description:
      - Directory on the host for the backups, made when missing (mode 0700). A backup is named
        after the controller's PCI address, the version field and the version it holds
        (C(000500-firmware-01.29.00.00.bin)).
    type: path
    default: /var/lib/tesselkit/backups
  rollback:
    description:
      - Flash a controller that fails its gate back from its backup.
    type: bool
    default: true
  rehearse:
    description:
      - Capture the host into a replica lab and run everything on the replica instead of the
        controllers; the host is only read.
    type: bool
    default: false
  capture_tool:
    description:
      - Path of C(tessel-capture), for I(rehearse).
    type: str
    default: tessel-capture
  emulator:
    description:
      - Path of C(tessel-emu), which plays the replica for I(rehearse).
    type: str
    default: tessel-emu
notes:
  - In check mode the module plans and gates (both read-only), lists in C(flashed) what it would
    flash and writes nothing.
  - The version test is the module's own - a controller whose version equals the image's is left
    alone; older is flashed; a different chip or stepping is kept as it is.
  - A BIOS added where the region held none cannot be taken back (tessel cannot erase a region on
    Linux); its rollback fails loudly.
"""

EXAMPLES = r"""
- name: Firmware 1.33 on every controller that runs an older one
  tesselkit.hba.hba_flash:
    images:
      - /srv/fw/t420e-b1-1.33.0.0.bin
      - /srv/fw/t420-b0-1.33.0.0.bin

- name: An x86 BIOS on the controller at 05:00.0 only, also where it has none yet
  tesselkit.hba.hba_flash:
    image: /srv/fw/bios-7.22.rom
    kind: bios
    controllers: ["00:05:00:00"]
    install_absent: true

- name: What a rollout would do, found on a replica of the host
  tesselkit.hba.hba_flash:
    images: [/srv/fw/t420-b0-1.33.0.0.bin]
    rehearse: true
  register: rehearsal
"""

RETURN = r"""
outcome:
  description:
    - C(done_before) (nothing to flash), C(done_now) (flashed and gated), C(unhealthy) (a
      controller failed the gate before anything was written), C(failed) (a flash failed and left
      the controller as it was, or output could not be read), C(rolled_back) or C(rollback_failed).
      With I(rehearse), the outcome the rehearsal predicts (as C(predicted)).
  returned: always
  type: str
  sample: done_now
predicted:
  description: With I(rehearse), the outcome the procedure ended in on the replica.
  returned: when rehearse
  type: str
  sample: rolled_back
images:
  description: What each image is, as C(tessel-image info --json) described it.
  returned: always
  type: list
  elements: dict
  sample:
    - {path: /srv/fw/t420-b0-1.33.0.0.bin, kind: firmware, version: "01.33.00.00",
       seq_code: 270512, chip_code: 1056, stepping: 176}
flashed:
  description: Controllers flashed (in check mode - that would be flashed), each with number,
    pci_address, chip, field (the listed version the image replaces - firmware, bios or efi),
    current (that version before), target, image, backup (its path) and before (the gate's
    snapshot from before the flash).
  returned: always
  type: list
  elements: dict
kept:
  description: Selected controllers left as they are, each with its reason - C(current) (runs
    the newest image's version or a newer one; with field and current), C(chip) (no image is made
    for its chip and stepping), C(absent) (its region holds no image of that kind) or
    C(unreadable) (its region could not be read).
  returned: always
  type: list
  elements: dict
backups:
  description: Paths of the backups made, in order.
  returned: always
  type: list
  elements: str
findings:
  description: What the gate found wrong, one sentence each.
  returned: always
  type: list
  elements: str
failed_controller:
  description: The entry (as in C(flashed)) of the controller whose flash, gate or backup failed.
  returned: failure
  type: dict
controllers:
  description: The controllers as listed after flashing (before, in check mode or when nothing
    was flashed); entries as M(tesselkit.hba.hba_facts) returns them.
  returned: success
  type: list
  elements: dict
commands:
  description: Every run of tessel and tessel-image, in order - argv and rc.
  returned: always
  type: list
  elements: dict
rc:
  description: Exit status of the tessel run that failed.
  returned: failure
  type: int
stdout_lines:
  description: Tessel's lines of the run that failed, or the output that could not be read.
  returned: failure
  type: list
  elements: str
"""

import os
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tesselkit.hba.plugins.module_utils.flash_plan import (
    PlanError,
    make_plan,
)
from ansible_collections.tesselkit.hba.plugins.module_utils.health_gate import healthy
from ansible_collections.tesselkit.hba.plugins.module_utils.rollout import (
    DONE_BEFORE,
    DONE_NOW,
    FAILED,
    SUCCESSES,
    UNHEALTHY,
    BackupError,
    Steps,
)
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
    TesselOutputError,
)
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_run import (
    COMMON_ARGUMENT_SPEC,
    Tessel,
    TesselRunError,
    describe_images,
)


class Stop(Exception):
    """Ends the procedure with an outcome and the facts that go with it."""

    def __init__(self, outcome, msg, **facts):
        super(Stop, self).__init__(msg)
        self.outcome = outcome
        self.facts = facts


def describe(module, tool, paths, log):
    rc, images = describe_images(module, tool, paths, log)
    if rc != 0:
        raise Stop(FAILED, "%s info ended with status %d" % (tool, rc))
    for image in images:
        if image["kind"] != module.params["kind"]:
            raise Stop(
                FAILED, "%s is %s, not %s" % (image["path"], image["kind"], module.params["kind"])
            )
        if image["kind"] == "firmware" and not (image["word_sum_zero"] and image["chain_whole"]):
            raise Stop(FAILED, "%s: the firmware image's checksums do not hold" % image["path"])
        if image["kind"] == "bios" and not image["checksums_valid"]:
            raise Stop(FAILED, "%s: the option ROM's checksum is not valid" % image["path"])
        if image["kind"] == "bios" and image["rom_type"] not in ("x86", "efi"):
            raise Stop(FAILED, "%s: an FCODE image has no version tessel lists" % image["path"])
    return images


def procedure(module, tessel, backup_dir, result):
    """Plan, gate, back up, flash, gate and, when it must, flash back; fills result and answers
    the outcome."""
    params = module.params
    result["images"] = describe(module, params["image_tool"], params["images"], tessel.log)
    # The snapshots of the gate before the flash come with the listing.
    before = {}
    controllers = tessel.controllers(snapshots=before)
    result["controllers"] = controllers
    try:
        to_flash, result["kept"] = make_plan(
            controllers, result["images"], params["controllers"], params["install_absent"]
        )
    except PlanError as error:
        raise Stop(FAILED, str(error))
    if not to_flash:
        return DONE_BEFORE

    # The whole host is gated before anything of it is written.
    findings = [f for snap in before.values() for f in healthy(snap)]
    if findings:
        result["findings"] = findings
        raise Stop(UNHEALTHY, "the host is not touched: %s" % "; ".join(findings))
    if module.check_mode:
        result["flashed"] = [dict(e, before=before[e["number"]]) for e in to_flash]
        return DONE_NOW

    steps = Steps(module, tessel, params["image_tool"], backup_dir, params["rollback"])
    for entry in to_flash:
        entry = dict(entry, before=before[entry["number"]])
        try:
            entry["backup"] = steps.backup(entry)
        except (BackupError, TesselRunError) as error:
            raise Stop(FAILED, "no backup, no flash: %s" % error, failed_controller=entry)
        result["backups"].append(entry["backup"])
        outcome, found, msg = steps.apply(entry, entry["before"])
        result["findings"].extend(found)
        if outcome != DONE_NOW:
            failed = dict(failed_controller=entry)
            if steps.error is not None:
                failed.update(rc=steps.error.rc, stdout_lines=steps.error.lines)
            raise Stop(outcome, msg, **failed)
        result["flashed"].append(entry)
    result["controllers"] = tessel.controllers()
    return DONE_NOW


def run(module, tessel, backup_dir, result):
    """The procedure, with every way it can end turned into an outcome."""
    try:
        return procedure(module, tessel, backup_dir, result), None
    except Stop as stop:
        result.update(stop.facts)
        return stop.outcome, stop
    except (TesselOutputError, TesselRunError) as error:
        result["stdout_lines"] = getattr(error, "lines", [])
        result["rc"] = getattr(error, "rc", None)
        return FAILED, error


def rehearse(module, result):
    """The procedure on a replica of the host, made by tessel-capture; the host is only read."""
    params = module.params
    work = tempfile.mkdtemp(prefix="tesselkit-rehearsal-")
    try:
        replica = os.path.join(work, "replica")
        command = [params["capture_tool"], replica]
        rc, out, err = module.run_command(
            command, environ_update=dict((str(k), str(v)) for k, v in params["env"].items())
        )
        result["commands"].append(dict(argv=command, rc=rc))
        if rc != 0:
            return FAILED, Exception(
                "%s ended with status %d: %s" % (" ".join(command), rc, (out + err).strip())
            )
        env = dict(params["env"], TESSEL_LAB=replica)
        emulated = Tessel(module, path=params["emulator"], env=env, log=result["commands"])
        return run(module, emulated, os.path.join(work, "backups"), result)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    options = dict(COMMON_ARGUMENT_SPEC)
    options.update(
        images=dict(type="list", elements="path", required=True, aliases=["image"]),
        kind=dict(type="str", choices=["firmware", "bios"], default="firmware"),
        controllers=dict(type="list", elements="str", default=["all"]),
        image_tool=dict(type="str", default="tessel-image"),
        install_absent=dict(type="bool", default=False),
        backup_dir=dict(type="path", default="/var/lib/tesselkit/backups"),
        rollback=dict(type="bool", default=True),
        rehearse=dict(type="bool", default=False),
        capture_tool=dict(type="str", default="tessel-capture"),
        emulator=dict(type="str", default="tessel-emu"),
    )
    module = AnsibleModule(argument_spec=options, supports_check_mode=True)
    result = dict(
        changed=False, images=[], flashed=[], kept=[], backups=[], findings=[], commands=[]
    )
    if module.params["rehearse"]:
        # Only the replica was written; the rest of the result tells what happened to it.
        predicted, stop = rehearse(module, result)
        result.update(predicted=predicted, outcome=predicted)
        if stop is not None:
            result["msg"] = str(stop)
        # A failed run of the replica is the prediction, not a failure of this module.
        result.pop("rc", None)
        module.exit_json(**result)

    tessel = Tessel(module, log=result["commands"])
    outcome, stop = run(module, tessel, module.params["backup_dir"], result)
    result["outcome"] = outcome
    # A backup is kept only when a flash follows it.
    result["changed"] = outcome == DONE_NOW if module.check_mode else bool(result["backups"])
    if outcome in SUCCESSES:
        module.exit_json(**result)
    module.fail_json(msg=str(stop), **result)


if __name__ == "__main__":
    main()
