#!/usr/bin/env python3
"""The packages' README.TXT against what the packages hold and do.

  quickstart.py names README [--floppy IMAGEROOT] [--at FOLDER] ROOT...
      Every file that README names is in the package, whose files lie
      under the ROOTs, or is one of the user's own (the table, its copy,
      the list, the journal, the batch file), or is one of the packages
      themselves. A name on drive A: must be on the floppy, whose files
      lie under IMAGEROOT; one under FOLDER (C:\\TARVIX, where the guide
      has the ZIP unpacked) must be in the package; other names on C: are
      the user's.
  quickstart.py wine CPACK CONFIG WORK PREFIX RUNNER TABLE
      Makes the Windows ZIP with CPACK from CONFIG (CPackConfig.cmake) in
      WORK, and follows the quick start at the head of its README.TXT under
      Wine: the ZIP's files go where step 1 has them unpacked, on the drive
      C: of the Wine prefix PREFIX; TABLE stands for Ami Pro's table in
      C:\\AMIPRO; then every command of the quick start is typed, as RUNNER
      (cmake/wine-run) runs it in cmd, in the folder its prompt names.
  quickstart.py dos ZIP IMAGE WORK WRAPPER TABLE
      The same in DOSBox, through WRAPPER (cmake/dosbox-run), with the
      README.TXT of the DOS package ZIP: a copy of the floppy IMAGE in
      drive A:, a folder in WORK as C:, with TABLE as
      C:\\AMIPRO\\AMIICONS.TBL.

A command of the quick start is a line that starts, after blanks, with a
prompt: a drive and a folder, then ">", as in "C:\\AMIPRO>TARVIX ICONS.LST".
One that starts an editor (notepad, EDIT) on a file stands for typing the
lines that the quick start shows under it at the left edge, and saving
them: the test writes them into that file. Every other command must end
with status 0 and without the words that the command prompts fail with.
The quick start is what comes before the manual's title line, "TARVIX FOR
WINDOWS: THE MANUAL"; it must fit a screen, in fewer than 60 lines, and
hold the section CONTACT. Then the package's EXAMPLE\\ADDICONS.BAT is run
in the Ami Pro folder, beside the program, for each way it can end that a
run can bring about there.

  quickstart.py manuals SOURCE CMAKE MANDOC WORK X.Y
      The same of the three manuals of the source tree SOURCE, each
      README.TXT made in WORK as cmake/manualtext.cmake, run by CMAKE,
      makes it; skipped where MANDOC is missing.
  quickstart.py manual PLATFORM FILE [--mandoc MANDOC] [--version X.Y]
      The manual of PLATFORM (unix, windows or dos), the manual page
      (rendered with MANDOC) or a README.TXT: it holds nothing of what
      that platform's users do not have (OTHERS), says no sentence twice,
      and names no other version of Tarvix than X.Y.

Exits 0 when all holds, 1 with the reasons otherwise.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import zipfile

EDITORS = {"notepad", "edit"}
# The files a user makes or has, which no package holds.
USERFILES = {"AMIICONS.TBL", "AMIICONS.BAK", "ICONS.LST", "ICONS.LST.TXT",
             "TARVIX.JNL", "TARVIX.OUT", "ICONS.TXT", "MYICON~1.LST", "OLD.TBL"}
# The DOS packages themselves.
PACKAGES = {"TARVIX.ZIP", "TARVIX.IMG"}
# What cmd and DOS's COMMAND.COM, DOSBox's among them, say when a command
# fails; their ERRORLEVEL does not always say it.
FAILURES = re.compile(r"not found|cannot find|Illegal command|Bad command|"
                      r"not recognized|Unable to|Invalid|Access denied|"
                      r"\b0 file\(s\) copied", re.IGNORECASE)


def readme(path):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("ascii")
    return text.replace("\r\n", "\n").split("\n")


def quickstart(lines):
    """The quick start's lines, or exits when README has none."""
    for number, line in enumerate(lines):
        if MANUALTITLE.match(line):
            quick = lines[:number]
            break
    else:
        sys.exit("README.TXT has no manual after its quick start")
    while quick and quick[-1] == "":
        quick.pop()
    problems = []
    if len(quick) >= 60:
        problems.append(f"the quick start takes {len(quick)} lines, not fewer than 60")
    if not any(line.startswith("CONTACT") for line in quick):
        problems.append("the quick start has no section CONTACT")
    return quick, problems


