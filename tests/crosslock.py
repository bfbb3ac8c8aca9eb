#!/usr/bin/env python3
"""Runs the native program and TARVIX.EXE under Wine on one folder, as a
Linux user of Ami Pro may, and checks that they wait for each other: one
run holds the table while its list arrives slowly through a FIFO, the other
is started on the same folder and must wait, in both orders; afterwards the
table holds both updates once each. Then checks that TARVIX.EXE under Wine
refuses a folder that holds two spellings of the table or of the journal,
as the native build does; and that a run of either killed while it updates
a table through a Unix link leaves its journal beside the real table, where
a run of the other in the real folder finds it and puts the table back.

Usage: crosslock.py WINE-RUN TARVIX.EXE NATIVE. Exits 77 (skipped) where
NATIVE, a native build of tarvix, is not there.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

RECORD = 285
BLOCK = 65536  # the native and the Windows builds read their lists a block at a time

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def maketable(count, records):
    body = bytes((i * 7 + 1) & 0xff for i in range(records * RECORD))
    return b"DEMO\x01\x00" + count.to_bytes(2, "little") + body


def record(bitmap, macro, desc, before=bytes(RECORD)):
    rec = bytearray(before)
    for offset, text in ((0, bitmap), (82, macro), (164, desc)):
        rec[offset:offset + len(text) + 1] = text + b"\0"
    return bytes(rec)


def listof(tag, count):
    """A list of count icons and the records it makes."""
    lines, records, rec = [b"%d\r\n" % count], [], bytes(RECORD)
    for i in range(count):
        bitmap, macro = b"%s%d.bmp" % (tag, i), b"%s.smm" % tag
        lines.append(bitmap + b"\r\n" + macro + b"\r\nAn icon\r\n")
        rec = record(bitmap, macro, b"An icon", rec)
        records.append(rec)
    return b"".join(lines), b"".join(records)


def start(command, folder):
    process = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    run = {"process": process, "out": b""}

    def gather():
        for chunk in iter(lambda: process.stdout.read1(4096), b""):
            run["out"] += chunk

    run["thread"] = threading.Thread(target=gather, daemon=True)
    run["thread"].start()
    return run


def finish(run, seconds=60):
    try:
        run["process"].wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        run["process"].kill()
        run["process"].wait()
    run["thread"].join(5)
    return run["process"].returncode, run["out"].replace(b"\r\n", b"\n")


def ends(out, result):
    """Whether out ends with result, or with result and the way back that a
    run warned of the list's files says (TARVIX.EXE looks for them)."""
    return out.endswith(result) or re.search(
        re.escape(result) + rb"To take this run back, type this before you change the list:\n"
        rb"  [^\n]*\n\Z", out) is not None


