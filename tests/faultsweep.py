#!/usr/bin/env python3
"""Injects an I/O error into each system call of a real tarvix run in turn
(a run that adds a list's icons, one that removes them again, and one
whose list is refused at its last icon, after records were written) and
checks that every run either succeeds with the table fully updated or
fails with the table byte for byte as it was, and that no run whose sync of
the table, the journal or their folder failed ends with status 0: strace's
error leaves the data in the system's cache, where the table looks complete,
but it is not on the disk for certain; nor one whose lock of the table
failed, which would have gone on beside another run. Then kills a run with SIGKILL
at each of its system calls in turn. After every such run a second,
ordinary run of another list must succeed, and leave the table as the old
or the new one with its own record added exactly once, and no file but the
table and the lists in the folder.

Usage: faultsweep.py TARVIX. Exits 77 (skipped) where strace is missing.
"""

import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

ICONS = 20  # enough records that the stream writes some before the end
OLD_COUNT = 2

# Calls that cannot fail with an error code (brk reports failure by
# returning the old break, and the user and process ids are always there):
# injecting into them tests strace, not tarvix.
NOT_FAULTS = {"exit_group", "exit", "rt_sigreturn", "brk", "geteuid", "getuid",
              "getpid"}

# The calls that a failed update makes to put the table back (the journal
# opened again, after a failed sync, for the old end's block).
UNDO_CALLS = ["openat", "fstat", "pread64", "pwrite64", "ftruncate", "fsync", "unlink",
              "close"]

# The calls that make a file's data, or a folder's names, durable.
SYNC_CALLS = {"fsync", "fdatasync", "sync_file_range", "syncfs", "msync"}

# The files whose syncs the update needs: a failed one never ends in 0.
DURABLE_FILES = {"AMIICONS.TBL", "TARVIX.JNL"}

# The call that takes the table's lock: a run whose lock failed never goes
# on without it, so never ends in 0.
LOCK_CALLS = {"flock"}

# Outputs that the design ends with status 0 without updating the table:
# the table or the list could not be opened.
NOT_FOUND = re.compile(r"^Could not find ", re.M)


def fields(bitmap, macro, desc):
    rec = bytearray(285)
    rec[0:len(bitmap)] = bitmap
    rec[82:82 + len(macro)] = macro
    rec[164:164 + len(desc)] = desc
    return bytes(rec)


def record(i):
    return fields(b"c:\\amipro\\icons\\icon%d.bmp" % i,
                  b"c:\\amipro\\macros\\icon%d.smm" % i, b"Icon number %d" % i)


def plusone(table, rec):
    """The table with rec appended and counted."""
    count = int.from_bytes(table[6:8], "little") + 1
    return table[:6] + count.to_bytes(2, "little") + table[8:] + rec


OLD = (b"DEMO\x01\x00" + OLD_COUNT.to_bytes(2, "little") +
       (bytes(range(256)) * 3)[:OLD_COUNT * 285])
NEW = (OLD[:6] + (OLD_COUNT + ICONS).to_bytes(2, "little") + OLD[8:] +
       b"".join(record(i) for i in range(ICONS)))
LIST = b"%d\r\n" % ICONS + b"".join(
    b"c:\\amipro\\icons\\icon%d.bmp\r\nc:\\amipro\\macros\\icon%d.smm\r\n"
    b"Icon number %d\r\n" % (i, i, i) for i in range(ICONS))

# A list that is refused at its last icon, whose bitmap line is empty, once
# the records before it have filled more than one of the table's blocks of
# 64 KiB, so that the run has written them when it finds the fault.
REFUSED = b"%d\r\n" % (ICONS * 12 + 1) + b"".join(
    b"c:\\amipro\\icons\\icon%d.bmp\r\nc:\\amipro\\macros\\icon%d.smm\r\n"
    b"Icon number %d\r\n" % (i, i, i) for i in range(ICONS * 12)) + b"\r\nlast.smm\r\nLast\r\n"

