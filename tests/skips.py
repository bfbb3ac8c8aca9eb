#!/usr/bin/env python3
"""Names every test that a run skipped, with its reason, and on CI fails
on a skip whose reason is not allowed there.

Reads the JUnit file that CTest writes at the end of a run (the test
presets' outputJUnitFile, BUILD/Testing/junit.xml) and, for each group of
tests that ran as one test of the run (BUILD/testgroups.txt, written by
the configure step: a group's name and build folder a line), the group's
own JUnit file, so that a group that passed is looked into as well. A
skip's reason is GoogleTest's message (GTEST_SKIP) or a script's
"skipped: REASON" line (SKIP_RETURN_CODE).

Usage:
  skips.py summary BUILD          prints the skips, a line per build and
                                  reason; exits 0 whatever it finds
  skips.py check ALLOWED BUILD    prints the skips that the file ALLOWED
                                  does not allow, and exits 1 where there
                                  is one, or where results are missing

ALLOWED holds one allowed skip a line, "BUILD: REASON": BUILD is the name
of the build's folder for the run's own tests ("default" for the test
workflow's) or a group's name, REASON the reason as the test gives it, in
which "*" stands for any text; a line that starts with "#" is a comment.
"""

import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ET

JUNIT = os.path.join("Testing", "junit.xml")


def reason(output):
    """The reason that a skipped test's output gives, or "" for none."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if re.search(r": Skipped$", line):
            words = []
            for more in lines[i + 1:]:
                if more.startswith("[  SKIPPED ]"):
                    break
                words.append(more.strip())
            return " ".join(w for w in words if w)
    for line in reversed(lines):
        if line.startswith("skipped: "):
            return line[len("skipped: "):].strip()
    return ""


def results(path):
    """The tests of the JUnit file at path, as (name, status, output)."""
    tests = []
    for case in ET.parse(path).getroot().iter("testcase"):
        out = case.find("system-out")
        tests.append((case.get("name"), case.get("status"),
                      out.text if out is not None and out.text else ""))
    return tests


def groups(build):
    """The groups that build runs as tests of its own, as {name: folder}."""
    listed = {}
    path = os.path.join(build, "testgroups.txt")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.strip():
                    name, folder = line.split(None, 1)
                    listed[name] = folder.strip()
    return listed


def skips(build):
    """The skipped tests of the run in build and of the groups that ran in
    it, as (where, name, reason), and what is missing, as messages."""
    found, missing = [], []
    junit = os.path.join(build, JUNIT)
    if not os.path.exists(junit):
        return found, ["no results at %s (the test presets write them)" % junit]
    inner = groups(build)
    own = os.path.basename(os.path.abspath(build))
    ran = []
    for name, status, output in results(junit):
        if status in ("notrun", "disabled"):
            found.append((own, name, reason(output) if status == "notrun"
                          else "disabled"))
        elif name in inner:
            ran.append(name)
    for name in ran:
        # The group ran: its build's own run wrote its results, after
        # removing the last ones.
        path = os.path.join(inner[name], JUNIT)
        if not os.path.exists(path):
            missing.append("group %s ran, but left no results at %s" % (name, path))
            continue
        for n, s, o in results(path):
            if s in ("notrun", "disabled"):
                found.append((name, n, reason(o) if s == "notrun" else "disabled"))
    return found, missing


def allowed(path):
    """The allowed skips of the file at path, as (build, reason pattern)."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            build, sep, text = line.partition(":")
            if not sep or not text.strip():
                sys.exit("%s:%d: not BUILD: REASON" % (path, number))
            entries.append((build.strip(), text.strip()))
    return entries


def main(argv):
    if len(argv) == 3 and argv[1] == "summary":
        checking, build = None, argv[2]
    elif len(argv) == 4 and argv[1] == "check":
        checking, build = allowed(argv[2]), argv[3]
    else:
        sys.exit(__doc__)
    if checking is None and not os.path.exists(os.path.join(build, JUNIT)):
        return 0  # a run without the presets' results: nothing to tell
    found, missing = skips(build)
    # One line per build and reason, naming its tests, in the order met.
    byreason = {}
    for where, name, why in found:
        byreason.setdefault((where, why), []).append(name)
    bad = [key for key in byreason if checking is not None and not any(
        b == key[0] and fnmatch.fnmatchcase(key[1], r) for b, r in checking)]
    if checking is None:
        if byreason:
            print("Skipped, by build and reason (%d %s):"
                  % (len(found), "test" if len(found) == 1 else "tests"))
        for (where, why), names in byreason.items():
            print("  %s: %s (%d): %s" % (where, why or "(no reason given)",
                                         len(names), ", ".join(names)))
    for where, why in bad:
        names = byreason[(where, why)]
        print("Not allowed on CI: %s: %s (%d): %s" % (
            where, why or "(no reason given)", len(names), ", ".join(names)))
    for m in missing:
        print(m)
    if checking is None:
        return 0
    if bad or missing:
        print("Not what CI allows: %s lists the skips it does, and every "
              "result must be there" % argv[2])
        return 1
    for b, r in checking:
        if not any(b == where and fnmatch.fnmatchcase(why, r) for where, why in byreason):
            print("(allowed, but not skipped in this run: %s: %s)" % (b, r))
    print("%d skips, each for a reason that %s allows" % (len(found), argv[2]))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, ET.ParseError) as e:
        print("Could not read the results: %s" % e)
        sys.exit(0 if len(sys.argv) > 1 and sys.argv[1] == "summary" else 1)
