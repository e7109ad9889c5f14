#!/usr/bin/python3
# tessel-emu -json and tessel-image info --json against their text, on the default lab and on a
# lab for every fault the lab format can inject: each document must validate against the shipped
# schema (Debian's python3-jsonschema), the text a -json run shows on standard error must be the
# very text the same run without -json prints on standard output, and every fact of the document
# must equal what that text shows.
#   json_output_test.py TESSEL-EMU TESSEL-IMAGE SCHEMA

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import jsonschema

EMU, IMAGE_TOOL, SCHEMA = sys.argv[1:4]
del sys.argv[1:4]

with open(SCHEMA) as f:
    VALIDATOR = jsonschema.Draft7Validator(json.load(f))

# Each lab: a name, the files to change in a fresh default lab, and whether firmware 1.40 for the
# T420(B0) at IOC 2 is flashed there too. Between them every key of the lab's fault tables.
T420 = "ioc2/controller.conf"
LABS = [
    ("default", {}),
    ("no driver", {"machine.conf": "driver = none\n"}),
    ("no driver node", {"machine.conf": "driver = mptctl\ndriver_loaded = no\ndriver_node = no\n"}),
    ("module load fails", {"machine.conf": "driver_loaded = no\nfail_module_load = yes\n"}),
    ("ioctls fail", {T420: "fail_ioctl = command EIO\n"}),
    ("iocinfo fails", {T420: "fail_ioctl = iocinfo ENODEV\n"}),
    ("uploads time out", {T420: "fail_ioctl = command ETIME function=0x12\n"}),
    ("SAS address refused",
     {T420: "reply_status = function=0x04 page_type=0x09 page_number=5 status=0x0022\n"}),
    ("SAS IO unit page refused",
     {T420: "reply_status = function=0x04 page_type=0x0f ext_page_type=0x10 status=0x0022\n"}),
    ("uploads with a log info", {T420: "reply_status = function=0x12 status=0 loginfo=0x31120303\n"}),
    ("upload corrupt", {"ioc5/controller.conf": "upload_corrupt = yes\n"}),
    ("download writes nothing", {T420: "download_writes_nothing = yes\n"}),
    ("reset fails", {T420: "fail_reset = yes\n"}),
    ("controller faulted", {"ioc0/controller.conf": "ioc_state = fault\n"}),
    ("controller in reset", {"ioc0/controller.conf": "ioc_state = reset\n"}),
    ("links down", {T420: "phy_link_rates = 0 2 8 9\n"}),
    ("new firmware loses a link", {T420: "firmware_fault = 0x01280000 link_lost phy=2\n"}),
    ("new firmware faults", {T420: "firmware_fault = 0x01280000 fault\n"}),
    ("no BIOS", {"ioc2/regions/bios.bin": ""}),
]


