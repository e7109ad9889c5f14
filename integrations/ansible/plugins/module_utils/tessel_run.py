# -*- coding: utf-8 -*-
# Running tessel and tessel-image from a module: the options the modules share, the runs that
# gather the controllers and take their health, and the failure that carries tessel's own lines
# back to the play. Every run asks for the JSON document (-json); tessel's text goes to standard
# error meanwhile and is kept for the failure messages.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.tesselkit.hba.plugins.module_utils.tessel_output import (
    TesselOutputError,
    controller_page,
    failure_lines,
    image_files,
    link_rates,
    listall_rows,
    read_document,
    refused_selection,
    selection_missing,
)

COMMON_ARGUMENT_SPEC = dict(
    tessel=dict(type="str", default="tessel"),
    env=dict(type="dict", default={}),
)


class TesselRunError(Exception):
    """A run that ended with a non-zero status, with what it showed."""

    def __init__(self, msg, command, rc, lines):
        super(TesselRunError, self).__init__(msg)
        self.command = command
        self.rc = rc
        self.lines = lines


class Run(object):
    def __init__(self, command, rc, document, lines):
        self.command = command
        self.rc = rc
        self.document = document
        self.lines = lines


def _failed(run):
    said = failure_lines(run.document) if run.document else []
    msg = "%s ended with status %d" % (" ".join(run.command), run.rc)
    return TesselRunError(msg + (": " + " ".join(said) if said else ""), run.command, run.rc, run.lines)


class Tessel(object):
    """tessel (or tessel-emu) on one host. Every run is recorded in `log` as the command and its
    exit status, in order."""

    def __init__(self, module, path=None, env=None, log=None):
        self.module = module
        self.path = path or module.params["tessel"]
        self.env = dict(
            (str(k), str(v)) for k, v in (env if env is not None else module.params["env"] or {}).items()
        )
        self.log = log if log is not None else []

    def run(self, *args):
        """One silent run (-s: tessel never prompts) with its document. The exit status comes
        first: a document that disagrees with it is not tessel's."""
        command = [self.path, "-s", "-json"] + list(args)
        rc, out, err = self.module.run_command(command, environ_update=self.env)
        self.log.append(dict(argv=command, rc=rc))
        lines = err.splitlines()
        try:
            document = read_document(out)
        except TesselOutputError as error:
            raise TesselOutputError(
                "%s ended with status %d: %s" % (" ".join(command), rc, error), out.splitlines() + lines
            )
        if document["exit_status"] != rc:
            raise TesselOutputError(
                "%s ended with status %d, its document says %d"
                % (" ".join(command), rc, document["exit_status"]),
                out.splitlines() + lines,
            )
        return Run(command, rc, document, lines)

    def run_ok(self, *args):
        run = self.run(*args)
        if run.rc != 0:
            raise _failed(run)
        return run

    def listall(self):
        """Rows of -listall and the numbers tessel refused. The listing first selects a controller
        (-c 1 unless told), and a controller without valid firmware refuses that, so the choice
        moves on to the next one; when none is left, the refused controllers are all there is."""
        refused = []
        while True:
            choice = ("-c", "%x" % (len(refused) + 1)) if refused else ()
            run = self.run(*(choice + ("-listall",)))
            if run.rc == 0:
                return listall_rows(run.document, run.lines), refused
            selected = refused_selection(run.document)
            if selected is None:
                if refused and selection_missing(run.document):
                    return [], refused
                raise _failed(run)
            refused.append(dict(number=selected["number"], chip=selected["chip"],
                                pci_address=selected["pci_address"]["text"]))

    def controllers(self, snapshots=None):
        """One entry per controller from -listall, then -list and -listsasadd of each. With a
        dict for snapshots, the same run also takes each controller's snapshot (-testlsall), so
        the gate before a flash costs no run of its own."""
        rows, refused = self.listall()
        if not rows:
            return [dict(_UNREAD, operational=False, **r) for r in refused]
        controllers = []
        for row in rows:
            number = row["number"]
            links = ("-testlsall",) if snapshots is not None else ()
            run = self.run("-o", "-c", "%x" % number, *(links + ("-list", "-listsasadd")))
            if snapshots is not None:
                snapshots[number] = _snapshot_of(number, run)
                if snapshots[number]["accepted"] and not _listed(run):
                    # -testlsall failed and ended the run before the listing.
                    run = self.run("-o", "-c", "%x" % number, "-list", "-listsasadd")
                    if _listed(run):
                        page = controller_page(run.document, run.lines)
                        snapshots[number].update((key, page[key]) for key in GATED)
            if run.rc != 0:
                if refused_selection(run.document):
                    controllers.append(dict(_EMPTY, operational=False, **row))
                    continue
                raise _failed(run)
            page = controller_page(run.document, run.lines)
            if (page["number"], page["chip"], page["pci_address"]) != (
                number,
                row["chip"],
                row["pci_address"],
            ):
                raise TesselOutputError("-list disagrees with -listall", run.lines)
            entry = dict(row, operational=True)
            entry.update(page)
            controllers.append(entry)
        return controllers

    def snapshot(self, number):
        """What the health gate compares of one controller: whether tessel accepts it, its
        addresses, versions, NVDATA identity and link rates. Values it could not read are None."""
        return _snapshot_of(
            number, self.run("-o", "-c", "%x" % number, "-testlsall", "-list", "-listsasadd")
        )

    def upload(self, number, option, path):
        return self.run_ok("-c", "%x" % number, option, path)

    def flash(self, number, option, image):
        """A flash run; a failure is returned, not raised, since the gate decides what follows."""
        run = self.run("-c", "%x" % number, option, image)
        return None if run.rc == 0 else _failed(run)


# What the gate compares of a controller.
GATED = ("chip", "pci_address", "sas_address", "nvdata_vendor", "nvdata_product", "firmware",
         "bios", "efi")


def _listed(run):
    return any(c["option"] == "-list" and "controller" in c for c in run.document["commands"])


def _snapshot_of(number, run):
    snap = dict(number=number, accepted=False, phys=None)
    snap.update((key, None) for key in GATED)
    if refused_selection(run.document) or selection_missing(run.document):
        return snap
    snap["accepted"] = True
    tested = [c for c in run.document["commands"] if c["option"] == "-testlsall"]
    if tested and tested[-1]["result"] == "success":
        snap["phys"] = link_rates(run.document, run.lines)
    if _listed(run):
        page = controller_page(run.document, run.lines)
        snap.update((key, page[key]) for key in GATED)
    return snap


def describe_images(module, tool, paths, log=None):
    """tessel-image info --json of every file in one run."""
    command = [tool, "info", "--json"] + list(paths)
    rc, out, err = module.run_command(command)
    if log is not None:
        log.append(dict(argv=command, rc=rc))
    document = read_document(out, program="tessel-image")
    return rc, image_files(document, out.splitlines() + err.splitlines())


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

# A controller that could only be seen being refused.
_UNREAD = dict(
    _EMPTY,
    firmware=None,
    nvdata=None,
    bios=None,
    efi=None,
    image_states=dict(firmware="unreadable", bios="unreadable", efi="unreadable"),
)


def fail_with(module, error, **result):
    """Ends the module with the lines that explain the failure."""
    module.fail_json(
        msg=str(error),
        rc=getattr(error, "rc", None),
        cmd=getattr(error, "command", None),
        stdout_lines=getattr(error, "lines", []),
        **result
    )