def waitfor(condition, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


def takesturns(first, second, folder):
    """first (a command without its list) holds the table while its list
    arrives slowly; second, on the same folder, must wait for it."""
    name = "%s then %s" % (first[-1].split("/")[-1], second[-1].split("/")[-1])
    old = maketable(3, 3)
    table = os.path.join(folder, "AMIICONS.TBL")
    journal = os.path.join(folder, "TARVIX.JNL")
    with open(table, "wb") as f:
        f.write(old)
    slow, slowrecords = listof(b"slow", 2 * BLOCK // 40)
    quick, quickrecords = listof(b"quick", 3)
    with open(os.path.join(folder, "quick.lst"), "wb") as f:
        f.write(quick)
    fifo = os.path.join(folder, "slow.lst")
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR)  # so that the run's reads wait for more
    try:
        holder = start(first + ["slow.lst"], folder)
        os.write(writer, slow[:BLOCK + 100])
        check(waitfor(lambda: os.path.exists(journal)), name + ": the first run began")
        waiter = start(second + ["quick.lst"], folder)
        time.sleep(3)
        check(waiter["process"].poll() is None, name + ": the second run did not wait")
        with open(table, "rb") as f:
            check(f.read(8) == old[:8], name + ": the count changed while the first run held it")
        os.write(writer, slow[BLOCK + 100:])
    finally:
        os.close(writer)
    status, out = finish(holder)
    check(status == 0 and ends(out, b"%d icons added.\n" % (len(slowrecords) // RECORD)),
          name + ": the first run ended with %s: %r" % (status, out[-200:]))
    status, out = finish(waiter)
    check(status == 0 and ends(out, b"3 icons added.\n"),
          name + ": the second run ended with %s: %r" % (status, out[-200:]))
    with open(table, "rb") as f:
        got = f.read()
    count = 3 + (len(slowrecords) + len(quickrecords)) // RECORD
    want = old[:6] + count.to_bytes(2, "little") + old[8:] + slowrecords + quickrecords
    check(got == want, name + ": the table does not hold both updates once each")
    check(sorted(os.listdir(folder)) == ["AMIICONS.TBL", "quick.lst", "slow.lst"],
          name + ": left %s" % sorted(os.listdir(folder)))
    for leftover in ("quick.lst", "slow.lst"):
        os.remove(os.path.join(folder, leftover))


def refusesspellings(wine, folder):
    """Two spellings of the table, or of the journal, under Wine."""
    one, _ = listof(b"a", 1)
    old = maketable(1, 1)
    cases = (
        (("AMIICONS.TBL", old), ("amiicons.tbl", old)),
        (("AMIICONS.TBL", old), ("TARVIX.JNL", b"one"), ("tarvix.jnl", b"two")),
    )
    for files in cases:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        for name, data in files:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        with open(os.path.join(folder, "one.lst"), "wb") as f:
            f.write(one)
        status, out = finish(start(wine + ["one.lst"], folder))
        names = ", ".join(name for name, _ in files)
        check(status == 1 and b"Found both " in out and b"cannot tell which one" in out,
              "two spellings (%s): status %s, %r" % (names, status, out))
        for name, data in files:
            with open(os.path.join(folder, name), "rb") as f:
                check(f.read() == data, "two spellings: %s changed" % name)


def throughlink(killed, settler, folder):
    """killed (a command without its list) updates a table through a link,
    link/AMIICONS.TBL -> ../real/AMIICONS.TBL, and is killed among its
    records; settler, run in real/, must find the journal beside the real
    table, put the part update back and add its own icon once."""
    name = "%s killed through a link, then %s" % (killed[-1].split("/")[-1],
                                                 settler[-1].split("/")[-1])
    for entry in os.listdir(folder):
        shutil.rmtree(os.path.join(folder, entry), ignore_errors=True)
        if os.path.lexists(os.path.join(folder, entry)):
            os.remove(os.path.join(folder, entry))
    real, link = os.path.join(folder, "real"), os.path.join(folder, "link")
    os.mkdir(real)
    os.mkdir(link)
    old = maketable(3, 3)
    with open(os.path.join(real, "AMIICONS.TBL"), "wb") as f:
        f.write(old)
    os.symlink("../real/AMIICONS.TBL", os.path.join(link, "AMIICONS.TBL"))
    slow, _ = listof(b"slow", 8 * BLOCK // 40)
    fifo = os.path.join(link, "slow.lst")
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR)
    try:
        run = start(killed + ["slow.lst"], link)
        os.write(writer, slow[:4 * BLOCK])
        # Records past the first 64 KiB block reach the table only once
        # that block is full: wait for them.
        began = waitfor(lambda: os.path.exists(os.path.join(real, "TARVIX.JNL")) and
                        os.path.getsize(os.path.join(real, "AMIICONS.TBL")) > len(old))
        check(began, name + ": the run began its update beside the real table")
        run["process"].kill()
        finish(run)
    finally:
        os.close(writer)
    check(not os.path.exists(os.path.join(link, "TARVIX.JNL")),
          name + ": a journal was left beside the link")
    one, onerecord = listof(b"one", 1)
    with open(os.path.join(real, "one.lst"), "wb") as f:
        f.write(one)
    status, out = finish(start(settler + ["one.lst"], real))
    check(status == 0 and b"it was put back as it was." in out and ends(out, b"1 icon added.\n"),
          name + ": the run in real/ ended with %s: %r" % (status, out[-300:]))
    with open(os.path.join(real, "AMIICONS.TBL"), "rb") as f:
        got = f.read()
    want = old[:6] + (4).to_bytes(2, "little") + old[8:] + onerecord
    check(got == want, name + ": the table is not the old one with one icon added")
    check(sorted(os.listdir(real)) == ["AMIICONS.TBL", "one.lst"],
          name + ": left %s" % sorted(os.listdir(real)))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    winerun, program, native = map(os.path.abspath, sys.argv[1:])
    if not os.access(native, os.X_OK):
        print("skipped: no native tarvix at %s (build the default preset first)" % native)
        return 77
    folder = tempfile.mkdtemp(prefix="tarvix-cross-")
    try:
        wine = [winerun, program]
        takesturns([native], wine, folder)
        takesturns(wine, [native], folder)
        refusesspellings(wine, folder)
        throughlink(wine, [native], folder)
        throughlink([native], wine, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        sys.exit("%d checks failed" % len(failures))
    print("native and Wine runs take turns on one table; two spellings are refused; "
          "a journal left through a link is found beside the real table by both")
    return 0


if __name__ == "__main__":
    sys.exit(main())