PROMPT = re.compile(r"^( +)([A-Z]:\\[^>]*)>(\S.*)$")
MANUALTITLE = re.compile(r"^TARVIX FOR [A-Z]+: THE MANUAL$")


def commands(quick):
    """(folder, command, text) for each command: text is what an editor
    command has the user type, else None."""
    found = []
    for number, line in enumerate(quick):
        match = PROMPT.match(line)
        if not match:
            continue
        folder, command = match.group(2), match.group(3)
        text = None
        if command.split()[0].lower() in EDITORS:
            # The lines to type stand at the left edge, as they are typed.
            block = []
            for later in quick[number + 1:]:
                if later.strip() == "":
                    if block:
                        break
                    continue
                if later.startswith(" "):
                    break
                block.append(later)
            if not block:
                sys.exit(f"the quick start shows nothing to type at the left edge "
                         f"after {line.strip()}")
            text = "".join(b + "\r\n" for b in block)
        found.append((folder, command, text))
    if not found:
        sys.exit("the quick start has no commands")
    return found


# A name in capitals, as the packages name their files, with a drive and
# folders or without; or a path with slashes, as Linux names its files.
DOSNAME = re.compile(r"(?<![\w.\\/~$-])((?:[A-Za-z]:\\)?(?:[A-Z_$~][A-Z0-9_$~-]*\\)*"
                     r"[A-Z_$~][A-Z0-9_$~-]*(?:\.[A-Z0-9_$~]+)+)(?![\w\\])")
DRIVEPATH = re.compile(r"(?<![\w\\])([A-Za-z]:\\[A-Z0-9_$~\\-]*[A-Z0-9_$~-])(?![\w\\.])")
UNIXPATH = re.compile(r"(?<![\w.\\/~$-])((?:~|\.\.?)?(?:/[\w.~+-]+)+|[\w.~+-]+(?:/[\w.~+-]+)+)")


def filesunder(roots):
    """Each root's files and folders, as paths in capitals with slashes."""
    paths = set()
    for root in roots:
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                full = os.path.relpath(os.path.join(folder, name), root)
                paths.add(full.replace(os.sep, "/").upper())
    return paths


def names(path, roots, floppyroot=None, at=None):
    lines = readme(path)
    _, problems = quickstart(lines)
    text = "\n".join(lines)
    held = filesunder(roots)
    bases = {p.rsplit("/", 1)[-1] for p in held}
    floppy = filesunder([floppyroot]) if floppyroot else set()
    named = set()
    for match in DOSNAME.finditer(text):
        named.add(match.group(1))
    for match in DRIVEPATH.finditer(text):
        named.add(match.group(1))
    for match in UNIXPATH.finditer(text):
        name = match.group(1)
        if re.search(r"\.[A-Za-z0-9]+$", name.rsplit("/", 1)[-1]):
            named.add(name)
    unpacked = at.upper().rstrip("\\") + "\\" if at else None
    for name in sorted(named):
        drive = ""
        rest = name
        if unpacked and name.upper().startswith(unpacked):
            rest = name[len(unpacked):]
            if "/".join(re.split(r"\\", rest)).upper() not in held:
                problems.append(f"README.TXT names {name}, which the package lacks")
            continue
        if re.match(r"^[A-Za-z]:\\", name):
            drive, rest = name[0].upper(), name[3:]
        parts = [p for p in re.split(r"[\\/]", rest) if p not in ("", "~", ".", "..")]
        if drive == "C":
            continue  # the user's disk
        if drive == "A":
            if floppyroot is None:
                problems.append(f"README.TXT names {name}, but its package has no floppy")
            elif "/".join(parts).upper() not in floppy:
                problems.append(f"README.TXT names {name}, which the floppy lacks")
            continue
        if drive:
            problems.append(f"README.TXT names {name}, on a drive that no package is")
            continue
        if len(parts) == 1 and parts[0] in USERFILES | PACKAGES:
            continue
        # A bare name may lie in any folder of the package; a path must be
        # there as it is written.
        upper = "/".join(parts).upper()
        if upper not in (bases if len(parts) == 1 else held):
            problems.append(f"README.TXT names {name}, which the package lacks")
    if not problems:
        print(f"{path}: the {len(named)} files it names are all there")
    return problems


