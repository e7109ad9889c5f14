# -*- coding: utf-8 -*-
# The rolling playbook over 20 emulated hosts that run locally. TESSEL_BIN names the folder of
# tessel-emu and tessel-image; ANSIBLE_COLLECTIONS_PATH must hold tesselkit.hba.
#
# Batches of 4 with a threshold of 20 %: host10, in the third batch, has a controller whose
# downloads write nothing, so the third batch fails 1 host in 4 and the rollout stops there.

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import fleet

BIN = os.environ["TESSEL_BIN"]
EMU = os.path.join(BIN, "tessel-emu")
IMAGE_TOOL = os.path.join(BIN, "tessel-image")
HOSTS = 20
BATCH = 4
FAULTY = "host10"
LAST_BATCH_RUN = 3  # the faulty host's


def batch_of(name):
    return (int(name[4:]) - 1) // BATCH + 1


class Fleet(object):
    def __init__(self, faulty=FAULTY, fault=("ioc2", "download_writes_nothing", "yes")):
        self.root = tempfile.mkdtemp(prefix="tesselkit-fleet-")
        self.names, self.bundle = fleet.make_fleet(
            self.root, EMU, IMAGE_TOOL, HOSTS, faulty, fault=fault
        )
        self.start = self.versions()
        self.goal = dict((name, fleet.converged_versions(self.lab(name))) for name in self.names)

    def lab(self, name):
        return os.path.join(self.root, "labs", name)

    def versions(self):
        return dict((name, fleet.firmware_versions(self.lab(name))) for name in self.names)

    def digests(self):
        return dict((name, fleet.lab_digest(self.lab(name))) for name in self.names)

    def rollout(self, *args):
        command = [
            "ansible-playbook",
            "-i",
            os.path.join(self.root, "inventory.yml"),
            "tesselkit.hba.rolling_update",
            "-e",
            "rollout_batch=%d" % BATCH,
            "-e",
            "rollout_max_fail_percentage=20",
        ] + list(args)
        done = subprocess.run(
            command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=self.root
        )
        return done.returncode, done.stdout.decode()

    def remove(self):
        shutil.rmtree(self.root)


def recap(output):
    """{host: {'ok': n, 'changed': n, 'failed': n, ...}} from the play recap."""
    hosts = {}
    for m in re.finditer(r"^(host\d\d)\s+: (.*)$", output, re.M):
        hosts[m.group(1)] = dict((k, int(v)) for k, v in re.findall(r"(\w+)=(\d+)", m.group(2)))
    return hosts


class RolloutTest(unittest.TestCase):
    def setUp(self):
        self.fleet = Fleet()
        self.addCleanup(self.fleet.remove)

    def older_hosts(self):
        return [n for n in self.fleet.names if self.fleet.goal[n] != self.fleet.start[n]]

    def test_check_mode_reports_and_writes_nothing(self):
        before = self.fleet.digests()
        status, output = self.fleet.rollout("--check")
        self.assertEqual(status, 0, output)
        self.assertEqual(self.fleet.digests(), before)
        changed = sorted(h for h, counts in recap(output).items() if counts["changed"])
        self.assertEqual(changed, self.older_hosts())
        self.assertIn(
            '"host01: would flash 1 T420E(B1) firmware 01.32.00.00 -> 01.33.00.00, '
            '2 T420(B0) firmware 01.29.00.00 -> 01.33.00.00, '
            '3 T470(C0) firmware 01.32.00.00 -> 01.33.00.00; current -; no image for -"',
            output,
        )
        self.assertIn(
            '"host05: would flash 2 T420(B0) firmware 01.29.00.00 -> 01.33.00.00; '
            'current 3; no image for 1"',
            output,
        )
        self.assertIn('"host02: would flash nothing; current 1,2,3; no image for -"', output)

    def test_rollout_stops_at_the_threshold_then_converges_and_stays(self):
        before = self.fleet.digests()
        status, output = self.fleet.rollout()
        self.assertNotEqual(status, 0, output)
        self.assertIn(
            "host10: rollout failed: %s -s -c 2 -f %s ended with status 1: "
            "ERROR: Downloaded image corrupt. "
            "Firmware Flash: FAILED!" % (EMU, self.fleet.bundle[1]),
            output,
        )
        now, digests = self.fleet.versions(), self.fleet.digests()
        for name in self.fleet.names:
            start = self.fleet.start[name]
            if name == FAULTY:
                # Controller 1 went first and was flashed; controller 2 failed; 3 was never tried.
                self.assertEqual(now[name], dict(start, ioc0=fleet.BUNDLE_VERSION), name)
            elif batch_of(name) <= LAST_BATCH_RUN:
                self.assertEqual(now[name], self.fleet.goal[name], name)
            else:
                self.assertEqual(
                    digests[name],
                    before[name],
                    "%s is after the threshold stopped the rollout" % name,
                )
            if self.fleet.goal[name] == start:
                self.assertEqual(digests[name], before[name], "%s was current" % name)

        # Without the faulty host the rest of the fleet converges, and a second run changes nothing.
        status, output = self.fleet.rollout("--limit", "all:!" + FAULTY)
        self.assertEqual(status, 0, output)
        now = self.fleet.versions()
        for name in self.fleet.names:
            if name != FAULTY:
                self.assertEqual(now[name], self.fleet.goal[name], name)
        before = self.fleet.digests()
        status, output = self.fleet.rollout("--limit", "all:!" + FAULTY)
        self.assertEqual(status, 0, output)
        self.assertEqual(self.fleet.digests(), before)
        counts = recap(output)
        self.assertEqual(len(counts), HOSTS - 1)
        self.assertEqual([h for h, c in counts.items() if c["changed"] or c["failed"]], [])


class RefusalTest(unittest.TestCase):
    def test_a_controller_not_operational_stops_the_rollout_before_it_starts(self):
        sick = Fleet(faulty="host17", fault=("ioc2", "ioc_state", "fault"))
        self.addCleanup(sick.remove)
        before = sick.digests()
        status, output = sick.rollout()
        self.assertNotEqual(status, 0, output)
        self.assertIn("host17: controller(s) 2 not operational; the rollout does not start", output)
        self.assertNotIn("TASK [Bring the controllers to the images]", output)
        self.assertEqual(sick.digests(), before)


if __name__ == "__main__":
    unittest.main()
