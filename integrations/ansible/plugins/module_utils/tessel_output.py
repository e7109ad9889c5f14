# -*- coding: utf-8 -*-
# Parsers of what tessel and tessel-image print. They read text and return plain values; a line
# they do not recognise raises TesselOutputError with every line of the output, so a caller never
# acts on a guess. No Ansible import here: the unit tests load this file on its own.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import re


class TesselOutputError(Exception):
    """Output that does not read as the listing or description it should be."""

    def __init__(self, what, lines, line=None):
        detail = "%s: unexpected line %r" % (what, line) if line is not None else what
        super(TesselOutputError, self).__init__(detail)
        self.lines = list(lines)


SELECTED = re.compile(r"^Adapter Selected is a Kelmar SAS (?P<chip>\S+):$")


# Lines every run may print around its commands: the banner, the mode and selection lines, the
# closing lines and the error lines of a failed command.
FRAME_LINES = (
    re.compile(r"^ ?\*+$"),
    re.compile(r"^Kelmar Corporation TESSEL Utility\.$"),
    re.compile(r"^Tessel Version \S+ \(\d{4}\.\d{2}\.\d{2}\)$"),
    re.compile(r"^Copyright \(c\) .*Kelmar Corporation\. All rights reserved\.$"),
    re.compile(r"^Advanced Mode Set$"),
    SELECTED,
    re.compile(r"^Finished Processing Commands Successfully\.$"),
    re.compile(r"^Exiting Tessel\.$"),
    re.compile(r"^Due to error remaining commands will not be executed\.$"),
    re.compile(r"^Unable to Process Commands\.$"),
)

NOT_OPERATIONAL = (
    "ERROR: Selected Adapter does not have valid firmware!",
    "Please run utility again and flash firmware.",
)

VERSION = r"\d{2,3}\.\d{2,3}\.\d{2,3}\.\d{2,3}"
PCI_ADDRESS = r"[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}"
SAS_ADDRESS = r"[0-9a-f]{7}-[0-9a-f]-[0-9a-f]{4}-[0-9a-f]{4}"

LISTALL_HEADER = "Num   Ctlr      FW Ver     NVDATA   x86-BIOS     EFI-BSD    PCI Addr"

# One -listall row. A failed upload prints dashes that run into the next column, and a region
# without that image prints "No Image".
LISTALL_ROW = re.compile(
    r"^(?P<number>\d+)\s+(?P<chip>\S+)\s*"
    r"(?:(?P<firmware>%(v)s)\s+(?P<nvdata>[0-9a-f]{2}\.[0-9a-f]{2})|-{11}\s\s-{10})\s*"
    r"(?:(?P<bios>%(v)s)|No Image|-{11})\s*"
    r"(?:(?P<efi>%(v)s)|No Image|-{11})\s*"
    r"(?P<pci_address>%(p)s)$" % {"v": VERSION, "p": PCI_ADDRESS}
)

# The -list page, one row per label: the key it fills and the pattern of its value. Values that
# tessel cannot determine read "Undetermined" or "N/A" and become None.
LIST_FIELDS = (
    ("Controller Number", "number", r"\d+"),
    ("Controller", "chip", r"\S+"),
    ("PCI Address", "pci_address", PCI_ADDRESS),
    ("SAS Address", "sas_address", SAS_ADDRESS),
    ("NVDATA Version (Default)", "nvdata_default", r"0x[0-9a-f]{4}"),
    ("NVDATA Version (Persistent)", "nvdata_persistent", r"0x[0-9a-f]{4}"),
    ("NVDATA Version (Persistant)", "nvdata_persistent", r"0x[0-9a-f]{4}"),
    ("Product ID", "product_id", r"0x[0-9a-f]{4}"),
    ("Firmware Version", "firmware", VERSION),
    ("Common Boot Block Version", "cbb", r".+"),
    ("NVDATA Vendor", "nvdata_vendor", r".{1,8}"),
    ("NVDATA Product ID", "nvdata_product", r".{1,16}"),
    ("BIOS Version", "bios", VERSION),
    ("BIOS Alternate Version", "bios_alternate", VERSION),
    ("EFI BSD Version", "efi", VERSION),
    ("FCODE Version", "fcode", VERSION),
)
LIST_REQUIRED = ("number", "chip", "pci_address")
LIST_LINE = re.compile(r"^(?P<label>[A-Za-z][A-Za-z0-9 ()]*?):\s+(?P<value>.*)$")
LIST_ABSENT = ("Undetermined", "N/A", "Invalid CBB Image")
LIST_FAILURES = (
    "Firmware information could not be retrieved",
    "BIOS information could not be retrieved",
    "ERROR: CBB Upload Failed!",
)

