# -*- coding: utf-8 -*-
# The health gate's findings, from snapshots made for each case.

import unittest

import emulated  # noqa: F401 (puts the collection on the import path)
from ansible_collections.tesselkit.hba.plugins.module_utils.health_gate import gate, healthy

BEFORE = dict(number=2, accepted=True, chip="T420(B0)", pci_address="00:05:00:00",
              sas_address="5000abc-0-0000-0200", nvdata_vendor="KELMAR", nvdata_product="SAS T420",
              firmware="01.29.00.00", bios="07.19.00.00", efi="02.00.01.00",
              phys=[8, 8, 9, 9, 1, 0])
AFTER = dict(BEFORE, firmware="01.33.00.00")


class GateTest(unittest.TestCase):
    def test_findings_after_a_flash(self):
        cases = [
            ("healthy", {}, []),
            ("links come up, rates rise", dict(phys=[9, 9, 9, 9, 9, 8]), []),
            ("not operational", dict(accepted=False), ["controller 2 is not operational"]),
            ("old version", dict(firmware="01.29.00.00"),
             ["controller 2 shows firmware 01.29.00.00, not 01.33.00.00"]),
            ("another address and NVDATA", dict(sas_address=None, nvdata_product="SAS T420 IR"),
             ["controller 2: SAS address was 5000abc-0-0000-0200, is None",
              "controller 2: NVDATA product id was SAS T420, is SAS T420 IR"]),
            ("moved", dict(pci_address="00:06:00:00"),
             ["controller 2: PCI address was 00:05:00:00, is 00:06:00:00"]),
            ("a link lost, a rate lower", dict(phys=[8, 0, 8, 9, 1, 0]),
             ["controller 2: PHY 1 had link rate 8, now 0",
              "controller 2: PHY 2 had link rate 9, now 8"]),
            ("fewer PHYs", dict(phys=[8, 8]),
             ["controller 2: PHY 2 had link rate 9, now None",
              "controller 2: PHY 3 had link rate 9, now None"]),
            ("links unreadable", dict(phys=None), ["controller 2: its PHY link rates cannot be read"]),
        ]
        for name, change, findings in cases:
            self.assertEqual(gate(BEFORE, dict(AFTER, **change), "firmware", "01.33.00.00"),
                             findings, name)

    def test_findings_before_a_flash(self):
        self.assertEqual(healthy(BEFORE), [])
        self.assertEqual(healthy(dict(BEFORE, accepted=False, phys=None)),
                         ["controller 2 is not operational"])
        self.assertEqual(
            healthy(dict(BEFORE, firmware=None, phys=None)),
            ["controller 2: its firmware version cannot be read",
             "controller 2: its PHY link rates cannot be read"],
        )


if __name__ == "__main__":
    unittest.main()
