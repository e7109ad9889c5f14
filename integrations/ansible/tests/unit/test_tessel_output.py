# -*- coding: utf-8 -*-
# The listing and description parsers on what tessel-emu and tessel-image print right now.

import unittest

import emulated
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
    TesselOutputError,
    no_such_controller,
    parse_image_info,
    parse_list,
    parse_listall,
    refused_selection,
    selected_chip,
)

DEFAULT_ROWS = [
    dict(
        number=1,
        chip="T420E(B1)",
        firmware="01.32.00.00",
        nvdata="2d.03",
        bios="07.21.00.03",
        efi="02.03.00.01",
        pci_address="00:02:00:00",
    ),
    dict(
        number=2,
        chip="T420(B0)",
        firmware="01.29.00.00",
        nvdata="2b.01",
        bios="07.19.00.00",
        efi="02.00.01.00",
        pci_address="00:05:00:00",
    ),
    dict(
        number=3,
        chip="T470(C0)",
        firmware="01.32.00.00",
        nvdata="2d.03",
        bios="07.21.00.03",
        efi="02.03.00.01",
        pci_address="00:0a:00:00",
    ),
]


class ListingTest(unittest.TestCase):
    def setUp(self):
        self.lab = emulated.Lab()

    def tearDown(self):
        self.lab.remove()

    def test_listall_of_the_default_lab(self):
        status, text = self.lab.tessel("-s", "-listall")
        self.assertEqual(status, 0, text)
        self.assertEqual(parse_listall(text), DEFAULT_ROWS)

    def test_list_and_listsasadd_of_each_controller(self):
        expected = {
            1: dict(
                sas="5000abc-0-0000-0100", product_id="0x2204", nvdata_product="SAS T420E", cbb=None
            ),
            2: dict(
                sas="5000abc-0-0000-0200", product_id="0x2202", nvdata_product="SAS T420", cbb=None
            ),
            3: dict(
                sas="5000abc-0-0000-0500",
                product_id="0x2203",
                nvdata_product="SAS T470",
                cbb="1.02.03.04.0005",
            ),
        }
        for number, want in expected.items():
            status, text = self.lab.tessel("-o", "-s", "-c", str(number), "-list", "-listsasadd")
            self.assertEqual(status, 0, text)
            page = parse_list(text)
            row = DEFAULT_ROWS[number - 1]
            self.assertEqual(
                (
                    page["number"],
                    page["chip"],
                    page["pci_address"],
                    page["firmware"],
                    page["bios"],
                    page["efi"],
                ),
                (number, row["chip"], row["pci_address"], row["firmware"], row["bios"], row["efi"]),
            )
            self.assertEqual((page["sas_address"], page["listsasadd"]), (want["sas"], want["sas"]))
            self.assertEqual(page["product_id"], want["product_id"])
            self.assertEqual(
                (page["nvdata_vendor"], page["nvdata_product"]), ("KELMAR", want["nvdata_product"])
            )
            self.assertEqual(page["cbb"], want["cbb"])
            self.assertEqual((page["bios_alternate"], page["fcode"]), (None, None))

    def test_absent_images_and_an_unreadable_sas_address(self):
        # An empty boot services region and a refused manufacturing page 5.
        open(self.lab.region("ioc2", "bios.bin"), "w").close()
        self.lab.set_key(
            "ioc2", "reply_status", "function=0x04 page_type=0x09 page_number=5 status=0x0022"
        )
        status, text = self.lab.tessel("-s", "-listall")
        self.assertEqual(parse_listall(text)[1], dict(DEFAULT_ROWS[1], bios=None, efi=None))
        status, text = self.lab.tessel("-o", "-s", "-c", "2", "-list", "-listsasadd")
        self.assertEqual(status, 1)
        page = parse_list(text)
        self.assertEqual(
            (page["sas_address"], page["firmware"], page["bios"], page["efi"]),
            (None, "01.29.00.00", None, None),
        )

    def test_a_controller_without_valid_firmware(self):
        self.lab.set_key("ioc0", "ioc_state", "fault")
        # The listing selects controller 1 first, which tessel refuses.
        status, text = self.lab.tessel("-s", "-listall")
        self.assertEqual(status, 1)
        self.assertTrue(refused_selection(text))
        self.assertEqual(selected_chip(text), "T420E(B1)")
        # Chosen past it, the listing shows the refused controller's columns as failed uploads.
        status, text = self.lab.tessel("-s", "-c", "2", "-listall")
        self.assertEqual(status, 0, text)
        rows = parse_listall(text)
        self.assertEqual(
            rows[0],
            dict(
                number=1,
                chip="T420E(B1)",
                firmware=None,
                nvdata=None,
                bios=None,
                efi=None,
                pci_address="00:02:00:00",
            ),
        )
        self.assertEqual(rows[1:], DEFAULT_ROWS[1:])
        status, text = self.lab.tessel("-o", "-s", "-c", "1", "-list", "-listsasadd")
        self.assertIsNone(parse_list(text))
        # A choice beyond the list says nothing but the closing lines.
        status, text = self.lab.tessel("-s", "-c", "9", "-listall")
        self.assertEqual(
            (status, no_such_controller(text), refused_selection(text)), (1, True, False)
        )

    def test_unreadable_output_fails_with_every_line(self):
        status, listall = self.lab.tessel("-s", "-listall")
        status, page = self.lab.tessel("-o", "-s", "-c", "1", "-list", "-listsasadd")
        status, version = self.lab.tessel("-s", "-ver")
        cases = [
            (parse_listall, version, "no controller table"),
            (parse_listall, listall.replace("00:05:00:00", "00:05:00"), "T420(B0)"),
            (parse_listall, listall.replace("\n2   T420(B0)", "\n7   T420(B0)"), "numbered"),
            (
                parse_list,
                page.replace("Firmware Version:", "Firmware Revision:"),
                "Firmware Revision",
            ),
            (parse_list, page.replace("01.32.00.00", "1.32"), "1.32"),
            (parse_list, version, "Tessel Version is"),
            (parse_list, page.replace("Controller Number:     \t\t1\n", ""), "lacks number"),
        ]
        for parse, text, message in cases:
            with self.assertRaises(TesselOutputError) as caught:
                parse(text)
            self.assertIn(message, str(caught.exception))
            self.assertEqual(caught.exception.lines, text.splitlines())


