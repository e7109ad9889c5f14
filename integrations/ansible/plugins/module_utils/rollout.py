# -*- coding: utf-8 -*-
# The steps of a rollout on one host, shared by the flash and the gate modules: a backup of what
# a flash replaces, checked as an image before anything is written; the flash and its gate; the
# way back from the backup and the gate after it. Each controller ends in one outcome.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os
import tempfile

from ansible_collections.tesselkit.hba.plugins.module_utils.health_gate import gate
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_run import describe_images

FLASH_OPTION = {"firmware": "-f", "bios": "-b"}
# The backup is older than what it replaces, so firmware goes back with -fwdown; -b merges the
# saved region's images back into the controller's.
RESTORE_OPTION = {"firmware": "-fwdown", "bios": "-b"}
UPLOAD_OPTION = {"firmware": "-ufirmware", "bios": "-ubios"}

# Outcomes of a host, in the words of the summary.
DONE_BEFORE = "done_before"
DONE_NOW = "done_now"
FAILED = "failed"
UNHEALTHY = "unhealthy"
ROLLED_BACK = "rolled_back"
ROLLBACK_FAILED = "rollback_failed"
SUCCESSES = (DONE_BEFORE, DONE_NOW)


class BackupError(Exception):
    pass


def kind_of(field):
    return "firmware" if field == "firmware" else "bios"


class Steps(object):
    def __init__(self, module, tessel, image_tool, backup_dir, rollback):
        self.module = module
        self.tessel = tessel
        self.image_tool = image_tool
        self.backup_dir = backup_dir
        self.rollback = rollback
        # The last tessel run that failed, for its status and lines.
        self.error = None

    def backup(self, entry):
        """Uploads what the flash will replace and keeps it under a name that says what it is;
        the upload goes to a temporary name first, so a failed one never replaces an older good
        backup. Raises BackupError unless the file reads as the image the listing shows."""
        field = entry["field"]
        name = "%s-%s-%s.bin" % (
            entry["pci_address"].replace(":", ""),
            field,
            entry["current"] or "none",
        )
        final = os.path.join(self.backup_dir, name)
        try:
            if not os.path.isdir(self.backup_dir):
                os.makedirs(self.backup_dir, 0o700)
            fd, temporary = tempfile.mkstemp(prefix=".upload-", dir=self.backup_dir)
            os.close(fd)
        except OSError as error:
            raise BackupError("cannot write into %s: %s" % (self.backup_dir, error))
        try:
            self.tessel.upload(entry["number"], UPLOAD_OPTION[kind_of(field)], temporary)
            rc, described = describe_images(
                self.module, self.image_tool, [temporary], self.tessel.log
            )
            problem = backup_problem(entry, described[0] if rc == 0 and described else None)
            if problem:
                raise BackupError(
                    "the backup of controller %d's %s is no good: %s"
                    % (entry["number"], field, problem)
                )
            os.rename(temporary, final)
        except OSError as error:
            raise BackupError("cannot keep the backup as %s: %s" % (final, error))
        finally:
            if os.path.exists(temporary):
                os.remove(temporary)
        return final

    def apply(self, entry, before):
        """Flashes one controller and gates it: (outcome, findings, message). A flash that fails
        with the controller still as it was needs no way back."""
        number, field = entry["number"], entry["field"]
        error = self.tessel.flash(number, FLASH_OPTION[kind_of(field)], entry["image"])
        self.error = error or self.error
        after = self.tessel.snapshot(number)
        findings = gate(before, after, field, entry["target"])
        if error is None and not findings:
            return DONE_NOW, [], None
        if error is not None and not gate(before, after, field, entry["current"]):
            return FAILED, [], str(error)
        if error is not None:
            findings = [str(error)] + findings
        return self.way_back(entry, before, findings)

    def way_back(self, entry, before, findings):
        """After a gate that failed: the backup flashed back and gated against the snapshot from
        before the flash, when rollback is on."""
        number, field = entry["number"], entry["field"]
        if not self.rollback:
            return FAILED, findings, "controller %d failed its gate; rollback is off" % number
        error = self.tessel.flash(number, RESTORE_OPTION[kind_of(field)], entry["backup"])
        self.error = error or self.error
        after = self.tessel.snapshot(number)
        still = gate(before, after, field, entry["current"])
        if error is None and not still:
            return (
                ROLLED_BACK,
                findings,
                "controller %d failed its gate and was rolled back to %s %s from %s"
                % (number, field, entry["current"], entry["backup"]),
            )
        problems = ([str(error)] if error is not None else []) + still
        return (
            ROLLBACK_FAILED,
            findings + problems,
            "ROLLBACK FAILED: controller %d failed its gate, and flashing back %s left it "
            "failing: %s" % (number, entry["backup"], "; ".join(problems)),
        )


def backup_problem(entry, info):
    """Why an uploaded file is no backup of what the listing shows, or None."""
    if info is None:
        return "tessel-image cannot describe it"
    field, current = entry["field"], entry["current"]
    if field == "firmware":
        if info["kind"] != "firmware":
            return "it is no firmware image"
        if not info["word_sum_zero"] or not info["chain_whole"]:
            return "its checksums do not hold"
        if info["version"] != current:
            return "it holds version %s, the controller lists %s" % (info["version"], current)
        return None
    if info["size"] == 0:
        return None if current is None else "it is empty, the controller lists %s" % current
    if info["kind"] != "bios":
        return "it is no boot services region"
    if not info["checksums_valid"]:
        return "its checksums do not hold"
    rom_type = "x86" if field == "bios" else "efi"
    held = [r["version"] for r in info["roms"] if r["rom_type"] == rom_type]
    if current is not None and current not in held:
        return "it holds no %s image of version %s" % (rom_type, current)
    return None