# The runs that are swept: what each is given (its list and its arguments),
# the table before it and after it, and its status and what it says when
# nothing fails.
Sweep = collections.namedtuple("Sweep", "what list args before after status done")
SWEEPS = (Sweep("addition", LIST, ["icons.lst"], OLD, NEW, 0, "icons added."),
          Sweep("removal", LIST, ["-r", "icons.lst"], NEW, OLD, 0, "icons removed."),
          Sweep("refusal part-way", REFUSED, ["icons.lst"], OLD, OLD, 1,
                "is the usual cause."))
SWEEP = SWEEPS[0]  # the one being swept; set by main

# The second run's list, and what it must leave after either table.
SECOND = b"1\r\nsecond.bmp\r\nsecond.smm\r\nSecond\r\n"
SECOND_RECORD = fields(b"second.bmp", b"second.smm", b"Second")
AFTER_SECOND = (plusone(OLD, SECOND_RECORD), plusone(NEW, SECOND_RECORD))


def run(tarvix, workdir, strace_args):
    """Runs tarvix under strace in a fresh copy of the inputs; returns the
    exit status, the output and the table's bytes afterwards."""
    for name in os.listdir(workdir):
        os.remove(os.path.join(workdir, name))
    with open(os.path.join(workdir, "AMIICONS.TBL"), "wb") as f:
        f.write(SWEEP.before)
    with open(os.path.join(workdir, "icons.lst"), "wb") as f:
        f.write(SWEEP.list)
    with open(os.path.join(workdir, "second.lst"), "wb") as f:
        f.write(SECOND)
    proc = subprocess.run(["strace", "-f", "-qq"] + strace_args +
                          [tarvix] + SWEEP.args,
                          cwd=workdir, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)
    return proc.returncode, proc.stdout.decode("latin-1"), table_of(workdir)


def table_of(workdir):
    with open(os.path.join(workdir, "AMIICONS.TBL"), "rb") as f:
        return f.read()