class ImageInfoTest(unittest.TestCase):
    def setUp(self):
        self.lab = emulated.Lab()
        self.dir = self.lab.root

    def tearDown(self):
        self.lab.remove()

    def test_firmware_images(self):
        t420 = emulated.image(
            self.dir,
            "t420.bin",
            "firmware",
            "--chip",
            "T420",
            "--revision",
            "1",
            "--version",
            "1.30.0.0",
        )
        t470 = emulated.image(
            self.dir,
            "t470.bin",
            "firmware",
            "--chip",
            "T470",
            "--version",
            "1.33.2.1",
            "--init",
            "2048",
        )
        self.assertEqual(
            parse_image_info(emulated.describe(t420)),
            dict(
                kind="firmware",
                version="01.30.00.00",
                seq_code=0x0420B0,
                chip_code=0x0420,
                stepping=0xB0,
            ),
        )
        self.assertEqual(
            parse_image_info(emulated.describe(t470)),
            dict(
                kind="firmware", version="01.33.02.01", seq_code=1, chip_code=0x0470, stepping=None
            ),
        )
        # The running firmware of the default lab, as the emulator made it.
        self.assertEqual(
            parse_image_info(emulated.describe(self.lab.region("ioc0", "firmware.bin")))["version"],
            "01.32.00.00",
        )

    def test_option_roms(self):
        x86 = emulated.image(
            self.dir,
            "x86.rom",
            "rom",
            "--type",
            "x86",
            "--device",
            "0x0054",
            "--bios-version",
            "7.22.0.1",
        )
        efi = emulated.image(
            self.dir,
            "efi.rom",
            "rom",
            "--type",
            "efi",
            "--device",
            "0x0058",
            "--efi-version",
            "2.3.0.2",
        )
        self.assertEqual(
            parse_image_info(emulated.describe(x86)),
            dict(kind="bios", rom_type="x86", device_id=0x0054, version="07.22.00.01"),
        )
        self.assertEqual(
            parse_image_info(emulated.describe(efi)),
            dict(kind="bios", rom_type="efi", device_id=0x0058, version="02.03.00.02"),
        )
        # The boot services region of the default lab starts with its x86 image.
        self.assertEqual(
            parse_image_info(emulated.describe(self.lab.region("ioc0", "bios.bin")))["version"],
            "07.21.00.03",
        )

    def test_files_that_are_refused(self):
        cases = [
            (
                ("firmware", "--chip", "T420", "--revision", "1", "--bad-checksum"),
                "word sum is not zero",
            ),
            (
                ("rom", "--type", "x86", "--device", "0x0054", "--bad-checksum"),
                "checksum is not valid",
            ),
            (("rom", "--type", "fcode", "--device", "0x0054"), "FCODE"),
            (("cbb", "--version", "1.02.03.04.0005"), "neither a firmware image nor an option ROM"),
            (
                ("vpd", "--identifier", "Kelmar SAS HBA"),
                "neither a firmware image nor an option ROM",
            ),
        ]
        for i, (args, message) in enumerate(cases):
            text = emulated.describe(emulated.image(self.dir, "case%d" % i, *args))
            with self.assertRaises(TesselOutputError) as caught:
                parse_image_info(text)
            self.assertIn(message, str(caught.exception))
            self.assertEqual(caught.exception.lines, text.splitlines())


if __name__ == "__main__":
    unittest.main()
