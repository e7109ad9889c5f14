# -*- coding: utf-8 -*-
# The health gate: what a controller must show before it is flashed and after, judged from two
# snapshots (Tessel.snapshot). Each check that fails is one finding in plain words; no finding
# means the controller passes.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

# Negotiated link rate codes from 8 up carry a link (8 is 1.5 Gbps, 9 is 3.0 Gbps).
LINK_UP = 8

# What must not change across a flash, and how a finding names it.
KEPT = (
    ("pci_address", "PCI address"),
    ("sas_address", "SAS address"),
    ("nvdata_vendor", "NVDATA vendor"),
    ("nvdata_product", "NVDATA product id"),
)


def healthy(snapshot):
    """Findings against a controller before it is touched: tessel must accept it and read its
    firmware, SAS address and links, or no later snapshot can be compared with this one."""
    number = snapshot["number"]
    if not snapshot["accepted"]:
        return ["controller %d is not operational" % number]
    findings = []
    for key, what in (("firmware", "firmware version"), ("sas_address", "SAS address")):
        if snapshot.get(key) is None:
            findings.append("controller %d: its %s cannot be read" % (number, what))
    if snapshot.get("phys") is None:
        findings.append("controller %d: its PHY link rates cannot be read" % number)
    return findings


def gate(before, after, field, target):
    """Findings of a controller after a flash and reset (or a rollback): operational, showing
    `target` in `field`, the same addresses and NVDATA identity as before, and every link that was
    up still up at no lower a rate."""
    number = after["number"]
    if not after["accepted"]:
        return ["controller %d is not operational" % number]
    findings = []
    if after.get(field) != target:
        findings.append(
            "controller %d shows %s %s, not %s" % (number, field, after.get(field), target)
        )
    for key, what in KEPT:
        if after.get(key) != before.get(key):
            findings.append(
                "controller %d: %s was %s, is %s" % (number, what, before.get(key), after.get(key))
            )
    findings.extend(link_findings(number, before.get("phys") or [], after.get("phys")))
    return findings


def link_findings(number, before, after):
    if after is None:
        return ["controller %d: its PHY link rates cannot be read" % number]
    findings = []
    for phy, rate in enumerate(before):
        if rate < LINK_UP:
            continue
        now = after[phy] if phy < len(after) else None
        if now is None or now < rate:
            findings.append(
                "controller %d: PHY %d had link rate %d, now %s" % (number, phy, rate, now)
            )
    return findings
