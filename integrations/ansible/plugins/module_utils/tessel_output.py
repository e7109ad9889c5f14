# -*- coding: utf-8 -*-
# Readers of the JSON documents tessel (-json) and tessel-image (info --json) print: format
# version 1 of the schema the tessel package ships. They return plain values; output that is not
# exactly one such document, or lacks a fact it should carry, raises TesselOutputError with every
# line of the output, so a caller never acts on a guess. No Ansible import here: the unit tests
# load this file on its own.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

FORMAT = "tessel-output"
FORMAT_VERSION = 1


class TesselOutputError(Exception):
    """Output that does not read as the document it should be."""

    def __init__(self, what, lines):
        super(TesselOutputError, self).__init__(what)
        self.lines = list(lines)


def read_document(stdout, program="tessel"):
    """The one document on standard output. Anything before or after it (a wrapper's notice, a
    second document) fails: standard output belongs to the document."""
    lines = stdout.splitlines()
    try:
        document = json.loads(stdout)
    except ValueError:
        raise TesselOutputError("%s printed no JSON document" % program, lines)
    if (
        not isinstance(document, dict)
        or document.get("format") != FORMAT
        or document.get("format_version") != FORMAT_VERSION
        or document.get("program") != program
    ):
        raise TesselOutputError(
            "%s printed no %s document of format version %d" % (program, FORMAT, FORMAT_VERSION),
            lines,
        )
    return document


def commands_of(document, option):
    return [c for c in document.get("commands", []) if c.get("option") == option]


def last_command(document, option, lines=()):
    found = commands_of(document, option)
    if not found:
        raise TesselOutputError("tessel ran no %s" % option, lines)
    return found[-1]


def all_messages(document):
    """Every line the run showed, commands first in their order, then the run's own lines."""
    lines = []
    for command in document.get("commands", []):
        lines.extend(command.get("messages", []))
    return lines + list(document.get("messages", []))


def failure_lines(document):
    """The lines that say what went wrong: tessel's ERROR and FAILED lines."""
    return [
        line.strip() for line in all_messages(document) if "ERROR" in line or "FAILED" in line
    ]


def refused_selection(document):
    """Whether tessel refused the chosen controller at its operational check (a controller
    without running firmware, in silent mode)."""
    for command in document.get("commands", []):
        selected = command.get("selected")
        if selected is not None and not selected.get("accepted"):
            return selected
    return None


def selection_missing(document):
    """A choice of a number beyond the list fails without naming a controller."""
    return any(
        c.get("option") in ("-c", "-cpci") and c.get("result") == "failure" and "selected" not in c
        for c in document.get("commands", [])
    )


def version_text(version):
    """The version as the listings print it, None unless the image is there."""
    if version and version.get("state") == "present":
        return version["version"]
    return None


def version_state(version):
    return version.get("state") if version else "unreadable"


def listall_rows(document, lines=()):
    """Rows of -listall: number, chip, firmware, nvdata, bios, efi, pci_address (None: absent or
    unreadable) and image_states (present, no_image or unreadable of firmware, bios and efi)."""
    rows = []
    for row in last_command(document, "-listall", lines).get("controllers", []):
        rows.append(
            dict(
                number=row["number"],
                chip=row["chip"],
                pci_address=row["pci_address"]["text"],
                firmware=version_text(row["firmware"]),
                nvdata=row["nvdata"]["version"] if row.get("nvdata") else None,
                bios=version_text(row["x86_bios"]),
                efi=version_text(row["efi"]),
                image_states=dict(
                    firmware=version_state(row["firmware"]),
                    bios=version_state(row["x86_bios"]),
                    efi=version_state(row["efi"]),
                ),
            )
        )
    if [r["number"] for r in rows] != list(range(1, len(rows) + 1)):
        raise TesselOutputError("-listall rows are not numbered 1 to %d" % len(rows), lines)
    return rows