def run(args, lab, directory):
    done = subprocess.run(
        [EMU] + args,
        env=dict(os.environ, TESSEL_LAB=lab),
        cwd=directory,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


# ---- the text, read on its own ----

VERSION = r"\d{2,3}\.\d{2,3}\.\d{2,3}\.\d{2,3}"
LISTALL_ROW = re.compile(
    r"^(?P<number>\d+)\s+(?P<chip>\S+)\s*"
    r"(?:(?P<firmware>%(v)s)\s+(?P<nvdata>[0-9a-f]{2}\.[0-9a-f]{2})|(?P<fwdash>-{11}\s\s-{10}))\s*"
    r"(?:(?P<bios>%(v)s)|(?P<biosnone>No Image)|-{11})\s*"
    r"(?:(?P<efi>%(v)s)|(?P<efinone>No Image)|-{11})\s*"
    r"(?P<pci>[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2})$" % {"v": VERSION}
)
LIST_LINE = re.compile(r"^(?P<label>[A-Za-z][A-Za-z0-9 ()]*?):\s+(?P<value>.*)$")


def flash_version(version):
    """A document's version as the text shows it: the version, 'No Image' or None (unreadable)."""
    return {"present": version.get("version"), "no_image": "No Image"}.get(version["state"])


def text_version(match, key):
    if match.group(key):
        return match.group(key)
    return "No Image" if match.groupdict().get(key + "none") else None


def list_page(lines):
    """Label -> value of the -list lines, labels with their blanks squeezed."""
    page = {}
    for line in lines:
        m = LIST_LINE.match(line.strip())
        if m:
            page[re.sub(r"\s+", " ", m.group("label"))] = m.group("value").strip()
    return page


class Checks(unittest.TestCase):
    def document(self, args, lab, directory, text_lab):
        """Runs args with and without -json on two copies of one lab state; checks the document
        against the schema and its text against the plain run; answers the document and the
        plain run's standard output."""
        status, text, errors = run(args, text_lab, directory)
        json_status, out, shown = run(["-json"] + args, lab, directory)
        where = "%s %s" % (os.path.basename(lab), " ".join(args))
        # The emulated driver's own complaints come first in both, before the banner.
        self.assertEqual((json_status, shown), (status, errors + text), where)
        document = json.loads(out)
        errors = sorted(VALIDATOR.iter_errors(document), key=lambda e: list(e.path))
        self.assertEqual([], ["%s: %s" % (list(e.path), e.message) for e in errors], where)
        self.assertEqual(document["exit_status"], status, where)
        return document, text

    def check_facts(self, document, text, where):
        for command in document["commands"]:
            lines = [line.strip() for line in command["messages"]]
            what = "%s %s" % (where, command["option"])
            if "selected" in command:
                selected = command["selected"]
                self.assertIn("Adapter Selected is a Kelmar SAS %s:" % selected["chip"], lines, what)
                # Refused in silent mode, or asked for a firmware file nobody gave.
                refused = "ERROR: Selected Adapter does not have valid firmware!" in lines or any(
                    line.startswith("Controller is not operational.") for line in lines
                )
                self.assertEqual(selected["accepted"], not refused, what)
            if "controllers" in command:
                rows = [LISTALL_ROW.match(line) for line in lines if LISTALL_ROW.match(line)]
                self.assertEqual(len(rows), len(command["controllers"]), what)
                for m, row in zip(rows, command["controllers"]):
                    self.assertEqual(
                        (int(m.group("number")), m.group("chip"), m.group("pci")),
                        (row["number"], row["chip"], row["pci_address"]["text"]),
                        what,
                    )
                    self.assertEqual(m.group("firmware"), flash_version(row["firmware"]), what)
                    self.assertEqual(
                        m.group("nvdata"), row["nvdata"]["version"] if row["nvdata"] else None, what
                    )
                    self.assertEqual(text_version(m, "bios"), flash_version(row["x86_bios"]), what)
                    self.assertEqual(text_version(m, "efi"), flash_version(row["efi"]), what)
            if "controller" in command:
                self.check_page(list_page(lines), command["controller"], what)
            if "sas_address" in command:
                shown = re.findall(r"^The SAS Address for the controller is: (\S+)$", "\n".join(lines), re.M)
                address = command["sas_address"]
                self.assertEqual(shown, [address["text"]] if address else [], what)
            if "phys" in command:
                shown = [re.match(r"^Phy (\d+): (.*)$", line) for line in lines]
                shown = [(int(m.group(1)), m.group(2)) for m in shown if m]
                self.assertEqual(shown, [(p["phy"], p["link"]) for p in command["phys"]], what)
            if "versions" in command:
                # The script output bypasses the message path: it is the tail of the text.
                key = "firmware" if command["option"] == "-detectfw" else "efi"
                versions = "\n".join(v[key]["version"] for v in command["versions"])
                self.assertIn(versions + "\nFinished Processing Commands Successfully.", text, what)
            if "bytes" in command:
                self.assertIn("Upload Succesful!", lines, what)

    def check_page(self, page, facts, what):
        sas = facts["sas_address"]
        expected = {
            "Controller Number": str(facts["number"]),
            "Controller": facts["chip"],
            "PCI Address": facts["pci_address"]["text"],
            "SAS Address": sas["text"] if sas else "Undetermined",
            "NVDATA Version (Default)": (
                "0x%04x" % facts["nvdata_default"] if facts["nvdata_default"] is not None else "Undetermined"
            ),
        }
        if facts["firmware"]["state"] == "present":
            expected.update(
                {
                    "Firmware Version": facts["firmware"]["version"],
                    "Product ID": "0x%04x" % facts["product_id"],
                    "NVDATA Vendor": (facts["nvdata_vendor"] or "Undetermined").strip(),
                    "NVDATA Product ID": (facts["nvdata_product"] or "Undetermined").strip(),
                }
            )
        else:
            self.assertNotIn("Firmware Version", page, what)
        if facts["cbb"] is not None and facts["cbb"]["state"] != "unreadable":
            expected["Common Boot Block Version"] = facts["cbb"].get("version", "Invalid CBB Image")
        else:
            self.assertNotIn("Common Boot Block Version", page, what)
        labels = (
            ("BIOS Version", "x86_bios"),
            ("BIOS Alternate Version", "bios_alternate"),
            ("EFI BSD Version", "efi"),
            ("FCODE Version", "fcode"),
        )
        for label, key in labels:
            state = facts[key]["state"]
            if state == "unreadable":
                self.assertNotIn(label, page, what)
            else:
                expected[label] = facts[key]["version"] if state == "present" else "N/A"
        self.assertEqual(dict((k, page.get(k)) for k in expected), expected, what)


class Documents(Checks):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tessel-json-")
        cls.image = os.path.join(cls.root, "t420-1.40.bin")
        subprocess.run(
            [IMAGE_TOOL, "firmware", "--chip", "T420", "--revision", "1", "--version", "1.40.0.0",
             "--bootloader", "4096", "--nvdata-version", "0x2b01", "--vendor", "KELMAR",
             "--product", "SAS T420", "--out", cls.image],
            check=True, stdout=subprocess.DEVNULL,
        )

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def make_lab(self, name, changes):
        """A default lab with keys set (a key already there is replaced) and files emptied."""
        lab = os.path.join(self.root, re.sub(r"\W", "-", name))
        run(["-ver"], lab, self.root)
        for path, content in changes.items():
            target = os.path.join(lab, path)
            if content == "":
                open(target, "w").close()
                continue
            lines = []
            if os.path.exists(target):
                with open(target) as f:
                    lines = f.read().splitlines()
            for line in content.splitlines():
                key = line.split("=")[0].strip()
                repeatable = key in ("fail_ioctl", "reply_status", "firmware_fault")
                lines = [old for old in lines if repeatable or old.split("=")[0].strip() != key]
                lines.append(line)
            with open(target, "w") as f:
                f.write("\n".join(lines) + "\n")
        return lab

    def test_every_listing_and_outcome_on_every_lab(self):
        commands = [["-listall"], ["-o", "-detectfw"], ["-o", "-detectbsd"], ["-ver"]]
        for n in (1, 2, 3, 9):
            commands.append(["-o", "-c", str(n), "-list", "-listsasadd"])
            commands.append(["-o", "-c", str(n), "-testlsall", "-testls", "2", "2"])
            commands.append(["-o", "-c", str(n), "-ufirmware", "up.bin", "-ubios", "upb.bin"])
        writing = [["-c", "2", "-f", self.image], ["-o", "-c", "2", "-reset", "-testlsall"]]
        for name, changes in LABS:
            lab = self.make_lab(name, changes)
            for args in commands:
                twin = lab + "-twin"
                shutil.copytree(lab, twin)
                document, text = self.document(args, lab, self.root, twin)
                self.check_facts(document, text, "%s: %s" % (name, " ".join(args)))
                shutil.rmtree(twin)
            for args in writing:
                twin, json_twin = lab + "-w", lab + "-wj"
                shutil.copytree(lab, twin)
                shutil.copytree(lab, json_twin)
                document, text = self.document(args, json_twin, self.root, twin)
                self.check_facts(document, text, "%s: %s" % (name, " ".join(args)))
                # After the write, what the listings show of the new state.
                for after in (["-o", "-c", "2", "-testlsall", "-list"], ["-listall"]):
                    shutil.copytree(json_twin, json_twin + "-a")
                    document, text = self.document(after, json_twin, self.root, json_twin + "-a")
                    self.check_facts(document, text, "%s: after %s: %s" % (name, args, after))
                    shutil.rmtree(json_twin + "-a")
                shutil.rmtree(twin)
                shutil.rmtree(json_twin)

    def test_parse_errors_and_a_command_file(self):
        lab = self.make_lab("parse", {})
        for args in (["-x"], ["-c"], ["-f", "missing.bin"], ["-e", "3"], ["-o", "-ombramode"]):
            document, text = self.document(args, lab, self.root, lab)
            self.assertEqual(document["exit_status"], 1, args)
            shown = [line for line in document["messages"]] + [
                line for c in document["commands"] for line in c["messages"]
            ]
            # Every line but the banner's five, in some order: the document keeps a command's own
            # lines with it and the run's apart.
            printed = [line for line in text.splitlines() if line.strip()][5:]
            self.assertEqual(sorted(shown), sorted(printed), args)
        commands = os.path.join(self.root, "commands.txt")
        with open(commands, "w") as f:
            f.write("-json\n-listall\n")
        status, out, shown = run(["@" + commands], lab, self.root)
        document = json.loads(out)
        self.assertEqual(list(VALIDATOR.iter_errors(document)), [])
        self.assertEqual([c["option"] for c in document["commands"]], ["-json", "-c", "-listall"])
        self.assertIn("Kelmar Corporation TESSEL Utility.", shown)

    def test_image_info(self):
        files = {
            "firmware": [self.image],
            "region": ["region", "--rom", "ROM:x86", "--record", "1:0x102"],
            "rom": ["rom", "--type", "efi", "--device", "0x0054", "--efi-version", "2.3.0.2"],
            "cbb": ["cbb", "--version", "1.02.03.04.0005"],
            "vpd": ["vpd", "--ro", "V3=01.32.00.00 "],
            "ombra": ["ombra", "--cbb-version", "1.02.03.04.0005"],
            "broken": [self.image],
        }
        paths = []
        for name, args in files.items():
            path = os.path.join(self.root, name + ".img")
            if name in ("firmware", "broken"):
                shutil.copy(self.image, path)
            else:
                built = []
                for arg in args:
                    if arg.startswith("ROM:"):
                        rom = os.path.join(self.root, "x86.rom")
                        subprocess.run([IMAGE_TOOL, "rom", "--type", "x86", "--device", "0x0054",
                                        "--out", rom], check=True, stdout=subprocess.DEVNULL)
                        built.append(rom)
                    else:
                        built.append(arg)
                subprocess.run([IMAGE_TOOL] + built + ["--out", path], check=True,
                               stdout=subprocess.DEVNULL)
            paths.append(path)
        with open(paths[-1], "r+b") as f:  # a broken link and checksum
            f.seek(0x30)
            f.write(b"\xff\xff\x00\x00")
        paths.append(os.path.join(self.root, "missing.img"))
        done = subprocess.run([IMAGE_TOOL, "info", "--json"] + paths, stdout=subprocess.PIPE)
        document = json.loads(done.stdout)
        self.assertEqual(list(VALIDATOR.iter_errors(document)), [])
        self.assertEqual((done.returncode, document["exit_status"]), (1, 1))
        kinds = [f.get("kind") for f in document["files"]]
        self.assertEqual(
            kinds, ["firmware", "rom_chain", "rom_chain", "common_boot_block", "vpd", "ombra", "firmware", None]
        )
        for path, facts in zip(paths[:-1], document["files"]):
            text = subprocess.run([IMAGE_TOOL, "info", path], stdout=subprocess.PIPE).stdout.decode()
            if facts["kind"] == "firmware":
                fw = facts["firmware"]
                self.assertIn("FWVersion         0x%08X (%s)" % (fw["fw_version"]["value"], fw["fw_version"]["version"]), text)
                self.assertEqual("word sum zero: valid" in text, fw["word_sum_zero"], path)
                self.assertEqual(text.count("    at 0x"), len(fw["extended_images"]), path)
                self.assertEqual("leaves the file" in text, fw["chain_end"] == "leaves_file", path)
            if facts["kind"] == "rom_chain":
                for image in facts["rom_chain"]["images"]:
                    self.assertIn(
                        "%s, vendor 0x%04X device 0x%04X"
                        % (image["type_name"], image["vendor_id"], image["device_id"]),
                        text,
                    )
                    shown = (
                        "%d.%d.%d.%d" % tuple(image["version"]["parts"])
                        if image["type_name"] == "EFI"
                        else image["version"]["version"]
                    )
                    self.assertIn("(version %s)" % shown, text)
                for record in facts["rom_chain"]["records"]:
                    self.assertIn("record class %d identifier 0x%03X" % (record["class"], record["identifier"]), text)
            if facts["kind"] == "common_boot_block":
                self.assertIn('version "%s"' % facts["common_boot_block"]["version"], text)
            if facts["kind"] == "vpd":
                for keyword in facts["vpd"]["resources"][0]["keywords"]:
                    if "value" in keyword:
                        self.assertIn('%s (%d) "%s"' % (keyword["name"], keyword["length"], keyword["value"]), text)
        self.assertFalse(document["files"][-1]["readable"])


if __name__ == "__main__":
    unittest.main()
