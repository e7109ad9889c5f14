# -*- coding: utf-8 -*-
# The modules as Ansible runs them, one emulated host: BIOS images with their backups, check mode,
# a second run, an image for a region that holds none, a flash that fails, a controller that
# faults after its reset, the second gate and its way back, and output that is not tessel's.

import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import fleet

BIN = os.environ["TESSEL_BIN"]
EMU = os.path.join(BIN, "tessel-emu")
IMAGE_TOOL = os.path.join(BIN, "tessel-image")


def module(name, args, check=False):
    """(status word, result) of one ad-hoc run of a module on localhost."""
    command = [
        "ansible",
        "localhost",
        "-i",
        "localhost,",
        "-c",
        "local",
        "-e",
        "ansible_python_interpreter=/usr/bin/python3",
    ]
    command += ["-m", "tesselkit.hba." + name, "-a", json.dumps(args)] + (
        ["--check"] if check else []
    )
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    m = re.search(
        r"^localhost \| (\w+)! => (\{.*\})\s*$", done.stdout.decode(), re.M | re.S
    ) or re.search(r"^localhost \| (\w+) => (\{.*\})\s*$", done.stdout.decode(), re.M | re.S)
    if not m:
        raise AssertionError(done.stdout.decode())
    return m.group(1), json.loads(m.group(2))


class ModuleTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tesselkit-host-")
        self.addCleanup(shutil.rmtree, self.root)
        self.lab = os.path.join(self.root, "lab")
        fleet.make_lab(EMU, IMAGE_TOOL, self.lab, {})
        self.backups = os.path.join(self.root, "backups")
        self.common = dict(tessel=EMU, env={"TESSEL_LAB": self.lab})
        self.flash = dict(self.common, image_tool=IMAGE_TOOL, backup_dir=self.backups)

    def rom(self, name, *args):
        path = os.path.join(self.root, name)
        fleet.run([IMAGE_TOOL, "rom"] + list(args) + ["--out", path])
        return path

    def region(self, ioc):
        with open(os.path.join(self.lab, ioc, "regions", "bios.bin"), "rb") as f:
            return f.read()

    def test_bios_images_on_one_controller_chosen_by_pci_address(self):
        x86 = self.rom(
            "x86.rom", "--type", "x86", "--device", "0x0054", "--bios-version", "7.22.0.1"
        )
        efi = self.rom("efi.rom", "--type", "efi", "--device", "0x0054", "--efi-version", "2.3.0.2")
        args = dict(self.flash, images=[x86, efi], kind="bios", controllers=["00:05:00:00"])

        before = fleet.lab_digest(self.lab)
        status, result = module("hba_flash", args, check=True)
        self.assertEqual((status, fleet.lab_digest(self.lab)), ("CHANGED", before))
        planned = [(f["number"], f["field"], f["current"], f["target"]) for f in result["flashed"]]
        self.assertEqual(
            planned,
            [(2, "bios", "07.19.00.00", "07.22.00.01"), (2, "efi", "02.00.01.00", "02.03.00.02")],
        )
        self.assertFalse(os.path.exists(self.backups))

        region = self.region("ioc2")
        status, result = module("hba_flash", args)
        self.assertEqual((status, result["outcome"]), ("CHANGED", "done_now"), result)
        self.assertEqual(
            [(f["number"], f["field"]) for f in result["flashed"]], [(2, "bios"), (2, "efi")]
        )
        listed = dict((c["number"], (c["bios"], c["efi"])) for c in result["controllers"])
        self.assertEqual(listed[2], ("07.22.00.01", "02.03.00.02"))
        self.assertEqual(listed[1], ("07.21.00.03", "02.03.00.01"))  # not selected
        # Each flash first saved the region it changed: the first one the region as it was.
        self.assertEqual(
            [os.path.basename(b) for b in result["backups"]],
            ["00050000-bios-07.19.00.00.bin", "00050000-efi-02.00.01.00.bin"],
        )
        with open(result["backups"][0], "rb") as f:
            self.assertEqual(f.read(), region)
        self.assertEqual(stat.S_IMODE(os.stat(self.backups).st_mode), 0o700)

        status, result = module("hba_flash", args)
        self.assertEqual((status, result["flashed"], result["outcome"]), ("SUCCESS", [], "done_before"))
        self.assertEqual(
            [(k["number"], k["field"], k["reason"]) for k in result["kept"]],
            [(2, "bios", "current"), (2, "efi", "current")],
        )

    def test_an_image_for_a_region_that_holds_none_only_when_asked(self):
        open(os.path.join(self.lab, "ioc2", "regions", "bios.bin"), "w").close()
        x86 = self.rom(
            "x86.rom", "--type", "x86", "--device", "0x0054", "--bios-version", "7.22.0.1"
        )
        args = dict(self.flash, images=[x86], kind="bios")
        status, result = module("hba_flash", args)
        self.assertEqual((status, result["flashed"]), ("SUCCESS", []))
        self.assertIn(dict(number=2, pci_address="00:05:00:00", chip="T420(B0)", field="bios",
                           current=None, reason="absent"), result["kept"])
        status, result = module("hba_flash", dict(args, install_absent=True))
        self.assertEqual((status, result["outcome"]), ("CHANGED", "done_now"), result)
        self.assertEqual([(f["number"], f["current"], f["target"]) for f in result["flashed"]],
                         [(2, None, "07.22.00.01")])
        self.assertEqual(os.path.getsize(result["backups"][0]), 0)

    def older_t420(self, *faults):
        image = fleet.build_firmware(
            IMAGE_TOOL, "ioc2", "1.40.0.0", 1, os.path.join(self.root, "fw.bin")
        )
        for key, value in faults:
            fleet.set_key(os.path.join(self.lab, "ioc2", "controller.conf"), key, value)
        return image, module("hba_flash", dict(self.flash, images=[image]))

    def test_a_flash_that_fails_and_changes_nothing_needs_no_way_back(self):
        image, (status, result) = self.older_t420(("download_writes_nothing", "yes"))
        self.assertEqual(
            (status, result["outcome"], result["rc"], result["failed_controller"]["number"]),
            ("FAILED", "failed", 1, 2),
        )
        self.assertIn("\t\tERROR: Downloaded image corrupt.", result["stdout_lines"])
        self.assertEqual(
            result["msg"],
            "%s -s -json -c 2 -f %s ended with status 1: ERROR: Downloaded image corrupt. "
            "Firmware Flash: FAILED!" % (EMU, image),
        )
        self.assertNotIn("-fwdown", " ".join(" ".join(c["argv"]) for c in result["commands"]))

    def test_a_controller_that_faults_after_its_reset_fails_loudly_when_it_cannot_go_back(self):
        # The new firmware faults at boot: every request fails, so no backup goes back on.
        _, (status, result) = self.older_t420(("firmware_fault", "0x01280000 fault"))
        self.assertEqual((status, result["outcome"]), ("FAILED", "rollback_failed"), result)
        self.assertTrue(result["msg"].startswith("ROLLBACK FAILED: controller 2 failed its gate"))
        self.assertIn("controller 2 is not operational", result["findings"])

    def test_the_second_gate_flashes_back_what_went_bad_since_the_first(self):
        image, (status, flashed) = self.older_t420()
        self.assertEqual((status, flashed["outcome"]), ("CHANGED", "done_now"), flashed)
        regate = dict(self.common, image_tool=IMAGE_TOOL, flashed=flashed["flashed"])
        self.assertEqual(module("hba_gate", regate)[0], "SUCCESS")
        # As if the new firmware lost a link while it soaked.
        fleet.set_key(os.path.join(self.lab, "ioc2", "controller.conf"), "firmware_fault",
                      "0x01280000 link_lost phy=3")
        status, result = module("hba_gate", regate)
        self.assertEqual((status, result["outcome"]), ("FAILED", "rolled_back"), result)
        self.assertEqual(result["findings"], ["controller 2: PHY 3 had link rate 9, now 0"])
        with open(flashed["backups"][0], "rb") as saved:
            with open(os.path.join(self.lab, "ioc2", "regions", "firmware.bin"), "rb") as flash:
                self.assertEqual(flash.read(), saved.read())

    def test_output_that_is_not_one_tessel_document_fails_and_quotes_it(self):
        status, result = module("hba_facts", dict(tessel="/bin/echo"))
        self.assertEqual(status, "FAILED")
        self.assertEqual(result["msg"], "/bin/echo -s -json -listall ended with status 0: "
                         "tessel printed no JSON document")
        self.assertEqual(result["stdout_lines"], ["-s -json -listall"])
        # A line before the document, such as a wrapper's notice, is not tessel's document.
        wrapper = os.path.join(self.root, "noisy-tessel")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\necho 'NOTICE: controller temperature sensor 2 reads 71 C'\n"
                    "exec %s \"$@\"\n" % EMU)
        os.chmod(wrapper, 0o755)
        status, result = module("hba_facts", dict(self.common, tessel=wrapper))
        self.assertEqual(status, "FAILED")
        self.assertIn("NOTICE: controller temperature sensor 2 reads 71 C", result["stdout_lines"])


if __name__ == "__main__":
    unittest.main()
