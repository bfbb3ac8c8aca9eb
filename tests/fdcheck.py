#!/usr/bin/env python3
"""Runs tarvix under valgrind on every way a run can end and checks that
each closes all it opened and makes no memory error.

Usage: fdcheck.py TARVIX. Exits 77 (skipped) where valgrind is missing.
"""

import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

TABLE = b"DEMO\x01\x00\x02\x00" + bytes(570)
ONE_ICON = b"1\r\na.bmp\r\na.smm\r\nAn icon\r\n"

# (what, files to lay out, arguments, file-size limit or 0)
CASES = [
    ("success", {"AMIICONS.TBL": TABLE, "l": ONE_ICON}, ["l"], 0),
    ("usage", {}, [], 0),
    ("no table", {"l": ONE_ICON}, ["l"], 0),
    ("no list file", {"AMIICONS.TBL": TABLE}, ["missing"], 0),
    ("no positive count", {"AMIICONS.TBL": TABLE, "l": b"0\r\n"}, ["l"], 0),
    ("two tables", {"AMIICONS.TBL": TABLE, "amiicons.tbl": TABLE, "l": ONE_ICON},
     ["l"], 0),
    ("line too long", {"AMIICONS.TBL": TABLE, "l": b"1\r\n" + b"x" * 81}, ["l"], 0),
    ("list ends early", {"AMIICONS.TBL": TABLE, "l": b"2\r\na\r\nb\r\nc\r\n"},
     ["l"], 0),
    ("table too short", {"AMIICONS.TBL": b"DEMO", "l": ONE_ICON}, ["l"], 0),
    ("list unreadable", {"AMIICONS.TBL": TABLE, "d/x": b""}, ["d"], 0),
    ("disk full", {"AMIICONS.TBL": TABLE, "l": ONE_ICON}, ["l"], len(TABLE) + 100),
]

CLEAN = re.compile(r"FILE DESCRIPTORS: 3 open \(3 std\) at exit")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tarvix = os.path.abspath(sys.argv[1])
    if shutil.which("valgrind") is None:
        print("skipped: valgrind is not installed")
        return 77
    failures = 0
    for what, files, args, limit in CASES:
        with tempfile.TemporaryDirectory(prefix="fdcheck-") as work:
            for name, data in files.items():
                path = os.path.join(work, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)

            def limit_size():
                if limit:
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

            proc = subprocess.run(
                ["valgrind", "--track-fds=yes", "--error-exitcode=99",
                 "--log-fd=2", tarvix] + args,
                cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, preexec_fn=limit_size, timeout=120)
            report = proc.stderr.decode("latin-1")
            if proc.returncode == 99 or not CLEAN.search(report):
                failures += 1
                print("%s: status %d\n%s" % (what, proc.returncode, report))
            else:
                print("%s: status %d, all closed" % (what, proc.returncode))
    print("%d passed, %d failed" % (len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
