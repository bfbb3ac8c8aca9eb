#!/usr/bin/env python3
"""Runs the Windows program under Wine in a console of its own, as
Explorer starts it, and checks the pause before it ends, the help's wait
after each screenful, and the names it shows there.

Usage: wineconsole.py WINE-RUN TARVIX TARVIX-NOTWINE. Wine gives a program
started in a Unix terminal a console that holds that program alone, as
Explorer's does; TARVIX pauses nowhere under Wine, TARVIX-NOTWINE (a test
build) takes Wine for Windows and so pauses as it would after a
double-click.
"""

import os
import pty
import re
import fcntl
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

PROMPT = "Press Enter to close this window."

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def screen(raw):
    """What the terminal shows of raw: Wine's console draws a blank as a
    cursor move, and hides and shows the cursor around each character."""
    text = raw.decode("utf-8", "replace").replace("\r", "")
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
    text = re.sub(r"\x1b\][^\x07]*\x07", "", text)
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)


def start(winerun, program, args, folder, outfile=None, rows=None):
    """Starts program in a terminal of its own, of rows rows of 80 columns
    if given, its standard output redirected to the file outfile if given.
    Returns the process id and the terminal's side."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(folder)
        if rows is not None:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
        if outfile is not None:
            os.dup2(os.open(outfile, os.O_WRONLY | os.O_CREAT | os.O_TRUNC), 1)
        os.execv(winerun, [winerun, program] + args)
    return pid, terminal


def read(terminal, seconds, until=None):
    """Reads what the terminal shows for up to seconds, or until it shows
    the text until."""
    raw = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([terminal], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:  # the other side is closed
                break
            if not chunk:
                break
            raw += chunk
            if until is not None and until in screen(raw):
                break
    return screen(raw)


def status(pid, seconds):
    """The exit status, or None if the process has not ended by then."""
    end = time.monotonic() + seconds
    while True:
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(code)
        if time.monotonic() > end:
            return None
        time.sleep(0.05)


def stop(pid):
    try:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass


def pauses(winerun, program, folder, args, want, what, key=b"\r"):
    """The run shows want, then the prompt, and waits; once key is typed
    (Enter, or Ctrl-C) it ends. Returns its status."""
    pid, terminal = start(winerun, program, args, folder)
    try:
        shown = read(terminal, 20, until=PROMPT)
        check(want in shown, "%s: shows %r, got %r" % (what, want, shown))
        check(shown.rstrip().endswith(PROMPT), "%s: ends with the prompt, got %r"
              % (what, shown))
        check(status(pid, 1.0) is None, what + ": waits for Enter")
        os.write(terminal, key)
        return status(pid, 10)
    finally:
        stop(pid)
        os.close(terminal)


def ends(winerun, program, folder, args, want, what, outfile=None):
    """The run ends by itself, without the prompt."""
    pid, terminal = start(winerun, program, args, folder, outfile)
    try:
        code = status(pid, 20)
        shown = read(terminal, 0.5)
        check(code is not None, what + ": ends without Enter")
        check(PROMPT not in shown, "%s: no prompt, got %r" % (what, shown))
        check(want in shown, "%s: shows %r, got %r" % (what, want, shown))
        return code
    finally:
        stop(pid)
        os.close(terminal)


MORE = "Press a key for more."


def pages(winerun, program, folder, args, what, least, paragraphs=False, reset=None, rows=24):
    """The run's output (the help, the listing, a dry run's icons, a run's
    warnings) goes to a file whole, more than least lines, without a
    prompt; in a console of rows rows (24 unless given) it comes in
    screenfuls of a line fewer,
    each with the prompt on the last row and a wait, and after the last key
    the rest, and the end, status 0. With paragraphs (the help's), a
    screenful ends where a paragraph or an option's entry does, and so may
    hold fewer lines. Together the screens show the file's lines, each
    once, in order. reset, where given, puts the folder back as it was
    before each run."""
    out = os.path.join(folder, "out.txt")
    if reset:
        reset()
    code = ends(winerun, program, folder, args, "", what + " to a file", outfile=out)
    check(code == 0, "%s to a file: status %s" % (what, code))
    with open(out, "rb") as f:
        want = f.read().decode("ascii").split("\r\n")
    check(len(want) > least and MORE not in "".join(want),
          "%s to a file: all of it, no prompt, got %r" % (what, want))
    if reset:
        reset()
    pid, terminal = start(winerun, program, args, folder, rows=rows)
    try:
        screens = []
        while True:
            got = read(terminal, 20, until=MORE)
            if MORE not in got:
                rest = got
                break
            number = len(screens) + 1
            check(got.rstrip().endswith(MORE), "%s: pause %d, got %r" % (what, number, got))
            check(status(pid, 1.0) is None, what + ": waits for a key")
            lines = got[:got.rfind(MORE)].split("\n")
            # The next screen's first line takes the prompt's row.
            if number > 1 and lines and lines[0].strip() == "":
                lines = lines[1:]
            full = len(lines) - 1 == rows - 1
            check(lines[-1] == "" and (full or paragraphs and len(lines) - 1 < rows - 1),
                  what + ": a screenful is %d lines and the prompt, got %r" % (rows - 1, lines))
            # A paragraph, or an option's entry, ends with the screen.
            last = lines[-2].strip() if len(lines) > 1 else ""
            check(not paragraphs or last == "" or last.endswith("."),
                  what + ": screen %d ends inside a paragraph, at %r" % (number, last))
            screens.append(got[:got.rfind(MORE)])
            os.write(terminal, b" ")
        code = status(pid, 10)
        # The last screen needs no key, a full one neither: the wait comes
        # before a line, and want ends with the "" after the last line's end.
        count = len(want) - (1 if want[-1] == "" else 0)
        least_pauses = (count - 1) // (rows - 1)
        check(len(screens) == least_pauses or paragraphs and len(screens) >= least_pauses,
              "%s: %d pauses for %d lines" % (what, len(screens), len(want)))
        check(code == 0, "%s: status %s after the key" % (what, code))
        shown = [line.rstrip() for line in ("".join(screens) + rest).split("\n")]
        check(shown[:len(want)] == want, what + ": its lines in order, got %r" % shown)
    finally:
        stop(pid)
        os.close(terminal)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    winerun, tarvix, notwine = map(os.path.abspath, sys.argv[1:])
    folder = tempfile.mkdtemp(prefix="tarvix-con-")
    try:
        table = os.path.join(folder, "AMIICONS.TBL")
        short = b"DEMO\x01\x00\x01"  # too short to be a table: status 1
        with open(table, "wb") as f:
            f.write(short)
        with open(os.path.join(folder, "icons.lst"), "wb") as f:
            f.write(b"1\r\na.bmp\r\na.smm\r\nAn icon\r\n")

        # A console of its own, as from Explorer: the usage screen of a
        # double-click (no list given: status 1), and a failed run, each
        # with its status kept.
        # Ctrl-C at the prompt ends the wait as Enter does.
        for key, name in ((b"\r", "Enter"), (b"\x03", "Ctrl-C")):
            code = pauses(winerun, notwine, folder, [], "TARVIX filename",
                          "no argument, a console of its own", key)
            check(code == 1, "no argument: status %s after %s" % (code, name))
            code = pauses(winerun, notwine, folder, ["icons.lst"],
                          "AMIICONS.TBL is too short to be an icon table.",
                          "a refused table, a console of its own", key)
            check(code == 1, "a refused table: status %s after %s" % (code, name))
        with open(table, "rb") as f:
            check(f.read() == short, "the refused table is as it was")

        # No pause where the output goes to a file, and none under Wine
        # for the real build, which is run from a Unix terminal there.
        out = os.path.join(folder, "out.txt")
        code = ends(winerun, notwine, folder, ["--version"], "",
                    "output to a file", outfile=out)
        check(code == 0, "output to a file: status %s" % code)
        with open(out, "rb") as f:
            check(f.read() == b"Tarvix v1.0 by Velderan\r\n", "the file holds the output")
        code = ends(winerun, tarvix, folder, [], "TARVIX filename",
                    "the real build under Wine")
        check(code == 1, "the real build under Wine: status %s" % code)

        # The help waits after each screenful in the console, its
        # paragraphs each on one screen, and goes to a file whole.
        pages(winerun, tarvix, folder, ["/?"], "the help", 30, paragraphs=True)

        # So does the listing of a table of 12 icons, four lines each.
        with open(table, "wb") as f:
            f.write(b"DEMO\x01\x00\x00\x00")
        with open(os.path.join(folder, "twelve.lst"), "wb") as f:
            f.write(b"12\r\n" + b"".join(b"i%d.bmp\r\nm.smm\r\nIcon %d\r\n" % (i, i)
                                         for i in range(12)))
        code = ends(winerun, tarvix, folder, ["twelve.lst"], "12 icons added.", "the additions")
        check(code == 0, "the additions: status %s" % code)
        pages(winerun, tarvix, folder, ["/L"], "the listing", 48)
        # And the dry run's icons, and a run's warnings, added afresh each
        # time: twelve icons whose bitmap and macro each look wrong, with a
        # slip of another kind in each description, an icon the table holds
        # already and lines left over. Summed up a kind at a time, they take
        # 21 lines, and those of the files that no folder holds more: paged
        # in a console of 12 rows.
        pages(winerun, tarvix, folder, ["/N", "twelve.lst"], "the dry run", 48)
        slips = [b" Warned", b"Warned ", b" Warned ", b"Warned <- a note", b'"Warned"']
        with open(os.path.join(folder, "warned.lst"), "wb") as f:
            f.write(b"13\r\n" + b"".join(b"w%d.x\r\nm.y\r\n%s\r\n" % (i, slips[i % 5])
                                         for i in range(12))
                    + b"i0.bmp\r\nm.smm\r\nIcon 0\r\nleft\r\nover\r\n")
        with open(table, "rb") as f:
            twelve = f.read()

        def untouched():
            with open(table, "wb") as f:
                f.write(twelve)
        pages(winerun, tarvix, folder, ["warned.lst"], "a run's warnings", 12, reset=untouched,
              rows=12)

        # A console shows a name as typed, also in two scripts that no
        # code page holds together. (Wine's console draws the two halves
        # of a character beyond 16 bits apart, so none is tried here.)
        name = "\u0142\u00f3d\u017a \u0414\u043e\u043a.lst"
        code = ends(winerun, tarvix, folder, [name],
                    "Could not find %s." % name, "a name shown in the console")
        check(code == 1, "a name shown in the console: status %s" % code)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        sys.exit("%d checks failed" % len(failures))
    print("the pause and the console's names are right")


if __name__ == "__main__":
    main()