# What a platform's users do not have, which its manual must not speak
# of: each pattern with the reason. The Unix page holds no other platform's
# steps; each README.TXT holds nothing of Unix, and the DOS one nothing of
# links, users, Wine or Windows NT.
OTHERS = {
    "windows-dos": [
        (r"\bexit status", "says \"exit status\" for ERRORLEVEL"),
        (r"\bstandard (?:output|input|error)\b|\bstd(?:out|err|in)\b",
         "speaks of standard streams"),
        (r"\bpipes?\b", "speaks of pipes"),
        (r"\bterminal\b", "speaks of a terminal"),
        (r"\bUnix\b|\bPOSIX\b|\binodes?\b", "speaks of Unix"),
        (r"\bflock\b|\bfcntl\b|\bSIG[A-Z]+\b|\bsignals?\b", "speaks of Unix calls or signals"),
        (r"\b[A-Za-z]+\(\)|\bLockFile(?:Ex)?\b|\bGetFinalPath", "names a system call"),
        (r"\b2\^\d+", "gives a lock's offset"),
        (r"surrogate", "speaks of surrogates"),
        (r"~/|\bchmod\b|\bsudo\b|\btruncate -s\b|\bmtools\b|\bmcopy\b|\bmattrib\b",
         "gives a Unix command"),
        (r"(?<![\w.\\])\./", "gives a Unix path"),
        (r"\bjournal", "says \"journal\" for the safety file TARVIX.JNL"),
        (r"(?<![\w/-])(?<!attrib )-[nrlch]\b|--(?:dry-run|list|remove|codepage|help)\b",
         "gives an option with a dash"),
        (r"\btarvix\s+(?:-|/|\S+\.lst\b)", "gives a command in small letters"),
    ],
    "windows": [
        (r"\bhost\b", "speaks of a host"),
        (r"\bDOSBox\b|\bimgmount\b", "speaks of DOSBox"),
    ],
    "dos": [
        (r"\blinks?\b|\blinked\b", "speaks of links"),
        (r"\bowns\b|\bowner\b|\bother users?\b|\banother user\b|\bthe user running\b",
         "speaks of users"),
        (r"\bWine\b", "speaks of Wine"),
        (r"\bTARVIX\.EXE\b|\bcmd\b|\bcd /d\b|\bcopy /y\b",
         "speaks of the Windows program or its prompt"),
        (r"Windows (?:95|98|ME|NT|2000|XP|Vista|7|8|10|11)\b", "speaks of Windows 95 or later"),
    ],
    "unix": [
        (r"\bERRORLEVEL\b", "speaks of ERRORLEVEL"),
        (r"(?<![\w/.~-])/(?:N|R|L|H|HELP|C:?)(?![\w/])", "gives an option with a slash"),
        (r"\b[A-Z]:\\[^ >]*>", "shows a DOS or Windows prompt"),
        (r"\bcd /d\b|\bcopy /y\b|\bMORE\b|\bCHCP\b|\bATTRIB\b|\bCOPY\b|\bDEL\b",
         "gives a DOS or Windows command"),
        (r"Alt\+F|\bSave [Aa]s\b|\bExplorer\b|\bStart, Run\b", "gives Windows' or EDIT's steps"),
        (r"Press Enter|Press a key|MS-DOS Prompt|ADDICONS|\bBREAK\b|Ctrl-Break",
         "describes the Windows or DOS console"),
    ],
}
# What the program itself prints, which a manual quotes as it is.
PROGRAMSAYS = [
               "(a FIFO or a device was put in its"]