SAS_LINE = re.compile(r"^The SAS Address for the controller is: (?P<sas>%s)$" % SAS_ADDRESS)
SAS_FAILED = "ERROR: The SAS Address for the controller could not be determined."


def body_lines(text):
    """The lines of a run without the frame every run prints, stripped of their indentation."""
    body = []
    for raw in text.splitlines():
        line = raw.strip()
        if line and not any(p.match(line) for p in FRAME_LINES):
            body.append(line)
    return body


def refused_selection(text):
    """Whether tessel refused the chosen controller because it runs no valid firmware."""
    body = body_lines(text)
    return all(line in body for line in NOT_OPERATIONAL)


def selected_chip(text):
    for line in text.splitlines():
        m = SELECTED.match(line.strip())
        if m:
            return m.group("chip")
    raise TesselOutputError("tessel named no selected controller", text.splitlines())


def no_such_controller(text):
    """A choice of a number beyond the list fails with nothing but the closing lines."""
    return not body_lines(text) and "Unable to Process Commands." in text


def parse_listall(text):
    """Rows of -listall: number, chip, firmware, nvdata, bios, efi, pci_address (None: absent)."""
    lines = text.splitlines()
    body = body_lines(text)
    if LISTALL_HEADER not in body:
        raise TesselOutputError("-listall printed no controller table", lines)
    rows = []
    for line in body[body.index(LISTALL_HEADER) + 1 :]:
        if re.match(r"^-{71}$", line) or line == "ERROR: Failed to Upload Firmware!":
            continue
        m = LISTALL_ROW.match(line)
        if not m:
            raise TesselOutputError("-listall", lines, line)
        row = m.groupdict()
        row["number"] = int(row["number"])
        rows.append(row)
    if [r["number"] for r in rows] != list(range(1, len(rows) + 1)):
        raise TesselOutputError("-listall rows are not numbered 1 to %d" % len(rows), lines)
    return rows


def parse_list(text):
    """The -list page (and the -listsasadd line when it follows) of one controller.

    Returns None when tessel refused the controller because it is not operational."""
    lines = text.splitlines()
    body = body_lines(text)
    if refused_selection(text):
        return None
    page = {}
    for line in body:
        if line in LIST_FAILURES:
            continue
        sas = SAS_LINE.match(line)
        if sas:
            page["listsasadd"] = sas.group("sas")
            continue
        if line == SAS_FAILED:
            page["listsasadd"] = None
            continue
        m = LIST_LINE.match(line)
        field = m and _list_field(re.sub(r"\s+", " ", m.group("label")))
        if not field:
            raise TesselOutputError("-list", lines, line)
        key, pattern = field
        value = m.group("value")
        if value.strip() in LIST_ABSENT:
            page[key] = None
        elif re.match("^(?:%s)$" % pattern, value):
            page[key] = value
        else:
            raise TesselOutputError("-list", lines, line)
    missing = [k for k in LIST_REQUIRED if k not in page]
    if missing:
        raise TesselOutputError("-list lacks %s" % ", ".join(missing), lines)
    page["number"] = int(page["number"])
    for _label, key, _pattern in LIST_FIELDS:
        page.setdefault(key, None)
    return page


def _list_field(label):
    for name, key, pattern in LIST_FIELDS:
        if name == label:
            return key, pattern
    return None


def parse_version(text):
    """'01.32.00.00' or '1.32.0.0' -> (1, 32, 0, 0); None stays None."""
    if text is None:
        return None
    parts = text.split(".")
    if len(parts) != 4 or not all(p.isdigit() for p in parts):
        raise ValueError("not a version: %r" % text)
    return tuple(int(p) for p in parts)


def format_version(parts):
    return "%02d.%02d.%02d.%02d" % tuple(parts)


# Chip families by name prefix: the chip code that SeqCodeVersion carries and the PCI device ids
# whose option ROMs belong to them.
CHIP_FAMILIES = (
    ("T410E", 0x040E, (0x0056, 0x0057)),
    ("T420E", 0x040E, (0x0058, 0x0059)),
    ("T410", 0x0410, (0x0050, 0x0051)),
    ("T420", 0x0420, (0x0054, 0x0055)),
    ("T470", 0x0470, (0x0060, 0x0062)),
)
CHIP_NAME = re.compile(r"^(?P<family>T4\d0E?)\((?P<stepping>[A-C][0-4])\)$")