def second_run(tarvix, workdir, finishing=False):
    """Runs tarvix on the second list; returns why what it left is wrong, or
    None. With finishing, the first run said that this one finishes it."""
    proc = subprocess.run([tarvix, "second.lst"], cwd=workdir,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    if proc.returncode != 0:
        return "the second run ended with status %d:\n%s" % (
            proc.returncode, proc.stdout.decode("latin-1"))
    if table_of(workdir) not in AFTER_SECOND:
        return "the second run left a table that is neither old nor new"
    if finishing and table_of(workdir) != plusone(SWEEP.after, SECOND_RECORD):
        return "the second run did not finish the removal"
    left = sorted(set(os.listdir(workdir)) -
                  {"AMIICONS.TBL", "icons.lst", "second.lst"})
    if left:
        return "the runs left %s in the folder" % left
    return None


# Tarvix's own first call: platform_start asks whether standard input is
# open. What comes before it is the loader's and the C library's start-up,
# which no fault of Tarvix's can reach.
FIRST_OWN_CALL = re.compile(r"(?:\d+\s+)?fcntl\(0(?:<[^>]*>)?, F_GETFD\)")

# How often each call was made before Tarvix's first, in a run without
# faults; set by main. Points are counted from Tarvix's first call on.
BEFORE = collections.Counter()


def count_calls(tarvix, workdir, faults=()):
    """Runs tarvix with the given faults; returns its exit status, the table
    afterwards, how often it made each call from its own first one on, how
    often before it, and for each call from Tarvix's first on the path of
    the file its first argument names ("" where it names none), by name and
    number from 1."""
    trace = os.path.join(workdir, "..", "trace.txt")
    status, _, table = run(tarvix, workdir, ["-y", "-o", trace] + inject_args(faults))
    calls, before = collections.Counter(), None
    targets = collections.defaultdict(dict)
    with open(trace) as f:
        for line in f:
            if before is None and FIRST_OWN_CALL.match(line):
                before = calls
                calls = collections.Counter()
            m = re.match(r"(?:\d+\s+)?([a-z0-9_]+)\((?:\d+<([^>]*)>)?", line)
            if m:
                calls[m.group(1)] += 1
                if before is not None:
                    targets[m.group(1)][calls[m.group(1)]] = m.group(2) or ""
    if before is None:
        sys.exit("faultsweep: no call of Tarvix's own in the trace")
    return status, table, calls, before, targets


def inject_args(faults, fault="error=EIO"):
    """strace's arguments for faults, (call, n) pairs: the nth call of that
    name from Tarvix's first call on."""
    args, named = [], collections.defaultdict(list)
    for name, when in faults:
        named[name].append(BEFORE[name] + when)
    # strace heeds one injection per call: two of one call are one range,
    # from the first to the second in one step.
    for name, whens in named.items():
        first, last = min(whens), max(whens)
        when = "%d" % first if first == last else "%d..%d+%d" % (first, last, last - first)
        args += ["-e", "inject=%s:%s:when=%s" % (name, fault, when)]
    return args


def verdict(status, out, table, double, failedsyncs, failedlocks=()):
    """Returns why the run left the table wrong, or None if it did not;
    failedsyncs names the syncs of the table, the journal or their folder
    that were failed, failedlocks the table's locks."""
    if status not in (0, 1, 2):
        return "ended with status %d, which no ending of Tarvix's has" % status
    if status == 0 and SWEEP.status != 0:
        return "status 0 for a list that is refused"
    if status == 0 and failedsyncs:
        return ("status 0 although %s failed: the error was ignored, and the "
                "table may not be on the disk" % ", ".join(failedsyncs))
    if status == 0 and failedlocks:
        return ("status 0 although %s failed: the run went on without the "
                "table's lock" % ", ".join(failedlocks))
    if status == 0:
        if table == SWEEP.after or (table == SWEEP.before and NOT_FOUND.search(out)):
            return None
        return "status 0 but the table is not updated"
    if table == SWEEP.before:
        return None
    # With the undo itself failing, the table cannot be put back; the run
    # must then say so.
    if double and status == 2 and "may be damaged" in out:
        return None
    # A removal whose count was lowered is not undone: the second run must
    # finish it.
    if status == 2 and SWEEP.what == "removal" and "finishes the removal." in out:
        return None
    return "status %d but the table is not as it was" % status


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tarvix = os.path.abspath(sys.argv[1])
    if shutil.which("strace") is None:
        print("skipped: strace is not installed")
        return 77
    top = tempfile.mkdtemp(prefix="faultsweep-")
    workdir = os.path.join(top, "ami")
    os.mkdir(workdir)
    global SWEEP
    try:
        failed = False
        for SWEEP in SWEEPS:
            print("%s:" % SWEEP.what.capitalize())
            failed = sweep(tarvix, workdir) or failed
        return 1 if failed else 0
    finally:
        shutil.rmtree(top)


def sweep(tarvix, workdir):
    """Sweeps the run SWEEP; prints its figures and what went wrong, and
    returns True where anything did."""
    BEFORE.clear()
    status, table, calls, before, targets = count_calls(tarvix, workdir)
    BEFORE.update(before)
    if status != SWEEP.status or table != SWEEP.after:
        print("the run without faults ended with status %d" % status)
        return True
    folder = os.path.realpath(workdir)
    injected, syncs, locks, wrong, outcomes = 0, 0, 0, [], collections.Counter()

    def durable(path):
        """True for the table, the journal and their folder."""
        return path == folder or (os.path.dirname(path) == folder and
                                  os.path.basename(path) in DURABLE_FILES)

    def trial(faults, double=False, numbering=targets):
        nonlocal injected, syncs, locks
        status, out, table = run(tarvix, workdir, inject_args(faults))
        injected += 1
        outcomes[status] += 1
        failedsyncs = ["%s #%d of %s" % (name, when, numbering[name].get(when))
                       for name, when in faults
                       if name in SYNC_CALLS and durable(numbering[name].get(when, ""))]
        syncs += bool(failedsyncs)
        failedlocks = ["%s #%d of %s" % (name, when, numbering[name].get(when))
                       for name, when in faults
                       if name in LOCK_CALLS and durable(numbering[name].get(when, ""))]
        locks += bool(failedlocks)
        # A refused list is undone by its run: a fault there fails the undo.
        double = double or SWEEP.status != 0
        why = (verdict(status, out, table, double, failedsyncs, failedlocks) or
               second_run(tarvix, workdir, status == 2 and "finishes the removal." in out))
        if why:
            wrong.append("%s: %s\n%s" % (faults, why, out))

    for name in sorted(calls):
        if name in NOT_FAULTS:
            continue
        for when in range(1, calls[name] + 1):
            trial([(name, when)])
    single = injected
    # A run that completes (the refused list has no commit): a failed sync
    # of the records makes it undo its update; then fail each call that
    # such a run makes, the undo's among them, in turn as well. The syncs
    # are the journal's, its folder's, the records' and the count's. And an
    # interrupt during the commit (the table's last two syncs, before and
    # after its count is written) is held off: the run completes.
    if SWEEP.status == 0:
        records_sync = ("fsync", calls["fsync"] - 1)
        _, _, undoing, _, undotargets = count_calls(tarvix, workdir, [records_sync])
        for name in UNDO_CALLS:
            for when in range(1, undoing[name] + 1):
                if (name, when) != records_sync:
                    trial([records_sync, (name, when)], double=True,
                          numbering=undotargets)

        for when in (calls["fsync"] - 1, calls["fsync"]):
            for signame in ("INT", "TERM", "HUP"):
                status, out, table = run(tarvix, workdir, inject_args(
                    [("fsync", when)], "signal=" + signame))
                if status != 0 or table != SWEEP.after or SWEEP.done not in out:
                    wrong.append("SIG%s at fsync #%d: status %d, table %s\n%s"
                                 % (signame, when, status, "updated"
                                    if table == SWEEP.after else "not updated", out))

    # An interrupt while the journal is written (at its sync, the run's
    # first) ends the run, by the signal, with the table untouched and
    # the journal gone.
    for signame, number in (("INT", 2), ("TERM", 15)):
        status, out, table = run(tarvix, workdir, inject_args(
            [("fsync", 1)], "signal=" + signame))
        if (status != -number or table != SWEEP.before or "was not changed." not in out or
                os.path.exists(os.path.join(workdir, "TARVIX.JNL"))):
            wrong.append("SIG%s at the journal's sync: status %d, table %s, journal %s\n%s"
                         % (signame, status, "old" if table == SWEEP.before else "changed",
                            "left" if os.path.exists(os.path.join(workdir, "TARVIX.JNL"))
                            else "gone", out))
        if os.path.exists(os.path.join(workdir, "TARVIX.JNL")):
            os.remove(os.path.join(workdir, "TARVIX.JNL"))

    if syncs == 0:
        wrong.append("no fault failed a sync of the table, the journal or "
                     "their folder")
    if locks == 0:
        wrong.append("no fault failed the table's lock")
    print("%d faults injected (%d single, %d on top of a failed update; %d "
          "failed a sync of the table, the journal or their folder, %d the "
          "table's lock), %d left the table wrong" % (injected, single, injected - single,
                                                      syncs, locks, len(wrong)))
    print("exit statuses: %s" % dict(sorted(outcomes.items())))

    # A kill gives the run no chance to put anything back: the next run
    # must.
    killed, killed_wrong = 0, 0
    for name in sorted(calls):
        for when in range(1, calls[name] + 1):
            run(tarvix, workdir, inject_args([(name, when)], "signal=KILL"))
            killed += 1
            why = second_run(tarvix, workdir)
            if why:
                killed_wrong += 1
                wrong.append("SIGKILL at %s #%d: %s" % (name, when, why))
    print("%d kill points, %d left the table wrong after the next run" %
          (killed, killed_wrong))
    for w in wrong:
        print(w)
    return bool(wrong)


if __name__ == "__main__":
    sys.exit(main())
