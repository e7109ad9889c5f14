# -*- coding: utf-8 -*-
# The rolling playbook over fleets of emulated hosts that run locally. TESSEL_BIN names the
# folder of tessel-emu, tessel-capture-emu and tessel-image; ANSIBLE_COLLECTIONS_PATH must hold
# tesselkit.hba.
#
# 20 hosts, host01 the canary, then batches of 4 (host02-05, host06-09, ...).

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

# The bundle's T420 firmware (1.33) loses the link of PHY 2 of the controller at IOC 2.
BAD_T420_FIRMWARE = ("ioc2", "firmware_fault", "0x01210000 link_lost phy=2")
# Its downloads write nothing: the flash fails and leaves the controller as it was.
DEAD_DOWNLOADS = ("ioc2", "download_writes_nothing", "yes")


class Fleet(object):
    def __init__(self, hosts=HOSTS, faults=None):
        self.root = tempfile.mkdtemp(prefix="tesselkit-fleet-")
        self.names, self.bundle = fleet.make_fleet(self.root, EMU, IMAGE_TOOL, hosts, faults)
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


def summary(output):
    """{host: its summary line after the name} and the rollout's line."""
    lines = dict(re.findall(r'"msg": "(host\d\d): ([^"]*)"', output))
    rollout = re.findall(r'"msg": "(rollout [^"]*)"', output)
    return lines, rollout[-1] if rollout else None


def outcomes(output):
    """{host: outcome} from the summary lines: done now, done before, rolled back, ..."""
    lines, _ = summary(output)
    return dict((h, re.match(r"^(would flash|[a-zA-Z ]+?)(?::|$)", l).group(1)) for h, l in lines.items())


class CanaryTest(unittest.TestCase):
    def test_a_canary_that_fails_its_gate_is_rolled_back_and_halts_the_rollout(self):
        f = Fleet(faults={"host01": [BAD_T420_FIRMWARE]})
        self.addCleanup(f.remove)
        before = f.digests()
        status, output = f.rollout()
        self.assertNotEqual(status, 0, output)
        digests, now = f.digests(), f.versions()
        for name in f.names[1:]:
            self.assertEqual(digests[name], before[name], "%s was never reached" % name)

        # Controller 1 passed its gate and stays; controller 2 failed it and went back to the
        # backup of what it ran, byte for byte; controller 3 was never tried.
        lab = f.lab("host01")
        backup = os.path.join(f.root, "backups", "host01", "00050000-firmware-01.29.00.00.bin")
        with open(backup, "rb") as saved, open(os.path.join(lab, "ioc2", "regions", "firmware.bin"), "rb") as flash:
            self.assertEqual(flash.read(), saved.read())
        self.assertEqual(now["host01"], dict(f.start["host01"], ioc0=fleet.BUNDLE_VERSION))

        lines, rollout = summary(output)
        self.assertEqual(
            lines["host01"],
            "rolled back: controller 2 failed its gate and was rolled back to firmware "
            "01.29.00.00 from %s" % backup,
        )
        self.assertEqual(
            rollout,
            "rollout halted after the canary stage: host01 failed; done before: -; done now: -; "
            "rolled back: host01; rollback failed: -; failed: -; unhealthy: -; refused: -; "
            "never reached: %s" % ", ".join(f.names[1:]),
        )
        self.assertEqual([h for h, c in recap(output).items() if c["failed"]], ["host01"])


