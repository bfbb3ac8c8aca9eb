#!/usr/bin/env python3
"""Interrupts runs of the Windows program under Wine, as Ctrl-C does, and
checks that each ends within a second with status 1 and the table as it
was: while it waits for a list that arrives slowly through a pipe, with
records already in the table or not yet, and while it waits for the lock
that another run holds.

Usage: wineinterrupts.py WINE-RUN BLOCK PROGRAM... (each PROGRAM is a build
of TARVIX.EXE, run through the script WINE-RUN; BLOCK is the size of the
blocks in which it reads the list and buffers the table). Wine hands SIGINT
to the program's console handler as CTRL_C_EVENT, as Windows hands it
Ctrl-C.

The run reads its list a block at a time, and each read waits until the
block is full or the list has ended, so a slow list is fed here a block at
a time too.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

BANNER = b"Tarvix v1.0 by Velderan\r\n\r\n"
INTERRUPTED = (BANNER + b"Could not update AMIICONS.TBL: Interrupted.\r\n"
               b"AMIICONS.TBL was not changed.\r\n")
RECORD = 285
LIMIT = 1.0  # seconds from the interrupt to the end of the process

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def maketable(count, records):
    body = bytes((i * 7 + 1) & 0xff for i in range(records * RECORD))
    return b"DEMO\x01\x00" + count.to_bytes(2, "little") + body


def icons(first, count, tag):
    return b"".join(b"%s%d.bmp\r\nicon.smm\r\nAn icon\r\n" % (tag, i)
                    for i in range(first, first + count))


def fullicons(count):
    """count icons whose three lines are as long as they may be: 286 bytes
    of list per 285-byte record."""
    return (b"b" * 76 + b".bmp\r\n" + b"m" * 76 + b".smm\r\n" + b"d" * 120 + b"\r\n") * count


def waitfor(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False


def start(winerun, program, folder, listname):
    """Starts a run; its output is gathered by a thread into run["out"]."""
    process = subprocess.Popen([winerun, program, listname], cwd=folder,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    run = {"process": process, "out": b""}

    def gather():
        for chunk in iter(lambda: process.stdout.read1(4096), b""):
            run["out"] += chunk

    run["thread"] = threading.Thread(target=gather, daemon=True)
    run["thread"].start()
    return run


def interrupt(run):
    """Sends SIGINT; returns the seconds until the process ended."""
    began = time.monotonic()
    run["process"].send_signal(signal.SIGINT)
    try:
        run["process"].wait(timeout=10)
    except subprocess.TimeoutExpired:
        run["process"].kill()
        run["process"].wait()
    took = time.monotonic() - began
    run["thread"].join(5)
    return took


def slowlist(folder, name):
    """A FIFO as the list, with a writer held open so that the run's reads
    wait for more lines instead of finding its end. Returns the writer."""
    path = os.path.join(folder, name)
    os.mkfifo(path)
    return os.open(path, os.O_RDWR)


def beginslow(winerun, program, folder, old, lines, begun=True):
    """Writes the table old into folder and starts a run on a slow list that
    holds lines so far; returns the run and the list's writer once the run
    has begun its update (when begun) or has had a moment to read."""
    with open(os.path.join(folder, "AMIICONS.TBL"), "wb") as f:
        f.write(old)
    writer = slowlist(folder, "slow.lst")
    run = start(winerun, program, folder, "slow.lst")
    os.write(writer, lines)
    journal = os.path.join(folder, "TARVIX.JNL")
    if begun:
        check(waitfor(lambda: os.path.exists(journal)),
              os.path.basename(program) + ": the update began")
    else:
        check(waitfor(lambda: run["out"] == BANNER),
              os.path.basename(program) + ": the run began")
    time.sleep(0.3)  # the run has taken all there is and waits for more
    return run, writer


def checkinterrupted(run, what, folder, old):
    """Interrupts run and checks how it ended: the table must then be
    old."""
    took = interrupt(run)
    check(took < LIMIT, "%s: ended in %.2f s" % (what, took))
    check(run["process"].returncode == 1,
          "%s: status %s" % (what, run["process"].returncode))
    check(run["out"] == INTERRUPTED, "%s: printed %r" % (what, run["out"]))
    with open(os.path.join(folder, "AMIICONS.TBL"), "rb") as f:
        check(f.read() == old, what + ": the table is as it was")


def interruptslowlist(winerun, program, block, case):
    """A run waits for the rest of a list, at one of three points."""
    what = "%s, slow list, %s" % (os.path.basename(program), case)
    count = b"9999\r\n"
    folder = tempfile.mkdtemp(prefix="tarvix-int-")
    try:
        old = maketable(2, 2)
        table = os.path.join(folder, "AMIICONS.TBL")
        if case == "in its first block":
            # Not even the count line is taken: the update has not begun.
            run, writer = beginslow(winerun, program, folder, old,
                                    count + icons(0, 2, b"i"), begun=False)
            check(not os.path.exists(os.path.join(folder, "TARVIX.JNL")),
                  what + ": the update has not begun")
        elif case == "records in the stream":
            # A block ends inside the icon after those whose records all fit
            # in the table's stream: the update has begun, but nothing has
            # reached the table.
            run, writer = beginslow(winerun, program, folder, old,
                                    count + fullicons((block - len(count)) // 286 + 1))
            check(os.path.getsize(table) == len(old),
                  what + ": no record reached the table before the interrupt")
        else:
            # More than a block of short icons, whose records fill the
            # table's stream more than once.
            run, writer = beginslow(winerun, program, folder, old,
                                    count + icons(0, 4000, b"i"))
            check(os.path.getsize(table) > len(old),
                  what + ": records reached the table before the interrupt")
        checkinterrupted(run, what, folder, old)
        os.close(writer)
        check(not os.path.exists(os.path.join(folder, "TARVIX.JNL")),
              what + ": no journal is left")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def interruptlockwait(winerun, program):
    """A run waits for the lock of a run that is in the middle of its
    update; the waiting one is interrupted, the other then finishes."""
    what = "%s, waiting for the lock" % os.path.basename(program)
    folder = tempfile.mkdtemp(prefix="tarvix-int-")
    try:
        old = maketable(3, 3)
        # More than a block: the first run has begun and waits for the last
        # icon, holding the lock.
        first, writer = beginslow(winerun, program, folder, old,
                                  b"4001\r\n" + icons(0, 4000, b"first"))
        with open(os.path.join(folder, "second.lst"), "wb") as f:
            f.write(b"1\r\n" + icons(0, 1, b"second"))
        second = start(winerun, program, folder, "second.lst")
        check(waitfor(lambda: second["out"] == BANNER), what + ": the second run began")
        time.sleep(0.5)  # it has read its count and waits for the lock
        check(second["process"].poll() is None, what + ": the second run waits")
        # The table holds the first run's records so far; the second run
        # must not have touched them.
        with open(os.path.join(folder, "AMIICONS.TBL"), "rb") as f:
            sofar = f.read()
        checkinterrupted(second, what, folder, sofar)

        # The first run goes on to its end as if nothing had happened.
        os.write(writer, icons(4000, 1, b"first"))
        os.close(writer)
        first["process"].wait(timeout=30)
        first["thread"].join(5)
        check(first["process"].returncode == 0,
              "%s: the first run's status %s" % (what, first["process"].returncode))
        check(first["out"] == BANNER + b"4001 icons added.\r\n",
              "%s: the first run printed %r" % (what, first["out"]))
        with open(os.path.join(folder, "AMIICONS.TBL"), "rb") as f:
            got = f.read()
        last = len(old) + 4000 * RECORD
        check(len(got) == last + RECORD
              and got[6:8] == (3 + 4001).to_bytes(2, "little")
              and got[len(old):len(old) + 10] == b"first0.bmp"
              and got[last:last + 13] == b"first4000.bmp",
              what + ": the first run's icons, and only those, were added")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    winerun = os.path.abspath(sys.argv[1])
    block = int(sys.argv[2])
    for program in map(os.path.abspath, sys.argv[3:]):
        for case in ("in its first block", "records in the stream",
                     "records in the table"):
            interruptslowlist(winerun, program, block, case)
        interruptlockwait(winerun, program)
    if failures:
        sys.exit("%d checks failed" % len(failures))
    print("all runs ended within %.1f s with the table as it was" % LIMIT)


if __name__ == "__main__":
    main()
