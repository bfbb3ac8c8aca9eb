#!/usr/bin/env python3
"""Interrupts runs of the Windows program under Wine, as Ctrl-C does, and
checks that each ends within a few seconds with status 1 and the table as it
was: while it waits for a list that arrives slowly through a pipe, with
records already in the table or not yet, and while it waits for the lock
that another run holds; at instants spread from the start of a run to its
end, in each kind of run (an add, a dry run, /L and /R), where a run that
has begun ends with status 1, the table as it was and no journal left, or,
once it has said its result, with its own status; and just as a run says
its result, which must then end with that status, neither hanging nor
crashing.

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
import re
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
# Seconds from the interrupt to the end of the process: far less than a
# run that goes on reading or writing, or waits for its list, would take,
# with room for Wine ending a process on a machine busy with other tests.
LIMIT = 3.0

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


# The warning of the files that the list names, summed up: its lines, the
# path of the first, what to do; and the way back of a run that only it
# warned. These lists name files that no folder holds.
FILEWARNING = re.compile(rb"^Warning: lines? [0-9, andmore]+ names? "
                         rb"(a (bitmap|macro) that is|files that are) not there\.\r\n"
                         rb"Ami Pro will look for (it|the first, a (bitmap|macro),) as\r\n"
                         rb"  .*\r\n"
                         rb"Copy (it|them) there, or correct the lines?\.\r\n", re.MULTILINE)
WAYBACK = re.compile(rb"^To take this run back, type this before you change the list:\r\n"
                     rb"  .*\r\n", re.MULTILINE)


def withoutfiles(out):
    """out without the warnings of the list's files, and the way back that
    they alone brought."""
    left = FILEWARNING.sub(b"", out)
    if left != out and b"Warning: " not in left:
        left = WAYBACK.sub(b"", left)
    return left


def waitfor(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False


def start(winerun, program, folder, listname):
    """Starts a run of listname; its output is gathered by a thread into
    run["out"]."""
    return startwith(winerun, program, folder, [listname])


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
    # The run has taken all there is and waits for more: what it wrote (the
    # table, the warnings of the files) stays as it is.
    table = os.path.join(folder, "AMIICONS.TBL")
    def still():
        before = (os.path.getsize(table), len(run["out"]))
        time.sleep(0.3)
        return (os.path.getsize(table), len(run["out"])) == before
    check(waitfor(still), os.path.basename(program) + ": the run waits for its list")
    return run, writer


def checkinterrupted(run, what, folder, old):
    """Interrupts run and checks how it ended: the table must then be
    old."""
    took = interrupt(run)
    check(took < LIMIT, "%s: ended in %.2f s" % (what, took))
    check(run["process"].returncode == 1,
          "%s: status %s" % (what, run["process"].returncode))
    check(withoutfiles(run["out"]) == INTERRUPTED, "%s: printed %r" % (what, run["out"]))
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
        check(waitfor(lambda: withoutfiles(second["out"]) == BANNER), what + ": the second run began")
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
        check(withoutfiles(first["out"]) == BANNER + b"4001 icons added.\r\n",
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


def endsby(run, seconds):
    """Waits for run to end; returns whether it did, killing it if not."""
    try:
        run["process"].wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        run["process"].kill()
        run["process"].wait()
        return False
    run["thread"].join(5)
    return True


def startwith(winerun, program, folder, args):
    process = subprocess.Popen([winerun, program] + args, cwd=folder,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    run = {"process": process, "out": b""}

    def gather():
        for chunk in iter(lambda: process.stdout.read1(4096), b""):
            run["out"] += chunk

    run["thread"] = threading.Thread(target=gather, daemon=True)
    run["thread"].start()
    return run


# The kinds of run, each with what it prints and its status when nothing
# stops it, on a table of TABLEICONS icons and a list of LISTICONS.
TABLEICONS, LISTICONS = 1500, 1500
KINDS = {
    "an add": ([], b"1500 icons added.\r\n", 0),
    "a dry run": (["/N"], b"with this list it would hold 3000.\r\n", 0),
    "/L": (["/L"], b"holds 1500 icons in 427508 bytes.\r\n", 0),
    "/R": (["/R"], b"1500 icons removed.\r\n", 0),
}


def interruptanywhere(winerun, program, kind, instants):
    """Interrupts a run of kind at each of instants seconds after its
    start: a run must end as the interrupt asks or as it would have, with
    nothing in between."""
    options, result, status = KINDS[kind]
    name = os.path.basename(program)
    listing = icons(0, LISTICONS, b"i")
    for at in instants:
        what = "%s, %s, interrupted %.3f s after its start" % (name, kind, at)
        folder = tempfile.mkdtemp(prefix="tarvix-int-")
        try:
            # For /R the table ends with the list's icons, which a run of
            # the list added.
            old = maketable(TABLEICONS, TABLEICONS)
            if kind == "/R":
                old = maketable(0, 0)
                with open(os.path.join(folder, "AMIICONS.TBL"), "wb") as f:
                    f.write(old)
                with open(os.path.join(folder, "icons.lst"), "wb") as f:
                    f.write(b"%d\r\n" % LISTICONS + listing)
                added = startwith(winerun, program, folder, ["icons.lst"])
                check(endsby(added, 60) and added["process"].returncode == 0,
                      what + ": the list was added first")
                with open(os.path.join(folder, "AMIICONS.TBL"), "rb") as f:
                    old = f.read()
            else:
                with open(os.path.join(folder, "AMIICONS.TBL"), "wb") as f:
                    f.write(old)
                with open(os.path.join(folder, "icons.lst"), "wb") as f:
                    f.write(b"%d\r\n" % LISTICONS + listing)
            run = startwith(winerun, program, folder,
                            options + (["icons.lst"] if kind != "/L" else []))
            time.sleep(at)
            began = time.monotonic()
            run["process"].send_signal(signal.SIGINT)
            ended = endsby(run, 10)
            took = time.monotonic() - began
            check(ended, "%s: hung" % what)
            check(took < LIMIT, "%s: ended in %.2f s" % (what, took))
            code = run["process"].returncode
            out = withoutfiles(run["out"])
            with open(os.path.join(folder, "AMIICONS.TBL"), "rb") as f:
                table = f.read()
            journal = os.path.exists(os.path.join(folder, "TARVIX.JNL"))
            check(not journal, "%s: a journal is left, after %r" % (what, out[-80:]))
            if out.endswith(result):
                # Done before the interrupt, or while it ended: its status.
                check(code == status, "%s: status %s after its result" % (what, code))
            elif out != b"":
                # Begun: an interrupt ends it with status 1, the table as it
                # was, even in the middle of the banner.
                check(code == 1 and out.endswith(b"Could not update AMIICONS.TBL: Interrupted."
                                                 b"\r\nAMIICONS.TBL was not changed.\r\n"),
                      "%s: status %s, printed %r" % (what, code, out[-160:]))
                check(table == old, what + ": the table is as it was")
            else:
                # Stopped before the program began: Wine's own start, whose
                # status is Wine's (0, as after wineserver -k); nothing was
                # touched.
                check(table == old, "%s: before its start: %d bytes of table"
                      % (what, len(table)))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def interruptatresult(winerun, program, trials):
    """Interrupts an add the moment its result line is out: the run must
    still end with status 0, the icons in, neither hanging nor crashing."""
    name = os.path.basename(program)
    for trial in range(trials):
        what = "%s, interrupted at its result, trial %d" % (name, trial + 1)
        folder = tempfile.mkdtemp(prefix="tarvix-int-")
        try:
            old = maketable(3, 3)
            with open(os.path.join(folder, "AMIICONS.TBL"), "wb") as f:
                f.write(old)
            with open(os.path.join(folder, "icons.lst"), "wb") as f:
                f.write(b"2\r\n" + icons(0, 2, b"i"))
            run = startwith(winerun, program, folder, ["icons.lst"])
            waitfor(lambda: b"added." in run["out"] or run["process"].poll() is not None, 30)
            run["process"].send_signal(signal.SIGINT)
            ended = endsby(run, 10)
            check(ended, "%s: hung" % what)
            code = run["process"].returncode
            check(code == 0, "%s: status %s (a crash is negative), printed %r"
                  % (what, code, run["out"]))
            with open(os.path.join(folder, "AMIICONS.TBL"), "rb") as f:
                check(len(f.read()) == len(old) + 2 * RECORD, what + ": the icons are in")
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
    # From Wine's start of the process to past the run's end, in steps that
    # fall on each part of it: the program's start, the list's and the
    # table's reading, the journal, the records, the listing; then at the
    # result. The first program only: the others differ in their lock.
    program = os.path.abspath(sys.argv[3])
    instants = [0.02 * i for i in range(1, 16)] + [0.4, 0.6, 0.9, 1.4]
    for kind in KINDS:
        interruptanywhere(winerun, program, kind, instants)
    interruptatresult(winerun, program, 12)
    if failures:
        sys.exit("%d checks failed" % len(failures))
    print("all runs ended within %.1f s with the table as it was" % LIMIT)


if __name__ == "__main__":
    main()