# Where the DOS manual speaks of the host, it speaks of DOSBox or an
# emulator, whose users have one.
HOSTED = re.compile(r"DOSBox|emulat|PCem|86Box|QEMU|VirtualBox")
WORD = re.compile(r"[a-z0-9]+(?:['.][a-z0-9]+)*")
GAP = re.compile(r"(?<![.?!:;,])  +")  # a list's head and its body, side by side
SENTENCE = re.compile(r"(?<=[.?!])[\"')]*\s+(?=[\"'(`]?[A-Z0-9])|\n")


def manualtext(path, mandoc):
    """The manual's text as its reader sees it: README.TXT as it is, the
    manual page as mandoc renders it."""
    if path.endswith(".1"):
        done = subprocess.run([mandoc, "-T", "ascii", path], stdout=subprocess.PIPE,
                              check=True)
        text = re.sub(r".\x08", "", done.stdout.decode("ascii"))
        return text.split("\n")
    return readme(path)


def quoted(lines):
    """Which lines of a README.TXT quote what is typed or printed: in the
    quick start, those indented by five or more and the lines that a
    command has typed into an editor; in the manual, those indented at
    all."""
    marks = []
    inmanual = typing = False
    for line in lines:
        here = len(line) - len(line.lstrip(" "))
        if MANUALTITLE.match(line):
            inmanual = True
        if PROMPT.match(line) and line.split(">", 1)[1].split()[0].lower() in EDITORS:
            typing = True
        elif typing and here == 0 and line.strip():
            typing = "started"
        elif typing == "started" and not line.strip():
            typing = False
        marks.append(bool(line.strip()) and (here >= (1 if inmanual else 5)
                                             or typing == "started"))
    return marks


def sentences(lines, marks=None):
    """(sentence, its words, whether it is quoted) for each sentence of
    five words or more that ends as a sentence does; no sentence runs past
    a paragraph's end, an indentation's change or a quotation's edge."""
    marks = marks or [False] * len(lines)
    found = []
    block = []
    indent = None
    inquote = False

    def close():
        for sentence in SENTENCE.split(GAP.sub("\n", " ".join(block))):
            words = tuple(WORD.findall(sentence.lower()))
            if len(words) >= 5 and re.search(r"[.?!][\"')]*$", sentence.strip()):
                found.append((sentence.strip(), words, inquote))
        block.clear()

    for line, mark in zip(lines + [""], marks + [False]):
        here = len(line) - len(line.lstrip(" "))
        if re.match(r"\d+\. ", line.lstrip(" ")):
            here += 3  # a numbered step's text, whose lines go on under it
        if line.strip() == "" or mark != inquote or (indent is not None and here != indent
                                                     and block and here > indent + 2):
            close()
            indent = None if line.strip() == "" else here
            inquote = mark
            if line.strip():
                block.append(line.strip())
            continue
        if indent is None:
            indent = here
        block.append(line.strip())
    return found


def twice(found):
    """The sentences that are said twice, or nearly so, where one of the two
    is the manual's own (two quoted messages may end alike): the same words;
    or, in sentences of 8 words or more, four in five of them alike; or a
    run of 10 words or more, three in four of the shorter sentence, that the
    other says too (a paragraph said again for another case)."""
    problems = []
    for i, (a, wa, qa) in enumerate(found):
        for b, wb, qb in found[i + 1:]:
            if qa and qb:
                continue
            if wa == wb:
                problems.append(f"says twice: {a!r}")
                continue
            short = min(len(wa), len(wb))
            if short < 8 or len(set(wa) & set(wb)) < 0.6 * short:
                continue
            matcher = difflib.SequenceMatcher(None, wa, wb, autojunk=False)
            run = matcher.find_longest_match(0, len(wa), 0, len(wb)).size
            if matcher.ratio() < NEARLY and (run < 10 or run < 0.75 * short):
                continue
            # Two messages may differ in a word or two that stand in the
            # same place (UTF-8 and UTF-16); one sentence said again for
            # another case adds words, or leaves some out.
            changes = [op for op in matcher.get_opcodes() if op[0] != "equal"]
            if all(op[0] == "replace" and op[2] - op[1] <= 2 and op[4] - op[3] <= 2
                   for op in changes):
                continue
            problems.append(f"says nearly twice: {a!r} and {b!r}")
    return problems


