# -*- coding: utf-8 -*-
# The tessel and tessel-image runs a rollout made, read from ansible-playbook's output with the
# minimal callback (every module result, with its `commands` and its arguments), written as a
# shell script that makes the same runs on another fleet, one host after the other.
#   replay.py OUTPUT FROM_ROOT TO_ROOT [flashes|rehearsals] > script.sh
# `flashes` keeps only the listings and the flashes: no backup, no gate (and no -testlsall in the
# listings); `rehearsals` keeps only the rehearsals, each capturing into a fresh directory.

import json
import re
import shlex
import sys


def results(text):
    """(host, result) of every module result in the output, in order."""
    decoder = json.JSONDecoder()
    for m in re.finditer(r"^(\S+) \| [A-Z]+! => |^(\S+) \| [A-Z]+ => ", text, re.M):
        value, _ = decoder.raw_decode(text, m.end())
        yield m.group(1) or m.group(2), value


def runs(text, root):
    """{host: [(environment, argv, role)]} in the order each host made them. A host's lab is the
    one fleet.py made for it; a result that starts with a capture is a rehearsal, whose other runs
    play the replica."""
    by_host = {}
    for host, result in results(text):
        commands = result.get("commands", [])
        lab = dict(TESSEL_LAB="%s/labs/%s" % (root, host))
        rehearsal = bool(commands) and commands[0]["argv"][0].endswith("tessel-capture-emu")
        replica = commands[0]["argv"][1] if rehearsal else None
        for i, command in enumerate(commands):
            argv = command["argv"]
            if not rehearsal:
                role, env = "rollout", lab
            elif i == 0:
                role, env = "capture", lab
            else:
                role, env = "replica", dict(TESSEL_LAB=relocated([replica], root)[0])
            by_host.setdefault(host, []).append((env, argv, role))
    return by_host


REHEARSAL_DIRECTORY = re.compile(r"^.*/(tesselkit-rehearsal-[^/]+)(/.*)$")


def relocated(argv, target):
    """A rehearsal's temporary directory (removed when its module ended) moved below the target,
    so the replay leaves nothing outside it."""
    return [REHEARSAL_DIRECTORY.sub(lambda m: "%s/%s%s" % (target, m.group(1), m.group(2)), a)
            for a in argv]


def without_backup_and_gates(commands):
    kept, flashed = [], False
    for env, argv, role in commands:
        words = " ".join(argv)
        if role != "rollout" or "-ufirmware" in argv or "-ubios" in argv or "/.upload-" in words:
            continue
        if "-f" in argv or "-b" in argv:
            flashed = True
        elif "-testlsall" in argv and flashed:
            continue  # the gate after a flash
        kept.append((env, [a for a in argv if a != "-testlsall"], role))
    return kept


def main():
    output, source, target = sys.argv[1:4]
    mode = sys.argv[4] if len(sys.argv) > 4 else "all"
    with open(output) as f:
        by_host = runs(f.read(), source)
    print("#!/bin/bash")
    print("# Written by replay.py from %s" % output)
    for host in sorted(by_host):
        commands = [(env, relocated(argv, target), role) for env, argv, role in by_host[host]]
        if mode == "flashes":
            commands = without_backup_and_gates(commands)
        elif mode == "rehearsals":
            commands = [c for c in commands if c[2] in ("capture", "replica")]
        else:
            commands = [c for c in commands if c[2] == "rollout"]
        for env, argv, role in commands:
            line = " ".join(shlex.quote(a.replace(source, target)) for a in argv)
            assigned = " ".join("%s=%s" % (k, shlex.quote(str(v).replace(source, target)))
                                for k, v in sorted(env.items()))
            if role == "capture":
                # Each replay captures afresh: the rehearsal removed its replica.
                print("rm -rf %s" % shlex.quote(argv[1]))
                print("mkdir -p %s" % shlex.quote(argv[1].rsplit("/", 1)[0]))
            # The module makes the backup directory before the first upload into it.
            for upload in [a.replace(source, target) for a in argv if "/.upload-" in a]:
                print("mkdir -p %s" % shlex.quote(upload.rsplit("/", 1)[0]))
            print("%s %s >/dev/null 2>&1" % (assigned, line))


if __name__ == "__main__":
    main()
