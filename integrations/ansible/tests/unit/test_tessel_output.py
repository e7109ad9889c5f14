# -*- coding: utf-8 -*-
# The readers of tessel's and tessel-image's JSON documents, on what tessel-emu and tessel-image
# print right now.

import json
import unittest

import emulated
from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
    TesselOutputError,
    controller_page,
    image_files,
    link_rates,
    listall_rows,
    read_document,
    refused_selection,
    selection_missing,
)

PRESENT = dict(firmware="present", bios="present", efi="present")
DEFAULT_ROWS = [
    dict(number=1, chip="T420E(B1)", firmware="01.32.00.00", nvdata="2d.03", bios="07.21.00.03",
         efi="02.03.00.01", pci_address="00:02:00:00", image_states=PRESENT),
    dict(number=2, chip="T420(B0)", firmware="01.29.00.00", nvdata="2b.01", bios="07.19.00.00",
         efi="02.00.01.00", pci_address="00:05:00:00", image_states=PRESENT),
    dict(number=3, chip="T470(C0)", firmware="01.32.00.00", nvdata="2d.03", bios="07.21.00.03",
         efi="02.03.00.01", pci_address="00:0a:00:00", image_states=PRESENT),
]


class DocumentTest(unittest.TestCase):
    def setUp(self):
        self.lab = emulated.Lab()

    def tearDown(self):
        self.lab.remove()

    def read(self, *args):
        status, out = self.lab.document(*args)
        return status, read_document(out)

    def test_the_default_lab(self):
        status, document = self.read("-listall")
        self.assertEqual((status, listall_rows(document)), (0, DEFAULT_ROWS))
        expected = {
            1: ("5000abc-0-0000-0100", "0x2204", "SAS T420E", None, [9, 9, 9, 9, 0, 0, 0, 0]),
            2: ("5000abc-0-0000-0200", "0x2202", "SAS T420", None, [8, 8, 9, 9, 1, 0, 0, 0]),
            3: ("5000abc-0-0000-0500", "0x2203", "SAS T470", "1.02.03.04.0005", [9] * 8),
        }
        for number, (sas, product_id, product, cbb, rates) in expected.items():
            status, document = self.read("-o", "-c", str(number), "-testlsall", "-list",
                                         "-listsasadd")
            page = controller_page(document)
            row = DEFAULT_ROWS[number - 1]
            self.assertEqual(
                (status, page["number"], page["chip"], page["pci_address"], page["firmware"],
                 page["bios"], page["efi"]),
                (0, number, row["chip"], row["pci_address"], row["firmware"], row["bios"],
                 row["efi"]),
            )
            self.assertEqual(
                (page["sas_address"], page["product_id"], page["nvdata_vendor"],
                 page["nvdata_product"], page["cbb"], page["bios_alternate"], page["fcode"]),
                (sas, product_id, "KELMAR", product, cbb, None, None),
            )
            self.assertEqual(link_rates(document), rates)

    def test_absent_images_and_an_unreadable_sas_address(self):
        open(self.lab.region("ioc2", "bios.bin"), "w").close()
        self.lab.set_key(
            "ioc2", "reply_status", "function=0x04 page_type=0x09 page_number=5 status=0x0022"
        )
        self.lab.set_key("ioc5", "fail_ioctl", "command ETIME function=0x12")
        status, document = self.read("-listall")
        rows = listall_rows(document)
        self.assertEqual(rows[1], dict(DEFAULT_ROWS[1], bios=None, efi=None,
                                       image_states=dict(PRESENT, bios="no_image", efi="no_image")))
        self.assertEqual(rows[2], dict(DEFAULT_ROWS[2], firmware=None, nvdata=None, bios=None,
                                       efi=None, image_states=dict(firmware="unreadable",
                                                                   bios="unreadable",
                                                                   efi="unreadable")))
        status, document = self.read("-o", "-c", "2", "-list", "-listsasadd")
        page = controller_page(document)
        self.assertEqual(
            (status, page["sas_address"], page["firmware"], page["bios"], page["efi"]),
            (1, None, "01.29.00.00", None, None),
        )

    def test_controllers_refused_or_not_there(self):
        self.lab.set_key("ioc0", "ioc_state", "fault")
        status, document = self.read("-listall")
        selected = refused_selection(document)
        self.assertEqual((status, selected["number"], selected["chip"]), (1, 1, "T420E(B1)"))
        status, document = self.read("-c", "2", "-listall")
        self.assertEqual((status, refused_selection(document)), (0, None))
        self.assertEqual(listall_rows(document)[0]["image_states"]["firmware"], "unreadable")
        status, document = self.read("-c", "9", "-listall")
        self.assertEqual((status, selection_missing(document), refused_selection(document)),
                         (1, True, None))

    def test_output_that_is_not_one_document_fails_with_every_line(self):
        status, good = self.lab.document("-ver")
        text = self.lab.tessel("-s", "-ver")[1]
        wrong_version = json.dumps(dict(json.loads(good), format_version=2))
        cases = [
            (text, "tessel printed no JSON document"),
            ("NOTICE: controller temperature sensor 2 reads 71 C\n" + good, "no JSON document"),
            (good + good, "no JSON document"),
            (wrong_version, "no tessel-output document of format version 1"),
            (emulated.describe(self.lab.region("ioc0", "bios.bin")), "format version 1"),
        ]
        for out, message in cases:
            with self.assertRaises(TesselOutputError) as caught:
                read_document(out)
            self.assertIn(message, str(caught.exception))
            self.assertEqual(caught.exception.lines, out.splitlines())
        # A document that lacks what it must carry.
        with self.assertRaises(TesselOutputError) as caught:
            listall_rows(read_document(good), ["line"])
        self.assertEqual((str(caught.exception), caught.exception.lines),
                         ("tessel ran no -listall", ["line"]))


