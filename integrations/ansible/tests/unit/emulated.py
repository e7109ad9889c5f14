# -*- coding: utf-8 -*-
# What the unit tests read: tessel-emu and tessel-image run now, on labs made for the test, so
# every parser meets the programs' real output. TESSEL_BIN names the folder of both programs
# (default: build/linux/bin of this tree).

import atexit
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTION = os.path.normpath(os.path.join(HERE, "..", ".."))
BIN = os.environ.get("TESSEL_BIN") or os.path.join(COLLECTION, "..", "..", "build", "linux", "bin")
EMU = os.path.join(BIN, "tessel-emu")
IMAGE_TOOL = os.path.join(BIN, "tessel-image")

# The collection under ansible_collections/tesselkit/hba, as Ansible imports it.
COLLECTIONS_ROOT = tempfile.mkdtemp(prefix="tesselkit-collections-")
os.makedirs(os.path.join(COLLECTIONS_ROOT, "ansible_collections", "tesselkit"))
os.symlink(COLLECTION, os.path.join(COLLECTIONS_ROOT, "ansible_collections", "tesselkit", "hba"))
atexit.register(shutil.rmtree, COLLECTIONS_ROOT)
sys.path.insert(0, COLLECTIONS_ROOT)


def run(command, env=None):
    """(exit status, stdout and stderr) of one run."""
    done = subprocess.run(
        command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env
    )
    return done.returncode, done.stdout.decode()


class Lab(object):
    """A default lab in a fresh directory, to be edited before the runs that read it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tesselkit-lab-")
        self.path = os.path.join(self.root, "lab")
        self.tessel("-ver")

    def tessel(self, *args):
        return run([EMU] + list(args), env=dict(os.environ, TESSEL_LAB=self.path))

    def document(self, *args):
        """(exit status, standard output) of a silent -json run: the document alone."""
        done = subprocess.run(
            [EMU, "-s", "-json"] + list(args),
            env=dict(os.environ, TESSEL_LAB=self.path),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        return done.returncode, done.stdout.decode()

    def set_key(self, ioc, key, value):
        conf = os.path.join(self.path, ioc, "controller.conf")
        with open(conf) as f:
            lines = [line for line in f.read().splitlines() if not line.startswith(key + " ")]
        with open(conf, "w") as f:
            f.write("\n".join(lines + ["%s = %s" % (key, value)]) + "\n")

    def region(self, ioc, name):
        return os.path.join(self.path, ioc, "regions", name)

    def remove(self):
        shutil.rmtree(self.root)


def image(directory, name, *args):
    """A file made by tessel-image: the builder command and its options."""
    path = os.path.join(directory, name)
    status, text = run([IMAGE_TOOL] + list(args) + ["--out", path])
    if status != 0:
        raise AssertionError(text)
    return path


def describe(*paths):
    """Standard output of tessel-image info --json."""
    done = subprocess.run(
        [IMAGE_TOOL, "info", "--json"] + list(paths),
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
    )
    return done.stdout.decode()