NEARLY = 0.8


def manual(platform, path, mandoc=None, version=None):
    """The manual of platform (unix, windows or dos) at path: nothing of the
    other platforms', no sentence said twice, the banner's version the
    project's."""
    lines = manualtext(path, mandoc)
    text = "\n".join(lines)
    problems = []
    rules = OTHERS[platform] + (OTHERS["windows-dos"] if platform != "unix" else [])
    own = text
    for said in PROGRAMSAYS:
        own = own.replace(said, re.sub(r"\S", "_", said))
    for pattern, why in rules:
        for match in re.finditer(pattern, own):
            number = text.count("\n", 0, match.start()) + 1
            problems.append(f"line {number} {why}: {lines[number - 1].strip()!r}")
    marks = quoted(lines) if platform != "unix" else None
    if platform == "dos":
        # The manual's own words: the program's messages say "host" today.
        own = "\n".join("" if mark else line for line, mark in zip(lines, marks))
        for paragraph in re.split(r"\n\s*\n", own):
            if re.search(r"\bhost\b", paragraph) and not HOSTED.search(paragraph):
                problems.append("speaks of a host where no DOSBox or emulator is: "
                                f"{' '.join(paragraph.split())[:160]!r}")
    problems += twice(sentences(lines, marks))
    if version:
        for match in re.finditer(r"Tarvix v(\d+\.\d+)", text):
            if match.group(1) != version:
                problems.append(f"names Tarvix {match.group(1)}, not {version}")
    if not problems:
        print(f"{path}: the {platform} manual, {len(lines)} lines, all its own")
    return problems