class ConvergenceTest(unittest.TestCase):
    def test_check_mode_then_a_rollout_that_converges_then_one_that_changes_nothing(self):
        f = Fleet()
        self.addCleanup(f.remove)
        before = f.digests()
        older = [n for n in f.names if f.goal[n] != f.start[n]]

        status, output = f.rollout("--check")
        self.assertEqual(status, 0, output)
        self.assertEqual(f.digests(), before)
        lines, _ = summary(output)
        self.assertEqual(
            lines["host01"],
            "would flash 1 T420E(B1) firmware 01.32.00.00 -> 01.33.00.00, "
            "2 T420(B0) firmware 01.29.00.00 -> 01.33.00.00, "
            "3 T470(C0) firmware 01.32.00.00 -> 01.33.00.00; current -; no image for -",
        )
        self.assertEqual(
            lines["host05"],
            "would flash 2 T420(B0) firmware 01.29.00.00 -> 01.33.00.00; current 3; no image for 1",
        )
        self.assertEqual(lines["host02"], "would flash nothing; current 1,2,3; no image for -")
        self.assertEqual(sorted(h for h, l in lines.items() if "nothing" not in l), older)

        status, output = f.rollout()
        self.assertEqual(status, 0, output)
        self.assertEqual(f.versions(), f.goal)
        found = outcomes(output)
        self.assertEqual(sorted(h for h, o in found.items() if o == "done now"), older)
        self.assertEqual(
            sorted(h for h, o in found.items() if o == "done before"),
            sorted(set(f.names) - set(older)),
        )
        digests = f.digests()
        for name in f.names:
            if name not in older:
                self.assertEqual(digests[name], before[name], "%s was current" % name)

        status, output = f.rollout()
        self.assertEqual(status, 0, output)
        self.assertEqual(f.digests(), digests)
        self.assertEqual(set(outcomes(output).values()), {"done before"})
        self.assertEqual([h for h, c in recap(output).items() if c["changed"] or c["failed"]], [])


class BudgetTest(unittest.TestCase):
    def test_failures_spread_one_per_batch_exhaust_the_fleet_wide_budget(self):
        # One failed host in each of the first three batches: never more than 1 in 4 per batch,
        # but 3 in the whole run, over a budget of 2.
        faulty = ["host05", "host09", "host13"]
        f = Fleet(faults=dict((name, [DEAD_DOWNLOADS]) for name in faulty))
        self.addCleanup(f.remove)
        before = f.digests()
        status, output = f.rollout("-e", "rollout_max_failures=2")
        self.assertNotEqual(status, 0, output)
        digests, now = f.digests(), f.versions()
        reached = ["host%02d" % i for i in range(1, 14)]
        for name in f.names:
            if name in faulty:
                # Controller 1 was flashed; controller 2's flash failed and changed nothing.
                self.assertEqual(now[name], dict(f.start[name], ioc0=fleet.BUNDLE_VERSION), name)
            elif name in reached:
                self.assertEqual(now[name], f.goal[name], name)
            else:
                self.assertEqual(digests[name], before[name], "%s was never reached" % name)
        lines, rollout = summary(output)
        self.assertTrue(rollout.startswith(
            "rollout halted after host10, host11, host12, host13: 3 failed hosts "
            "(host05, host09, host13) exceed the budget of 2;"), rollout)
        self.assertTrue(rollout.endswith("never reached: %s" % ", ".join(f.names[13:])), rollout)
        self.assertTrue(lines["host09"].startswith("failed: %s -s -json -c 2 -f " % EMU), lines["host09"])
        self.assertIn("ERROR: Downloaded image corrupt. Firmware Flash: FAILED!", lines["host09"])

        # Mended, the rollout goes on with the hosts not yet done.
        for name in faulty:
            fleet.set_key(os.path.join(f.lab(name), "ioc2", "controller.conf"),
                          "download_writes_nothing", "no")
        status, output = f.rollout("-e", "rollout_max_failures=2")
        self.assertEqual(status, 0, output)
        self.assertEqual(f.versions(), f.goal)
        found = outcomes(output)
        older = [n for n in f.names if f.goal[n] != f.start[n]]
        self.assertEqual(
            sorted(h for h, o in found.items() if o == "done now"),
            sorted(set(faulty) | set(n for n in older if n not in reached)),
        )
        self.assertEqual(
            sorted(h for h, o in found.items() if o == "done before"),
            sorted(set(f.names) - set(faulty) - set(n for n in older if n not in reached)),
        )


class RefusalTest(unittest.TestCase):
    def test_a_controller_not_operational_stops_the_rollout_before_it_starts(self):
        sick = Fleet(hosts=4, faults={"host03": [("ioc2", "ioc_state", "fault")]})
        self.addCleanup(sick.remove)
        before = sick.digests()
        status, output = sick.rollout()
        self.assertNotEqual(status, 0, output)
        self.assertIn("host03: controller(s) 2 not operational; the rollout does not start", output)
        self.assertNotIn("TASK [Back up, flash, gate, and flash back what fails its gate]", output)
        self.assertEqual(sick.digests(), before)


if __name__ == "__main__":
    unittest.main()
