# -*- coding: utf-8 -*-
# Running tessel and tessel-image from a module: the options both modules share, the runs that
# gather the controllers, and the failure that carries tessel's own lines back to the play.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
    TesselOutputError,
    no_such_controller,
    parse_list,
    parse_listall,
    refused_selection,
    selected_chip,
)

COMMON_ARGUMENT_SPEC = dict(
    tessel=dict(type="str", default="tessel"),
    env=dict(type="dict", default={}),
)


class TesselRunError(Exception):
    """A run that ended with a non-zero status, with what it printed."""

    def __init__(self, msg, command, rc, lines):
        super(TesselRunError, self).__init__(msg)
        self.command = command
        self.rc = rc
        self.lines = lines


class Tessel(object):
    def __init__(self, module):
        self.module = module
        self.path = module.params["tessel"]
        self.env = dict((str(k), str(v)) for k, v in (module.params["env"] or {}).items())

    def run(self, *args):
        """(command, rc, text) of one run; every run is silent (-s), so tessel never prompts."""
        command = [self.path, "-s"] + list(args)
        rc, out, err = self.module.run_command(command, environ_update=self.env)
        return command, rc, out + err

    def run_ok(self, *args):
        command, rc, text = self.run(*args)
        if rc != 0:
            raise _failed(command, rc, text)
        return text

    def listall(self):
        """Rows of -listall. The listing first selects a controller (-c 1 unless told), and a
        controller without valid firmware refuses that, so the choice moves on to the next one;
        when none is left, the refused controllers are all there is."""
        refused = []
        while True:
            choice = ("-c", "%x" % (len(refused) + 1)) if refused else ()
            command, rc, text = self.run(*(choice + ("-listall",)))
            if rc == 0:
                return parse_listall(text)
            if not refused_selection(text):
                if refused and no_such_controller(text):
                    return [dict(_UNREAD, number=n, chip=chip) for n, chip in enumerate(refused, 1)]
                raise _failed(command, rc, text)
            refused.append(selected_chip(text))

    def controllers(self):
        """One entry per controller from -listall, then -list and -listsasadd of each."""
        controllers = []
        for row in self.listall():
            command, rc, text = self.run("-o", "-c", "%x" % row["number"], "-list", "-listsasadd")
            page = parse_list(text)
            if page is None:
                controllers.append(dict(_EMPTY, operational=False, **row))
                continue
            if rc != 0:
                raise _failed(command, rc, text)
            if (page["number"], page["chip"], page["pci_address"]) != (
                row["number"],
                row["chip"],
                row["pci_address"],
            ) or page.get("listsasadd") != page.get("sas_address"):
                raise TesselOutputError(
                    "-list disagrees with -listall or -listsasadd", text.splitlines()
                )
            entry = dict(_EMPTY, operational=True)
            entry.update(row)
            entry.update((k, v) for k, v in page.items() if k != "listsasadd")
            controllers.append(entry)
        return controllers


# Every key an entry has, so that a controller tessel could not read has the same shape.
_EMPTY = dict(
    (key, None)
    for key in (
        "sas_address",
        "product_id",
        "nvdata_default",
        "nvdata_persistent",
        "nvdata_vendor",
        "nvdata_product",
        "cbb",
        "bios_alternate",
        "fcode",
    )
)


# A -listall row of a controller that could only be seen being refused.
_UNREAD = dict((key, None) for key in ("firmware", "nvdata", "bios", "efi", "pci_address"))


def _failed(command, rc, text):
    """The failure of a run, its message ending with tessel's error lines."""
    lines = text.splitlines()
    said = [line.strip() for line in lines if "ERROR" in line or "FAILED" in line]
    msg = "%s ended with status %d" % (" ".join(command), rc)
    return TesselRunError(msg + (": " + " ".join(said) if said else ""), command, rc, lines)


def fail_with(module, error, **result):
    """Ends the module with the lines that explain the failure."""
    lines = getattr(error, "lines", [])
    module.fail_json(
        msg=str(error),
        rc=getattr(error, "rc", None),
        cmd=getattr(error, "command", None),
        stdout_lines=lines,
        **result,
    )