def manuals(source, cmake, mandoc, work, version):
    """The three manuals as their users read them, from the sources: the
    manual page, and each README.TXT as cmake/manualtext.cmake makes it."""
    if not shutil.which(mandoc):
        print(f"skipped: {mandoc} is not there to render the manual page with")
        return None
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    problems = manual("unix", os.path.join(source, "doc", "tarvix.1"), mandoc, version)
    for platform, parts in (("windows", "windows,dosprogram"), ("dos", "dos")):
        out = os.path.join(work, platform.upper() + ".TXT")
        made = subprocess.run([cmake, f"-DIN={source}/doc/manual-{platform}.txt",
                               f"-DQUICKSTART={source}/doc/quickstart-{platform}.txt",
                               f"-DLICENSE={source}/LICENSE", f"-DPARTS={parts}",
                               "-DMEMORY=64", f"-DOUT={out}",
                               "-P", f"{source}/cmake/manualtext.cmake"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if made.returncode != 0:
            problems.append(f"no README.TXT for {platform}: "
                            f"{made.stdout.decode(errors='replace').strip()}")
            continue
        problems += manual(platform, out, version=version)
    return problems


def folderof(root, folder):
    """The host folder under root that the DOS path folder (C:\\X\\Y) is,
    matched without regard to case, or None."""
    here = root
    for part in [p for p in folder[3:].split("\\") if p]:
        match = [n for n in os.listdir(here) if n.upper() == part.upper()]
        if not match:
            return None
        here = os.path.join(here, match[0])
    return here


CD = re.compile(r"^cd\s+(?:/d\s+)?(\S+)$", re.IGNORECASE)
TARVIX = re.compile(r"^tarvix(?:\.exe|\.com)?((?:\s+\S+)*)$", re.IGNORECASE)
RECORD = 285  # the bytes of one icon's record in the table


def tablein(host):
    """The bytes of AMIICONS.TBL in the host folder, or None."""
    for name in os.listdir(host):
        if name.upper() == "AMIICONS.TBL":
            with open(os.path.join(host, name), "rb") as f:
                return f.read()
    return None


# A BMP of one white pixel: the file header, a BITMAPINFOHEADER, the pixel.
BMP = (b"BM" + (58).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
       + (40).to_bytes(4, "little") + (1).to_bytes(4, "little") + (1).to_bytes(4, "little")
       + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24) + b"\xff\xff\xff\0")


def userfiles(text, drivec):
    """Makes the user's own files that the list text names on drive C:, a
    bitmap and a macro per icon, which the guide takes the user to have (a
    run warns of a file that is not there)."""
    lines = text.splitlines()
    for icon in range(int(lines[0])):
        for line, content in ((lines[1 + 3 * icon], BMP),
                              (lines[2 + 3 * icon].split("!")[0], b"")):
            if not re.match(r"^[cC]:\\", line):
                continue
            # Into the folders that are there, in whatever case they are.
            here = drivec
            *folders, name = line[3:].split("\\")
            for part in folders:
                here = folderof(here, "C:\\" + part) or os.path.join(here, part.upper())
                os.makedirs(here, exist_ok=True)
            with open(os.path.join(here, name.upper()), "wb") as f:
                f.write(content)


def follow(steps, drivec, run):
    """Types each command; run(command, folder, hostfolder) gives its
    status and output. A cd must lead where the next prompt is; a dry run
    (/N) and a listing (/L) must leave the table as it was, a run must add
    the icons that the list just typed holds, and /R must take back the
    last run's; no run may warn of the list that the guide has typed."""
    problems = []
    icons = None  # the icons of the list typed last
    added = []  # the table before each run that added icons
    for number, (folder, command, text) in enumerate(steps):
        host = folderof(drivec, folder)
        shown = f"{folder}>{command}"
        if host is None:
            problems.append(f"{shown}: there is no {folder}")
            break
        if text is not None:
            name = command.split()[1]
            with open(os.path.join(host, name), "w", newline="") as f:
                f.write(text)
            icons = int(text.split()[0])
            print(f"{shown}: typed and saved {len(text.splitlines())} lines")
            userfiles(text, drivec)
            continue
        before = tablein(host)
        status, out = run(command, folder, host)
        print(f"{shown}: status {status}")
        for line in out.splitlines():
            print(f"    {line}")
        if status != 0 or FAILURES.search(out):
            problems.append(f"{shown} failed: status {status}, {out.strip()!r}")
            break
        cd = CD.match(command)
        if cd and number + 1 < len(steps):
            target = cd.group(1)
            target = target if re.match(r"^[A-Za-z]:", target) else folder[:2] + target
            if steps[number + 1][0].upper().rstrip("\\") != target.upper().rstrip("\\"):
                problems.append(f"{shown} leads to {target}, but the next prompt "
                                f"is {steps[number + 1][0]}")
                break
        tarvix = TARVIX.match(command)
        if not tarvix:
            continue
        if "Warning:" in out:
            problems.append(f"{shown} warns of the guide's own list")
        options = {a.upper() for a in tarvix.group(1).split() if a.startswith("/")}
        after = tablein(host)
        if before is None or after is None:
            problems.append(f"{shown}: no AMIICONS.TBL in {folder}")
        elif options & {"/N", "/L"}:
            if after != before:
                problems.append(f"{shown} changed the table")
        elif "/R" in options:
            if not added or after != added.pop():
                problems.append(f"{shown} did not leave the table as it was before "
                                "the run it takes back")
        else:
            if icons is None or len(after) != len(before) + icons * RECORD:
                problems.append(f"{shown} took the table from {len(before)} to "
                                f"{len(after)} bytes, not {icons} icons more")
            added.append(before)
        if problems:
            break
    return problems


def addicons(run, folder, host, program, example, table, find, dosbox=False):
    """Runs EXAMPLE\\ADDICONS.BAT as README.TXT has it run: copied into the
    Ami Pro folder (folder, host on this side) beside program, on the
    made-up table; run(command, folder, host) gives a command's status and
    output. find says whether the prompt has FIND (CMD.EXE's), with which
    the batch file tells a run that said nothing of its icons. After a
    redirected command, DOSBox writes to the screen again, not to the file
    that the whole run's output goes to: with dosbox, what the batch file
    shows is appended to SAID.TXT instead, line by line."""
    for name in os.listdir(host):
        if os.path.isdir(os.path.join(host, name)):
            shutil.rmtree(os.path.join(host, name))
        else:
            os.remove(os.path.join(host, name))
    shutil.copyfile(table, os.path.join(host, "AMIICONS.TBL"))
    shutil.copyfile(program, os.path.join(host, os.path.basename(program).upper()))
    shutil.copyfile(os.path.join(example, "ICONS.LST"), os.path.join(host, "ICONS.LST"))
    with open(os.path.join(example, "ADDICONS.BAT"), "rb") as f:
        batch = f.read()
    if dosbox:
        batch = re.sub(rb"(?m)^((?:ECHO|TYPE) .*?)\r$", rb"\1 >> SAID.TXT\r", batch)
    with open(os.path.join(host, "ADDICONS.BAT"), "wb") as f:
        f.write(batch)
    with open(os.path.join(host, "NONE.LST"), "wb") as f:
        f.write(b"0\r\n")
    with open(table, "rb") as f:
        old = f.read()
    with open(os.path.join(example, "ICONS.LST"), "rb") as f:
        added = len(old) + int(f.read().split()[0]) * RECORD
    # (arguments, what the batch file must say, the table's length after,
    # whether AMIICONS.BAK is the table as it was first)
    cases = [("", "Type ADDICONS and the list's name", len(old), False),
             ("ICONS.LST", "The icons are in AMIICONS.TBL; TARVIX /R ICONS.LST", added, True),
             ("NOSUCH.LST", "Tarvix did not add the icons", added, True)]
    if find:
        cases.append(("NONE.LST", "Tarvix did not say that it added icons", added, True))
    problems = []
    for args, said, length, kept in cases:
        command = ("ADDICONS " + args).strip()
        status, out = run(command, folder, host)
        if dosbox:
            said_at = os.path.join(host, "SAID.TXT")
            if os.path.exists(said_at):
                with open(said_at, "rb") as f:
                    out += f.read().decode("latin-1").replace("\r\n", "\n")
                os.remove(said_at)
        print(f"{folder}>{command}: status {status}")
        for line in out.splitlines():
            print(f"    {line}")
        after = tablein(host)
        names = {n.upper() for n in os.listdir(host)}
        backup = None
        if "AMIICONS.BAK" in names:
            with open(os.path.join(host, "AMIICONS.BAK"), "rb") as f:
                backup = f.read()
        if said not in out:
            problems.append(f"ADDICONS {args} did not say {said!r}: {out.strip()!r}")
        if after is None or len(after) != length:
            problems.append(f"ADDICONS {args} left the table at "
                            f"{None if after is None else len(after)} bytes, not {length}")
        if kept != (backup == old):
            problems.append(f"ADDICONS {args}: AMIICONS.BAK is "
                            f"{'not ' if kept else ''}the table as it was first")
        if "TARVIX.OUT" in names or "TARVIX.JNL" in names:
            problems.append(f"ADDICONS {args} left {sorted(names & {'TARVIX.OUT', 'TARVIX.JNL'})}")
    return problems


def zipped(archive, into):
    """Unpacks the ZIP archive into the folder into."""
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    with zipfile.ZipFile(archive) as z:
        z.extractall(into)


def wine(cpack, config, work, prefix, runner, table):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    done = subprocess.run([cpack, "-G", "ZIP", "--config", config, "-B", work],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    archives = [n for n in os.listdir(work) if n.endswith(".zip")]
    if done.returncode != 0 or len(archives) != 1:
        return [f"cpack made no ZIP: {done.stdout.decode(errors='replace')}"]
    package = os.path.join(work, "unpacked")
    zipped(os.path.join(work, archives[0]), package)
    quick, problems = quickstart(readme(os.path.join(package, "README.TXT")))
    steps = commands(quick)
    drivec = os.path.join(prefix, "drive_c")
    made = [os.path.join(drivec, "TARVIX"), os.path.join(drivec, "AMIPRO")]
    for folder in made:
        shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(package, made[0])
    os.makedirs(made[1])
    shutil.copyfile(table, os.path.join(made[1], "AMIICONS.TBL"))

    def run(command, folder, host):
        done = subprocess.run([runner, "cmd", "/c", command], cwd=host,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        return done.returncode, done.stdout.decode("latin-1").replace("\r\n", "\n")

    try:
        problems += follow(steps, drivec, run)
        if not problems:
            problems += addicons(run, "C:\\AMIPRO", made[1],
                                 os.path.join(package, "TARVIX.EXE"),
                                 os.path.join(package, "EXAMPLE"), table, find=True)
    finally:
        for folder in made:
            shutil.rmtree(folder, ignore_errors=True)
    return problems


def dos(archive, image, work, wrapper, table):
    shutil.rmtree(work, ignore_errors=True)
    package = os.path.join(work, "unpacked")
    zipped(archive, package)
    quick, problems = quickstart(readme(os.path.join(package, "DOC", "TARVIX",
                                                     "README.TXT")))
    steps = commands(quick)
    drivec = os.path.join(work, "C")
    os.makedirs(drivec)
    floppy = os.path.join(work, "FLOPPY.IMG")
    shutil.copyfile(image, floppy)
    # The prompt of the first command is where DOS stands at the start;
    # Ami Pro's directory is the first other folder that the guide names.
    amipro = next((f for f, _, _ in steps if f.upper() != "C:\\"), "C:\\AMIPRO")
    os.makedirs(os.path.join(drivec, amipro[3:]))
    shutil.copyfile(table, os.path.join(drivec, amipro[3:], "AMIICONS.TBL"))

    def run(command, folder, host):
        env = dict(os.environ, DOSBOX_RUN_COMMAND=command,
                   DOSBOX_RUN_SETUP="CD " + (folder[2:] or "\\"),
                   DOSBOX_RUN_FLOPPY=floppy)
        done = subprocess.run([wrapper], cwd=drivec, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        return done.returncode, done.stdout.decode("latin-1").replace("\r\n", "\n")

    problems += follow(steps, drivec, run)
    if not problems:
        # A batch file that another runs comes back only through COMMAND /C.
        def batch(command, folder, host):
            return run("COMMAND /C " + command, folder, host)
        problems += addicons(batch, amipro, os.path.join(drivec, amipro[3:]),
                             os.path.join(package, "BIN", "TARVIX.COM"),
                             os.path.join(package, "EXAMPLE"), table, find=False,
                             dosbox=True)
    return problems


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "names":
        floppy = at = None
        path, rest = args[0], args[1:]
        while rest and rest[0] in ("--floppy", "--at"):
            if rest[0] == "--floppy":
                floppy = rest[1]
            else:
                at = rest[1]
            rest = rest[2:]
        problems = names(path, rest, floppy, at)
    elif mode == "manuals":
        problems = manuals(*args)
        if problems is None:
            return 77
    elif mode == "manual":
        platform, path, rest = args[0], args[1], args[2:]
        options = dict(zip(rest[::2], rest[1::2]))
        problems = manual(platform, path, options.get("--mandoc"), options.get("--version"))
    elif mode in ("wine", "dos"):
        tool = args[4] if mode == "wine" else args[3]
        if not (os.access(tool, os.X_OK) or shutil.which(tool)):
            print(f"skipped: {tool} is not there to run the quick start with")
            return 77
        problems = wine(*args) if mode == "wine" else dos(*args)
    else:
        sys.exit(f"quickstart.py: no mode {mode}")
    for problem in problems:
        print(f"  {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