def _stripped(text):
    return text.strip() if text is not None else None


def controller_page(document, lines=()):
    """The -list page of one controller, with the -listsasadd address when it ran."""
    page = last_command(document, "-list", lines).get("controller")
    if page is None:
        raise TesselOutputError("-list named no controller", lines)
    sas = page["sas_address"]
    entry = dict(
        number=page["number"],
        chip=page["chip"],
        pci_address=page["pci_address"]["text"],
        sas_address=sas["text"] if sas else None,
        product_id="0x%04x" % page["product_id"] if page["product_id"] is not None else None,
        nvdata_default=(
            "0x%04x" % page["nvdata_default"] if page["nvdata_default"] is not None else None
        ),
        nvdata_persistent=(
            "0x%04x" % page["nvdata_persistent"] if page["nvdata_persistent"] is not None else None
        ),
        firmware=version_text(page["firmware"]),
        cbb=page["cbb"]["version"] if page["cbb"] and page["cbb"]["state"] == "present" else None,
        nvdata_vendor=_stripped(page["nvdata_vendor"]),
        nvdata_product=_stripped(page["nvdata_product"]),
        bios=version_text(page["x86_bios"]),
        bios_alternate=version_text(page["bios_alternate"]),
        efi=version_text(page["efi"]),
        fcode=version_text(page["fcode"]),
    )
    listed = commands_of(document, "-listsasadd")
    if listed and "sas_address" in listed[-1]:
        address = listed[-1]["sas_address"]
        if (address["text"] if address else None) != entry["sas_address"]:
            raise TesselOutputError("-listsasadd disagrees with -list", lines)
    return entry


def link_rates(document, lines=()):
    """The negotiated link rate code of every PHY, from -testlsall."""
    return [phy["link_rate"] for phy in last_command(document, "-testlsall", lines).get("phys", [])]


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


def image_files(document, lines=()):
    """What `tessel-image info --json` says of each file, as the flash module needs it.

    Firmware: kind 'firmware', version, chip code and stepping (None for a T470 image that fits
    every revision), word_sum_zero. Option ROM chain: kind 'bios', the first image's type ('x86',
    'efi' or another), its device id and version, and whether every image's checksum holds.
    Boot services regions (the BIOS backups) read the same. Anything else: kind 'other'."""
    described = []
    for entry in document.get("files", []):
        info = dict(path=entry["path"], size=entry.get("size", 0))
        if not entry.get("readable"):
            info["kind"] = "unreadable"
        elif entry.get("kind") == "firmware":
            fw = entry["firmware"]
            info.update(
                kind="firmware",
                version=fw["fw_version"]["version"],
                seq_code=fw["seq_code_version"],
                chip_code=0x0470 if fw["any_t470_revision"] else fw["chip_code"],
                stepping=fw["stepping"],
                word_sum_zero=fw["word_sum_zero"],
                chain_whole=fw["chain_end"] == "end"
                and all(e["checksum_valid"] for e in fw["extended_images"]),
            )
        elif entry.get("kind") == "rom_chain":
            images = entry["rom_chain"]["images"]
            first = images[0] if images else {}
            info.update(
                kind="bios",
                rom_type={"x86 BIOS": "x86", "EFI": "efi"}.get(first.get("type_name"), "other"),
                device_id=first.get("device_id"),
                version=first["version"]["version"] if first.get("pci_data_structure") else None,
                checksums_valid=bool(images)
                and all(i.get("pci_data_structure") and i.get("checksum_valid") for i in images),
                roms=[
                    dict(
                        rom_type={"x86 BIOS": "x86", "EFI": "efi"}.get(i.get("type_name"), "other"),
                        device_id=i.get("device_id"),
                        version=i["version"]["version"] if i.get("pci_data_structure") else None,
                    )
                    for i in images
                ],
            )
        else:
            info["kind"] = "other"
        described.append(info)
    return described