def chip_of_name(name):
    """'T420E(B1)' -> (family 'T420E', chip code 0x040E, stepping code 0xB1, device ids)."""
    m = CHIP_NAME.match(name or "")
    if not m:
        return None
    for family, code, devices in CHIP_FAMILIES:
        if family == m.group("family"):
            return family, code, int(m.group("stepping"), 16), devices
    return None


def family_of_device(device_id):
    for family, _code, devices in CHIP_FAMILIES:
        if device_id in devices:
            return family
    return None


INFO_FIRMWARE = re.compile(r"^firmware image, \d+ bytes$")
INFO_ROM = re.compile(r"^PCI expansion ROM chain, \d+ bytes$")
INFO_FW_VERSION = re.compile(r"^FWVersion\s+0x[0-9A-F]{8} \((?P<v>%s)\)$" % VERSION)
INFO_SEQ = re.compile(
    r"^SeqCodeVersion\s+0x(?P<seq>[0-9A-F]{6}) \((?:chip code 0x(?P<code>[0-9A-F]{4}), "
    r"stepping 0x(?P<stepping>[0-9A-F]{2})|fits a T470 of every revision)\)$"
)
INFO_CHECKSUM = re.compile(r"^checksum\s+0x[0-9A-F]{8} \(word sum zero: valid\)$")
INFO_ROM_IMAGE = re.compile(
    r"^at 0x[0-9A-F]{6} (?P<type>x86 BIOS|EFI|FCODE), vendor 0x[0-9A-F]{4} "
    r"device 0x(?P<device>[0-9A-F]{4}), length 0x[0-9A-F]+, checksum (?P<sum>valid|INVALID)$"
)
INFO_ROM_VERSION = re.compile(r"^structure revision \d+, .*\(version (?P<v>\d+\.\d+\.\d+\.\d+)\)")


def parse_image_info(text):
    """What `tessel-image info FILE` says of one file, as the flash module needs it.

    Firmware: kind 'firmware', version, chip code and stepping (None for a T470 image that fits
    every revision). Option ROM: kind 'bios', the first image's type ('x86' or 'efi'), its
    device id and version. Anything else, or a file the tool reports as broken, raises."""
    lines = text.splitlines()
    body = [line.strip() for line in lines if line.strip()]
    if body and INFO_FIRMWARE.match(body[0]):
        return _firmware_info(body, lines)
    if body and INFO_ROM.match(body[0]):
        return _rom_info(body, lines)
    raise TesselOutputError(
        "tessel-image describes neither a firmware image nor an option ROM", lines
    )


def _firmware_info(body, lines):
    info = {"kind": "firmware"}
    if not any(INFO_CHECKSUM.match(line) for line in body):
        raise TesselOutputError("the firmware image's word sum is not zero", lines)
    for line in body:
        m = INFO_FW_VERSION.match(line)
        if m:
            info["version"] = m.group("v")
        m = INFO_SEQ.match(line)
        if m:
            info["seq_code"] = int(m.group("seq"), 16)
            info["chip_code"] = int(m.group("code"), 16) if m.group("code") else 0x0470
            info["stepping"] = int(m.group("stepping"), 16) if m.group("stepping") else None
    if "version" not in info or "seq_code" not in info:
        raise TesselOutputError("tessel-image gave no FWVersion or SeqCodeVersion", lines)
    return info


def _rom_info(body, lines):
    first = INFO_ROM_IMAGE.match(body[1]) if len(body) > 2 else None
    version = INFO_ROM_VERSION.match(body[2]) if first else None
    if not first or not version:
        raise TesselOutputError("tessel-image", lines, body[1] if len(body) > 1 else None)
    if first.group("sum") != "valid":
        raise TesselOutputError("the option ROM's checksum is not valid", lines)
    rom_type = {"x86 BIOS": "x86", "EFI": "efi"}.get(first.group("type"))
    if rom_type is None:
        raise TesselOutputError("an FCODE image has no version tessel lists", lines)
    return {
        "kind": "bios",
        "rom_type": rom_type,
        "device_id": int(first.group("device"), 16),
        "version": format_version(parse_version(version.group("v"))),
    }
