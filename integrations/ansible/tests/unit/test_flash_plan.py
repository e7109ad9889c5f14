# -*- coding: utf-8 -*-
# Gathering the controllers through tessel-emu, and the flash plan made from them and from images
# that tessel-image built and described.

import os
import subprocess
import unittest

import emulated
from ansible_collections.tesselkit.hba.plugins.module_utils.flash_plan import PlanError, make_plan
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
    image_files,
    read_document,
)
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_run import Tessel, TesselRunError


class EmulatorModule(object):
    """The part of AnsibleModule that Tessel uses, running tessel-emu on a lab."""

    def __init__(self, lab):
        self.params = {"tessel": emulated.EMU, "env": {"TESSEL_LAB": lab.path}}

    def run_command(self, command, environ_update=None):
        done = subprocess.run(
            command,
            env=dict(os.environ, **environ_update),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        return done.returncode, done.stdout.decode(), done.stderr.decode()


def numbers(entries, **match):
    return [
        (e["number"], e.get("reason", e.get("field")))
        for e in entries
        if all(e.get(k) == v for k, v in match.items())
    ]


class GatherTest(unittest.TestCase):
    def setUp(self):
        self.lab = emulated.Lab()
        self.tessel = Tessel(EmulatorModule(self.lab))

    def tearDown(self):
        self.lab.remove()

    def test_every_controller_of_the_default_lab(self):
        controllers = self.tessel.controllers()
        self.assertEqual([c["number"] for c in controllers], [1, 2, 3])
        self.assertTrue(all(c["operational"] for c in controllers))
        self.assertEqual(
            [
                (c["chip"], c["firmware"], c["sas_address"], c["nvdata_default"])
                for c in controllers
            ],
            [
                ("T420E(B1)", "01.32.00.00", "5000abc-0-0000-0100", "0x2d03"),
                ("T420(B0)", "01.29.00.00", "5000abc-0-0000-0200", "0x2b01"),
                ("T470(C0)", "01.32.00.00", "5000abc-0-0000-0500", "0x2d03"),
            ],
        )

    def test_controllers_without_valid_firmware(self):
        self.lab.set_key("ioc0", "ioc_state", "fault")
        controllers = self.tessel.controllers()
        self.assertEqual(
            [(c["number"], c["operational"]) for c in controllers],
            [(1, False), (2, True), (3, True)],
        )
        self.assertEqual(
            (controllers[0]["pci_address"], controllers[0]["firmware"]), ("00:02:00:00", None)
        )
        # With no controller left to list from, the refusals are all there is to report; each
        # names its PCI address.
        for ioc in ("ioc2", "ioc5"):
            self.lab.set_key(ioc, "ioc_state", "reset")
        controllers = self.tessel.controllers()
        self.assertEqual(
            [(c["number"], c["chip"], c["operational"], c["pci_address"]) for c in controllers],
            [
                (1, "T420E(B1)", False, "00:02:00:00"),
                (2, "T420(B0)", False, "00:05:00:00"),
                (3, "T470(C0)", False, "00:0a:00:00"),
            ],
        )

    def test_a_listing_that_fails_is_a_failure_with_tessel_lines(self):
        self.lab.set_key(
            "ioc2", "reply_status", "function=0x04 page_type=0x09 page_number=5 status=0x0022"
        )
        with self.assertRaises(TesselRunError) as caught:
            self.tessel.controllers()
        self.assertEqual(caught.exception.rc, 1)
        self.assertIn("-c 2 -list -listsasadd ended with status 1", str(caught.exception))
        self.assertIn("SAS Address:               \t\tUndetermined", caught.exception.lines)

    def test_snapshots_come_with_the_listing(self):
        # SAS IO unit page 0 refuses to be read: -testlsall fails, the listing is asked again.
        self.lab.set_key(
            "ioc0", "reply_status", "function=0x04 page_type=0x0f ext_page_type=0x10 status=0x0022"
        )
        snapshots = {}
        controllers = self.tessel.controllers(snapshots)
        self.assertEqual([c["firmware"] for c in controllers],
                         ["01.32.00.00", "01.29.00.00", "01.32.00.00"])
        self.assertEqual(
            (snapshots[1]["phys"], snapshots[1]["firmware"], snapshots[1]["sas_address"]),
            (None, "01.32.00.00", "5000abc-0-0000-0100"),
        )
        self.assertEqual(snapshots[2]["phys"], [8, 8, 9, 9, 1, 0, 0, 0])
        self.assertEqual(snapshots[2], self.tessel.snapshot(2))


class PlanTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = emulated.Lab()
        cls.controllers = Tessel(EmulatorModule(cls.lab)).controllers()
        made = {
            "t420e-1.33": (
                "firmware",
                "--chip",
                "T420E",
                "--revision",
                "2",
                "--version",
                "1.33.0.0",
            ),
            "t420-1.29": ("firmware", "--chip", "T420", "--revision", "1", "--version", "1.29.0.0"),
            "t420-1.31": ("firmware", "--chip", "T420", "--revision", "1", "--version", "1.31.0.0"),
            "t420b1-1.40": (
                "firmware",
                "--chip",
                "T420",
                "--revision",
                "2",
                "--version",
                "1.40.0.0",
            ),
            "t470-1.33": ("firmware", "--chip", "T470", "--version", "1.33.0.0"),
            "x86-7.22": (
                "rom",
                "--type",
                "x86",
                "--device",
                "0x0055",
                "--bios-version",
                "7.22.0.1",
            ),
            "efi-2.0.1.0": (
                "rom",
                "--type",
                "efi",
                "--device",
                "0x0054",
                "--efi-version",
                "2.0.1.0",
            ),
        }
        cls.images = {}
        for name, args in made.items():
            path = emulated.image(cls.lab.root, name, *args)
            described = image_files(read_document(emulated.describe(path), program="tessel-image"))
            cls.images[name] = dict(described[0], path=path)

    @classmethod
    def tearDownClass(cls):
        cls.lab.remove()

    def plan(self, names, selectors=("all",), controllers=None):
        return make_plan(
            controllers or self.controllers, [self.images[n] for n in names], list(selectors)
        )

    def test_plans(self):
        cases = [
            # images, selectors, flashed, kept
            (["t420e-1.33"], ["all"], [(1, "firmware")], [(2, "chip"), (3, "chip")]),
            (
                ["t420e-1.33", "t420-1.29", "t470-1.33"],
                ["all"],
                [(1, "firmware"), (3, "firmware")],
                [(2, "current")],
            ),
            (["t420-1.29", "t420-1.31"], ["2"], [(2, "firmware")], []),
            (["t420b1-1.40"], ["2"], [], [(2, "chip")]),
            (["t420e-1.33", "t470-1.33"], ["3"], [(3, "firmware")], []),
            (["t420e-1.33", "t470-1.33"], ["00:02:00:00", "1"], [(1, "firmware")], []),
            (["t420e-1.33", "t470-1.33"], ["00:0A:00:00"], [(3, "firmware")], []),
            (
                ["x86-7.22", "efi-2.0.1.0"],
                ["all"],
                [(2, "bios")],
                [(1, "chip"), (2, "current"), (3, "chip")],
            ),
        ]
        for names, selectors, flashed, kept in cases:
            to_flash, left = self.plan(names, selectors)
            self.assertEqual(
                (numbers(to_flash), numbers(left)), (flashed, kept), (names, selectors)
            )

    def test_a_flash_names_its_image_and_both_versions(self):
        to_flash, _ = self.plan(["t420-1.29", "t420-1.31"], ["2"])
        want = dict(number=2, pci_address="00:05:00:00", chip="T420(B0)", field="firmware")
        want.update(
            current="01.29.00.00", target="01.31.00.00", image=self.images["t420-1.31"]["path"]
        )
        self.assertEqual(to_flash, [want])

    def test_regions_that_hold_no_image_get_one_only_when_asked(self):
        states = dict(firmware="present", bios="no_image", efi="unreadable")
        bare = [dict(c, bios=None, efi=None, image_states=states) for c in self.controllers]
        cases = [
            (False, [], [(1, "chip"), (2, "absent"), (2, "unreadable"), (3, "chip")]),
            (True, [(2, "bios")], [(1, "chip"), (2, "unreadable"), (3, "chip")]),
        ]
        for install_absent, flashed, kept in cases:
            to_flash, left = make_plan(
                bare, [self.images["x86-7.22"], self.images["efi-2.0.1.0"]], ["all"], install_absent
            )
            self.assertEqual((numbers(to_flash), numbers(left)), (flashed, kept), install_absent)

    def test_selections_that_name_nothing_and_controllers_not_operational(self):
        for selectors, message in ((["7"], "no controller is 7"), (["bus5"], "neither 'all'")):
            with self.assertRaises(PlanError) as caught:
                self.plan(["t420e-1.33"], selectors)
            self.assertIn(message, str(caught.exception))
        sick = [dict(c, operational=c["number"] != 1) for c in self.controllers]
        with self.assertRaises(PlanError) as caught:
            self.plan(["t420e-1.33"], ["all"], sick)
        self.assertIn("controller 1 (00:02:00:00) is not operational", str(caught.exception))
        # Left out of the selection, it stops nothing.
        self.assertEqual(numbers(self.plan(["t420-1.31"], ["2"], sick)[0]), [(2, "firmware")])


if __name__ == "__main__":
    unittest.main()
