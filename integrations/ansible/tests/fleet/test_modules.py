# -*- coding: utf-8 -*-
# The modules as Ansible runs them, one emulated host: BIOS images, a selection by PCI address,
# check mode, a second run, and output that is not tessel's.

import json
import os
import re
import shutil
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
        self.common = dict(tessel=EMU, env={"TESSEL_LAB": self.lab})

    def rom(self, name, *args):
        path = os.path.join(self.root, name)
        fleet.run([IMAGE_TOOL, "rom"] + list(args) + ["--out", path])
        return path

    def test_bios_images_on_one_controller_chosen_by_pci_address(self):
        x86 = self.rom(
            "x86.rom", "--type", "x86", "--device", "0x0054", "--bios-version", "7.22.0.1"
        )
        efi = self.rom("efi.rom", "--type", "efi", "--device", "0x0054", "--efi-version", "2.3.0.2")
        args = dict(
            self.common,
            images=[x86, efi],
            kind="bios",
            image_tool=IMAGE_TOOL,
            controllers=["00:05:00:00"],
        )

        before = fleet.lab_digest(self.lab)
        status, result = module("hba_flash", args, check=True)
        self.assertEqual((status, fleet.lab_digest(self.lab)), ("CHANGED", before))
        planned = [(f["number"], f["field"], f["current"], f["target"]) for f in result["flashed"]]
        self.assertEqual(
            planned,
            [(2, "bios", "07.19.00.00", "07.22.00.01"), (2, "efi", "02.00.01.00", "02.03.00.02")],
        )

        status, result = module("hba_flash", args)
        self.assertEqual(status, "CHANGED", result)
        self.assertEqual(
            [(f["number"], f["field"]) for f in result["flashed"]], [(2, "bios"), (2, "efi")]
        )
        listed = dict((c["number"], (c["bios"], c["efi"])) for c in result["controllers"])
        self.assertEqual(listed[2], ("07.22.00.01", "02.03.00.02"))
        self.assertEqual(listed[1], ("07.21.00.03", "02.03.00.01"))  # not selected

        status, result = module("hba_flash", args)
        self.assertEqual((status, result["flashed"]), ("SUCCESS", []))
        self.assertEqual(
            [(k["number"], k["field"], k["reason"]) for k in result["kept"]],
            [(2, "bios", "current"), (2, "efi", "current")],
        )

    def older_t420(self, fault_key, fault_value):
        image = fleet.build_firmware(
            IMAGE_TOOL, "ioc2", "1.40.0.0", 1, os.path.join(self.root, "fw.bin")
        )
        fleet.set_key(os.path.join(self.lab, "ioc2", "controller.conf"), fault_key, fault_value)
        return module("hba_flash", dict(self.common, images=[image], image_tool=IMAGE_TOOL))

    def test_a_failed_flash_returns_tessel_lines_and_status(self):
        status, result = self.older_t420("download_writes_nothing", "yes")
        self.assertEqual(
            (status, result["rc"], result["failed_controller"]["number"]), ("FAILED", 1, 2)
        )
        self.assertIn("\t\tERROR: Downloaded image corrupt.", result["stdout_lines"])
        self.assertTrue(
            result["msg"].endswith(
                "status 1: ERROR: Downloaded image corrupt. Firmware Flash: FAILED!"
            ),
            result["msg"],
        )

    def test_a_flash_tessel_reports_but_the_listing_does_not_show_fails(self):
        # The reset that would start the new firmware fails; tessel still reports the flash.
        status, result = self.older_t420("fail_reset", "yes")
        self.assertEqual(status, "FAILED", result)
        self.assertEqual(
            result["msg"], "controller 2 reports firmware None after flashing 01.40.00.00"
        )
        self.assertEqual([f["number"] for f in result["flashed"]], [2])

    def test_output_that_is_not_a_listing_fails_and_quotes_it(self):
        status, result = module("hba_facts", dict(tessel="/bin/echo"))
        self.assertEqual(status, "FAILED")
        self.assertEqual(result["msg"], "-listall printed no controller table")
        self.assertEqual(result["stdout_lines"], ["-s -listall"])


if __name__ == "__main__":
    unittest.main()
