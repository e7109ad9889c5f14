#!/usr/bin/python3
# tessel-emu -metrics: the textfile passes `promtool check metrics` (Debian's prometheus) on labs
# with and without trouble, says what the -json inventory of the same run says (a document valid
# against the shipped schema), and is replaced whole: a reader that polls it through 1,000
# rewrites never sees anything but a complete file.
#   metrics_test.py TESSEL-EMU SCHEMA

import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

import jsonschema

EMU, SCHEMA = sys.argv[1:3]
del sys.argv[1:3]
with open(SCHEMA) as f:
    VALIDATOR = jsonschema.Draft7Validator(json.load(f))


def run(args, lab, cwd):
    return subprocess.run(
        [EMU] + args,
        env=dict(os.environ, TESSEL_LAB=lab),
        cwd=cwd,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )


def samples(text):
    """(name, labels dict, value) of every sample line."""
    found = []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        m = re.match(r"^(\w+)(?:\{(.*)\})? (\S+)$", line)
        labels = dict(re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', m.group(2) or ""))
        found.append((m.group(1), labels, int(m.group(3))))
    return found


class Metrics(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tessel-metrics-")
        self.addCleanup(shutil.rmtree, self.root)

    def lab(self, name, changes=()):
        lab = os.path.join(self.root, name)
        run(["-ver"], lab, self.root)
        for path, text in changes:
            # Appended to a description; an empty text empties the file.
            with open(os.path.join(lab, path), "a" if text else "w") as f:
                f.write(text)
        return lab

    def test_the_textfile_passes_promtool_and_says_what_the_inventory_says(self):
        labs = [
            self.lab("default"),
            self.lab(
                "trouble",
                [
                    ("ioc0/controller.conf", "ioc_state = fault\n"),
                    ("ioc2/controller.conf", "phy_link_rates = 0 2 8 9\n"),
                    ("ioc5/controller.conf", "fail_ioctl = command ETIME function=0x12\n"),
                ],
            ),
            # An empty lab: a machine without the driver, so without controllers.
            tempfile.mkdtemp(dir=self.root),
        ]
        for lab in labs:
            target = os.path.join(self.root, "tessel.prom")
            done = run(["-s", "-json", "-metrics", target], lab, self.root)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o644)
            with open(target, "rb") as f:
                checked = subprocess.run(
                    ["promtool", "check", "metrics"],
                    stdin=f,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.STDOUT,
                )
            self.assertEqual((checked.returncode, checked.stdout.decode()), (0, ""), lab)
            with open(target) as f:
                text = f.read()
            document = json.loads(done.stdout)
            self.assertEqual([e.message for e in VALIDATOR.iter_errors(document)], [], lab)
            inventory = [c for c in document["commands"] if c["option"] == "-metrics"]
            controllers = inventory[0]["inventory"]
            found = samples(text)
            self.assertIn(("tessel_controllers", {}, len(controllers)), found, lab)
            for c in controllers:
                key = {"controller": str(c["number"]), "pci_address": c["pci_address"]["text"]}
                self.assertIn(("tessel_controller_operational", key, int(c["operational"])), found)
                sas = c["sas_address"]["text"] if c["sas_address"] else "unknown"
                self.assertIn(
                    ("tessel_controller_info", dict(key, chip=c["chip"], sas_address=sas), 1), found
                )
                firmware = [s for s in found if s[0] == "tessel_controller_firmware_info" and
                            s[1]["controller"] == key["controller"]]
                if c["firmware"]["state"] == "present":
                    self.assertEqual(firmware[0][1]["version"], c["firmware"]["version"])
                else:
                    self.assertEqual(firmware, [])
                rates = [s[2] for s in found if s[0] == "tessel_controller_phy_link_rate" and
                         s[1]["controller"] == key["controller"]]
                self.assertEqual(rates, [p["link_rate"] for p in c["phys"] or []])
        self.assertEqual(os.listdir(self.root).count("tessel.prom"), 1)
        self.assertEqual([n for n in os.listdir(self.root) if n.startswith(".tessel.prom")], [])

    def test_a_reader_never_sees_a_partial_file(self):
        # Two states whose files differ, written in turn.
        older = self.lab("older")
        newer = self.lab("newer", [("ioc0/regions/bios.bin", "")])
        target = os.path.join(self.root, "tessel.prom")
        contents = set()
        for lab in (older, newer):
            run(["-s", "-metrics", target], lab, self.root)
            with open(target) as f:
                contents.add(f.read())
        self.assertEqual(len(contents), 2)

        seen = {"reads": 0, "wrong": []}
        stop = threading.Event()

        def poll():
            while not stop.is_set():
                with open(target) as f:
                    text = f.read()
                seen["reads"] += 1
                if text not in contents:
                    seen["wrong"].append(text)

        reader = threading.Thread(target=poll)
        reader.start()
        try:
            for i in range(1000):
                done = run(["-s", "-metrics", target], (older, newer)[i % 2], self.root)
                self.assertEqual(done.returncode, 0, done.stderr)
        finally:
            stop.set()
            reader.join()
        self.assertEqual(seen["wrong"][:1], [])
        self.assertGreater(seen["reads"], 1000)
        self.assertEqual(sorted(os.listdir(self.root)), ["newer", "older", "tessel.prom"])


if __name__ == "__main__":
    unittest.main()