class ImageFilesTest(unittest.TestCase):
    def setUp(self):
        self.lab = emulated.Lab()
        self.dir = self.lab.root

    def tearDown(self):
        self.lab.remove()

    def files(self, *paths):
        return image_files(read_document(emulated.describe(*paths), program="tessel-image"))

    def test_firmware_images_option_roms_and_regions(self):
        t420 = emulated.image(self.dir, "t420.bin", "firmware", "--chip", "T420", "--revision",
                              "1", "--version", "1.30.0.0")
        t470 = emulated.image(self.dir, "t470.bin", "firmware", "--chip", "T470", "--version",
                              "1.33.2.1", "--init", "2048")
        broken = emulated.image(self.dir, "broken.bin", "firmware", "--chip", "T420",
                                "--revision", "1", "--bad-checksum")
        x86 = emulated.image(self.dir, "x86.rom", "rom", "--type", "x86", "--device", "0x0054",
                             "--bios-version", "7.22.0.1")
        efi = emulated.image(self.dir, "efi.rom", "rom", "--type", "efi", "--device", "0x0058",
                             "--efi-version", "2.3.0.2")
        region = self.lab.region("ioc0", "bios.bin")
        found = self.files(t420, t470, broken, x86, efi, region, self.dir + "/missing")
        firmware = [(f["version"], f["chip_code"], f["stepping"], f["word_sum_zero"],
                     f["chain_whole"]) for f in found[:3]]
        self.assertEqual(firmware, [
            ("01.30.00.00", 0x0420, 0xB0, True, True),
            ("01.33.02.01", 0x0470, None, True, True),
            ("01.32.00.00", 0x0420, 0xB0, False, True),
        ])
        roms = [(f["rom_type"], f["device_id"], f["version"], f["checksums_valid"])
                for f in found[3:6]]
        self.assertEqual(roms, [
            ("x86", 0x0054, "07.22.00.01", True),
            ("efi", 0x0058, "02.03.00.02", True),
            ("x86", 0x0058, "07.21.00.03", True),
        ])
        # A region lists every image it holds.
        self.assertEqual([(r["rom_type"], r["version"]) for r in found[5]["roms"]],
                         [("x86", "07.21.00.03"), ("efi", "02.03.00.01")])
        self.assertEqual(found[6]["kind"], "unreadable")


if __name__ == "__main__":
    unittest.main()
