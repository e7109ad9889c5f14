# -*- coding: utf-8 -*-
# Rehearsal on replicas: every host captured with tessel-capture-emu, the rollout run on the
# replica with tessel-emu, and the real rollout refusing the hosts whose rehearsal fails. Only
# faults a capture can see go into this fleet: a replica holds what the machine answered, not
# what it will do (a download that writes nothing, a firmware that loses a link after its reset).

import re
import unittest

from test_rollout import Fleet, outcomes

FAULTS = {
    # Manufacturing page 5 (the SAS address) refuses to be read: the listing fails.
    "host02": [("ioc2", "reply_status", "function=0x04 page_type=0x09 page_number=5 status=0x0022")],
    # SAS IO unit page 0 refuses to be read: no link rates, so no gate can pass.
    "host03": [("ioc0", "reply_status", "function=0x04 page_type=0x0f ext_page_type=0x10 status=0x0022")],
    # Uploads time out: the firmware cannot be read, nor backed up.
    "host04": [("ioc5", "fail_ioctl", "command ETIME function=0x12")],
    # Links that are down before the flash stay down after it: no worse.
    "host05": [("ioc2", "phy_link_rates", "0 0 9 9")],
}


def predictions(output):
    return dict(re.findall(r'"msg": "(host\d\d): rehearsal predicts ([a-z ]+?)(?::[^"]*)?"', output))


class RehearsalTest(unittest.TestCase):
    def test_the_rollout_ends_as_rehearsed_and_a_failed_rehearsal_writes_nothing(self):
        f = Fleet(hosts=8, faults=FAULTS)
        self.addCleanup(f.remove)
        before = f.digests()
        status, output = f.rollout("-e", "rollout_rehearse=true")
        predicted = predictions(output)
        self.assertEqual(sorted(predicted), f.names, output)
        found = outcomes(output)
        refused = sorted(h for h, o in found.items() if o == "refused")
        self.assertEqual(refused, ["host02", "host03", "host04"], output)
        self.assertNotEqual(status, 0)
        digests = f.digests()
        for name in f.names:
            if name in refused:
                self.assertEqual(digests[name], before[name], "%s was refused" % name)
                self.assertNotIn(predicted[name], ("done now", "done before"), name)
            else:
                self.assertEqual(found[name], predicted[name], name)
        self.assertEqual(
            [found[n] for n in ("host01", "host05", "host06", "host07")],
            ["done now", "done now", "done before", "done now"],
        )

        # Rolled out without a rehearsal, the refused hosts end as their rehearsals predicted.
        status, output = f.rollout(
            "--limit", ",".join(refused), "-e", "rollout_canary_count=0", "-e",
            "rollout_max_failures=%d" % len(refused),
        )
        found = outcomes(output)
        self.assertEqual(dict((h, found[h]) for h in refused), dict((h, predicted[h]) for h in refused))


if __name__ == "__main__":
    unittest.main()
