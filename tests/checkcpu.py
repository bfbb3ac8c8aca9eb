#!/usr/bin/env python3
"""Fails when a program holds an instruction that the oldest processor it
is built for lacks, and names the function and the address of each.

Usage:
  checkcpu.py exe OBJDUMP TARVIX.EXE [MAP]
      TARVIX.EXE must keep to the 486, as Windows 95 does: no CMOV, no
      FCOMI, no CPUID or RDTSC, no MMX or SSE, in its own code, the C
      runtime's or the start-up's. OBJDUMP is i686-w64-mingw32-objdump; the
      program's symbols name the functions, and the lists of constructors
      that the linker puts among the code are passed over. MAP, the GNU
      linker's map of the program, names the object or library member that
      each function came from.
  checkcpu.py com OBJDUMP TARVIX.COM TARVIX.map [--allow OBJECT:MNEMONIC]...
      TARVIX.COM must keep to the 386: no BSWAP, CMPXCHG, XADD, CPUID, CMOV
      and the like. Its map (ld.lld's) gives the bounds of the code, so that
      the data behind it is never read as code, and the names of the
      functions. The start-up's processor check must come first: every
      path from the entry point to the label __dos_cpuok, where the
      processor is known to be a 386, and to the refusal that an older one
      gets, holds 8086 instructions only (and SMSW, which the check runs
      once the processor is known to be an 80286 or later). --allow lets
      the named object file hold that instruction for now, and fails when
      it no longer does, so that the allowance goes with its cause.
  checkcpu.py selftest OBJDUMP
      Decodes a table of instructions of every processor generation, and a
      small .COM with its map, and fails unless each is judged right.

The instructions are judged by their encoding, not by objdump's names.
"""

import os
import re
import subprocess
import sys
import tempfile

CPUS = ["8086", "80186", "80286", "386", "486", "Pentium", "Pentium Pro",
        "a processor after the Pentium Pro"]
I186, I286, I386, I486, I586, I686, LATER = range(1, 8)

PREFIXES = {0x26, 0x2e, 0x36, 0x3e, 0x64, 0x65, 0x66, 0x67, 0xf0, 0xf2, 0xf3}

# Two-byte opcodes (0F xx) of the 80286 and 386, by their second byte.
TWOBYTE286 = {0x00, 0x02, 0x03, 0x06}
TWOBYTE386 = ({0x20, 0x21, 0x22, 0x23, 0x24, 0x26} | set(range(0x80, 0xa0)) |
              {0xa0, 0xa1, 0xa3, 0xa4, 0xa5, 0xa8, 0xa9, 0xab, 0xac, 0xad,
               0xaf, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xba, 0xbb, 0xbc,
               0xbe, 0xbf})
TWOBYTE486 = {0x08, 0x09, 0xb0, 0xb1, 0xc0, 0xc1} | set(range(0xc8, 0xd0))
TWOBYTE586 = {0x30, 0x31, 0x32, 0xa2, 0xaa}
TWOBYTE686 = set(range(0x40, 0x50)) | {0x33, 0x34, 0x35} | set(range(0x19, 0x20))

VECTOR_REGISTER = re.compile(r"%(?:[xyz]?mm\d|k[0-7])")


def modrm_of(code, at):
    """The ModRM byte's mod and reg fields at code[at], or (None, None)."""
    if at >= len(code):
        return None, None
    return code[at] >> 6, (code[at] >> 3) & 7


def twobyte(code, at, prefixes):
    """The generation of the 0F-escaped opcode whose second byte is at
    code[at]."""
    if at >= len(code):
        return LATER
    op = code[at]
    mod, reg = modrm_of(code, at + 1)
    if op in TWOBYTE286:
        return I286
    if op == 0x01:
        if mod == 3 and reg not in (4, 6):
            return LATER  # MONITOR, XGETBV, RDTSCP and the like
        return I486 if reg == 7 else I286  # INVLPG; SGDT to LMSW
    if op == 0x0b:
        return I386  # UD2 raises the invalid-opcode fault, as it means to
    if op == 0xbd:
        return LATER if 0xf3 in prefixes else I386  # LZCNT, or BSR
    if op in TWOBYTE386:
        return I386  # 0F BC with F3 (TZCNT) runs as BSF on older ones
    if op in TWOBYTE486:
        return I486
    if op in TWOBYTE586:
        return I586
    if op == 0xc7 and reg == 1 and mod != 3:
        return I586  # CMPXCHG8B
    if op in TWOBYTE686:
        return I686
    if op == 0xae and mod != 3 and reg in (0, 1):
        return I686  # FXSAVE, FXRSTOR
    return LATER


def generation(code, operands, bits16):
    """The oldest processor generation that has the instruction encoded in
    code (bytes) with objdump's operands; bits16 for real-mode code."""
    at = 0
    prefixes = set()
    while at < len(code) and code[at] in PREFIXES:
        prefixes.add(code[at])
        at += 1
    need = 0
    if prefixes & {0x64, 0x65} or (bits16 and prefixes & {0x66, 0x67}):
        need = I386  # FS, GS; 32-bit operands or addresses in 16-bit code
    if VECTOR_REGISTER.search(operands):
        need = LATER  # MMX, SSE, AVX, whatever the opcode
    if at == len(code):
        return need
    op = code[at]
    mod, reg = modrm_of(code, at + 1)
    if op == 0x0f:
        found = twobyte(code, at + 1, prefixes)
    elif 0x60 <= op <= 0x62 or 0x68 <= op <= 0x6f or op in (0xc0, 0xc1, 0xc8, 0xc9):
        found = I186  # PUSHA, BOUND, PUSH imm, IMUL imm, INS, shifts by imm, ENTER
    elif op == 0x63:
        found = I286  # ARPL
    elif op in (0xda, 0xdb) and mod == 3 and reg < 4:
        found = I686  # FCMOVcc
    elif op in (0xdb, 0xdf) and mod == 3 and reg in (5, 6):
        found = I686  # FUCOMI, FCOMI, FUCOMIP, FCOMIP
    elif op in (0xdb, 0xdd, 0xdf) and mod is not None and mod != 3 and reg == 1:
        found = LATER  # FISTTP
    else:
        found = 0
    return max(need, found)


def is8086(code):
    """True when code (bytes) is an instruction of the 8086 itself."""
    at = 0
    while at < len(code) and code[at] in PREFIXES:
        if code[at] in (0x64, 0x65, 0x66, 0x67):
            return False
        at += 1
    return at < len(code) and code[at] != 0x0f and generation(code[at:], "", True) == 0


def issmsw(code):
    return len(code) >= 3 and code[0] == 0x0f and code[1] == 0x01 and (code[2] >> 3) & 7 == 4


LINE = re.compile(r"^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*(?:\t(.*))?$")
LABEL = re.compile(r"^([0-9a-f]+) <(.*)>:$")


def objdump(command):
    """Runs objdump; returns its lines, or ends the check."""
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              universal_newlines=True)
    except OSError as error:
        sys.exit("cannot run %s: %s" % (command[0], error))
    if done.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(command), done.stderr))
    return done.stdout.splitlines()


def instructions(lines):
    """(address, bytes, text, label) for each instruction that objdump
    lists, label being the last symbol before it or None."""
    label = None
    for line in lines:
        found = LABEL.match(line)
        if found:
            label = found.group(2)
            continue
        found = LINE.match(line)
        if not found:
            continue
        code = bytes.fromhex(found.group(2).replace(" ", ""))
        text = " ".join((found.group(3) or "").split())
        yield int(found.group(1), 16), code, text, label


PREFIX_WORDS = {"lock", "rep", "repz", "repe", "repnz", "repne", "data16", "data32",
                "addr16", "addr32", "cs", "ds", "es", "ss", "fs", "gs"}


def mnemonic_of(text):
    """The mnemonic in objdump's text, past its prefixes."""
    words = [w for w in text.split() if w not in PREFIX_WORDS]
    return words[0] if words else "?"


def operands_of(text):
    """What follows the mnemonic in objdump's text."""
    return text.split(None, 1)[1] if " " in text else ""


def describe(where, address, text, level):
    return "  %s at %x: %s (%s)" % (where, address, text, CPUS[level])


# A data block among the code: the linker's lists of constructors and
# destructors.
DATA_LABEL = re.compile(r"^_*(?:CTOR|DTOR)_LIST__$|^\.ctors|^\.dtors")


def readldmap(path):
    """The code sections that a GNU linker map lays out, as a sorted list of
    (start, end, file), file being the object or the library's member."""
    sections = []
    laidout = False
    pending = None
    with open(path) as lines:
        for line in lines:
            if line.startswith("Linker script and memory map"):
                laidout = True
                continue
            if not laidout:
                continue
            found = re.match(r"^ (\.text\S*)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*))?$", line)
            if found and found.group(2) is None:
                pending = True  # a long name: the rest follows on the next line
                continue
            if pending:
                found = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
                pending = None
                if found:
                    start, size, name = found.groups()
                else:
                    continue
            elif found:
                start, size, name = found.group(2), found.group(3), found.group(4)
            else:
                continue
            start, size = int(start, 16), int(size, 16)
            if start and size:
                name = os.path.basename(re.sub(r"\(.*$", "", name)) + (
                    "(%s)" % re.sub(r"^.*\(|\)$", "", name) if "(" in name else "")
                sections.append((start, start + size, name))
    sections.sort()
    return sections


def sourceof(sections, address):
    for start, end, name in sections:
        if start <= address < end:
            return name
    return "?"


def checkexe(tool, program, mappath):
    """Checks a Windows program for the 486. Returns the problems found."""
    sources = readldmap(mappath) if mappath else None
    problems = []
    count = 0
    functions = set()
    for address, code, text, label in instructions(
            objdump([tool, "-d", "-C", "--insn-width=16", program])):
        if label is not None and DATA_LABEL.search(label):
            continue
        count += 1
        functions.add(label)
        level = generation(code, operands_of(text), False)
        if level > I486:
            where = label or "?"
            if sources is not None:
                where += " [%s]" % sourceof(sources, address)
            problems.append(describe(where, address, text, level))
    if count == 0 or "main" not in functions and "_main" not in functions:
        sys.exit("%s: objdump listed no code with main in it" % program)
    name = os.path.basename(program)
    if problems:
        print("%s: instructions that a 486 lacks:" % name)
    else:
        print("%s: %d instructions in %d functions, none beyond the 486"
              % (name, count, len(functions)))
    return problems


MAPLINE = re.compile(r"^\s*([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\d+ (\s*)(\S.*)$")


def readmap(path):
    """The .text output section of an ld.lld map as (start, end, sections),
    each section being (start, end, object, symbols) with symbols a list of
    (address, name)."""
    text = None
    sections = []
    output = None
    with open(path) as lines:
        for line in lines:
            found = MAPLINE.match(line)
            if not found:
                continue
            address, size = int(found.group(1), 16), int(found.group(2), 16)
            depth, name = len(found.group(3)), found.group(4)
            if depth == 0:
                output = name
                if name == ".text":
                    text = (address, address + size)
            elif output != ".text":
                continue
            elif depth <= 8:
                sections.append((address, address + size, name, []))
            elif sections:
                sections[-1][3].append((address, name))
    if text is None or not sections:
        sys.exit("%s: no .text section with its input sections" % path)
    return text[0], text[1], sections


def ranges(sections):
    """(start, end, name, object) for each stretch of code that starts at a
    section or a symbol, so that each is decoded from its own start."""
    for start, end, where, symbols in sections:
        if start == end:
            continue
        objectname = re.sub(r":\(.*\)$", "", where)
        objectname = re.sub(r"^.*\(|\)$", "", objectname)
        objectname = os.path.basename(objectname)
        starts = [(start, where)] + [s for s in symbols if start <= s[0] < end]
        starts.sort(key=lambda s: s[0])
        for i, (at, name) in enumerate(starts):
            stop = starts[i + 1][0] if i + 1 < len(starts) else end
            if at < stop:
                yield at, stop, name, objectname


def comdump(tool, program, start, stop):
    return objdump([tool, "-D", "-b", "binary", "-m", "i386", "-M", "addr16,data16",
                    "--insn-width=16", "--adjust-vma=0x100",
                    "--start-address=%#x" % start, "--stop-address=%#x" % stop, program])


def walkstart(tool, program, sections, entry, ready):
    """Follows every path from entry until it reaches ready, returns or
    ends the program; returns the problems: anything other than an 8086
    instruction on the way (SMSW aside)."""
    decoded = {}
    bounds = [(s[0], s[1]) for s in sections if s[0] < s[1]]

    def at(address):
        if address not in decoded:
            end = next((b[1] for b in bounds if b[0] <= address < b[1]), None)
            if end is None:
                return None
            for found in instructions(comdump(tool, program, address, end)):
                decoded.setdefault(found[0], found)
        return decoded.get(address)

    problems = []
    seen = set()
    reached = False
    pending = [(entry, None)]
    while pending:
        address, previous = pending.pop()
        if address == ready:
            reached = True
            continue
        if (address, previous) in seen:
            continue
        seen.add((address, previous))
        found = at(address)
        if found is None:
            problems.append("  %x: no instruction starts there" % address)
            continue
        _, code, text, _ = found
        if not is8086(code) and not issmsw(code):
            problems.append("  before __dos_cpuok, at %x: %s (%s)" % (
                address, text, CPUS[max(generation(code, operands_of(text), True), I186)]))
            continue
        following = address + len(code)
        op = code[0]
        target = re.match(r"^0x([0-9a-f]+)$", operands_of(text))
        target = int(target.group(1), 16) if target else None
        if op in (0xc2, 0xc3, 0xca, 0xcb, 0xcf) or code[:2] == b"\xcd\x20":
            continue  # returns, or ends the program
        if code[:2] == b"\xcd\x21" and previous is not None and (
                previous[:1] == b"\xb8" and previous[2:3] == b"\x4c" or
                previous[:2] == b"\xb4\x4c"):
            continue  # DOS's exit call
        if op in (0xeb, 0xe9) or 0x70 <= op <= 0x7f or 0xe0 <= op <= 0xe3 or op == 0xe8:
            if target is None:
                problems.append("  %x: cannot follow %s" % (address, text))
                continue
            pending.append((target, None))
            if op in (0xeb, 0xe9):
                continue
        elif op in (0xea, 0xff, 0x9a):
            problems.append("  %x: cannot follow %s" % (address, text))
            continue
        pending.append((following, code))
    if not reached and not problems:
        problems.append("  no path from the entry point reaches __dos_cpuok")
    return problems


def checkcom(tool, program, mappath, allowances):
    """Checks a DOS program for the 386. Returns the problems found."""
    start, end, sections = readmap(mappath)
    symbols = {name: address for s in sections for address, name in s[3]}
    problems = []
    if symbols.get("_start") != 0x100 or "__dos_cpuok" not in symbols:
        sys.exit("%s: _start must be at 100, and __dos_cpuok in the start-up" % mappath)
    name = os.path.basename(program)
    early = walkstart(tool, program, sections, 0x100, symbols["__dos_cpuok"])
    if early:
        problems.append("%s: the processor check does not come first:" % name)
        problems.extend(early)

    used = set()
    allowed = 0
    late = []
    count = 0
    for at, stop, where, objectname in ranges(sections):
        for address, code, text, _ in instructions(comdump(tool, program, at, stop)):
            count += 1
            level = generation(code, operands_of(text), True)
            if level <= I386:
                continue
            mnemonic = mnemonic_of(text)
            allowance = "%s:%s" % (objectname, mnemonic)
            if allowance in allowances:
                used.add(allowance)
                allowed += 1
                print("allowed for now:" + describe(where, address, text, level)[1:])
                continue
            late.append(describe(where, address, text, level))
    if count == 0:
        sys.exit("%s: no code decoded between %x and %x" % (program, start, end))
    if late:
        problems.append("%s: instructions that a 386 lacks:" % name)
        problems.extend(late)
    for allowance in sorted(set(allowances) - used):
        problems.append("%s: --allow %s matches nothing: remove it" % (name, allowance))
    if not problems:
        print("%s: %d instructions from %x to %x, none beyond the 386%s; the "
              "processor check comes first" % (
                  name, count, start, end,
                  " but the %d allowed for now" % allowed if allowed else ""))
    return problems


# (bytes, 16-bit code, the generation that has it) for the self-test.
CASES = [
    ("8b 44 24 04", False, 0),          # mov 0x4(%esp),%eax
    ("0f b6 c0", False, I386),          # movzbl %al,%eax
    ("0f ca", False, I486),             # bswap %edx
    ("0f b1 0a", False, I486),          # cmpxchg %ecx,(%edx)
    ("0f c1 0a", False, I486),          # xadd %ecx,(%edx)
    ("0f 01 38", False, I486),          # invlpg (%eax)
    ("0f 09", False, I486),             # wbinvd
    ("0f a2", False, I586),             # cpuid
    ("0f 31", False, I586),             # rdtsc
    ("0f c7 0e", False, I586),          # cmpxchg8b (%esi)
    ("0f 44 c1", False, I686),          # cmove %ecx,%eax
    ("da c1", False, I686),             # fcmovb %st(1),%st
    ("db f1", False, I686),             # fcomi %st(1),%st
    ("df e9", False, I686),             # fucomip %st(1),%st
    ("0f 34", False, I686),             # sysenter
    ("0f 1f 40 00", False, I686),       # nopl 0x0(%eax)
    ("0f 0b", False, I386),             # ud2
    ("0f 6f c1", False, LATER),         # movq %mm1,%mm0
    ("66 0f ef c0", False, LATER),      # pxor %xmm0,%xmm0
    ("f3 0f b8 c1", False, LATER),      # popcnt %ecx,%eax
    ("f3 0f bd c1", False, LATER),      # lzcnt %ecx,%eax
    ("f3 0f bc c1", False, I386),       # tzcnt, BSF on older processors
    ("0f ae f8", False, LATER),         # sfence
    ("dd 08", False, LATER),            # fisttpll (%eax)
    ("d9 ee", False, 0),                # fldz
    ("89 d8", True, 0),                 # mov %bx,%ax
    ("66 89 d8", True, I386),           # mov %ebx,%eax
    ("67 8b 07", True, I386),           # mov (%edi),%ax
    ("6a 01", True, I186),              # push $0x1
    ("c1 e0 04", True, I186),           # shl $0x4,%ax
    ("0f 01 e0", True, I286),           # smsw %ax
    ("66 0f ca", True, I486),           # bswap %edx
    ("66 0f 44 c1", True, I686),        # cmove %ecx,%eax
]


def selftest(tool):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for hexcode, bits16, expected in CASES:
            path = os.path.join(scratch, "case")
            with open(path, "wb") as out:
                out.write(bytes.fromhex(hexcode))
            command = [tool, "-D", "-b", "binary", "-m", "i386", "--insn-width=16", path]
            if bits16:
                command[6:6] = ["-M", "addr16,data16"]
            listed = list(instructions(objdump(command)))
            if len(listed) != 1:
                failures.append("%s: decoded as %d instructions" % (hexcode, len(listed)))
                continue
            _, code, text, _ = listed[0]
            level = generation(code, operands_of(text), bits16)
            if level != expected:
                failures.append("%s (%s): judged %s, not %s" % (
                    hexcode, text, CPUS[level], CPUS[expected]))

        # A .COM: a start-up whose check jumps past a message, a function
        # with BSWAP, one with CMOV, and data behind the code that would
        # decode as CPUID and CMOV.
        start = bytes.fromhex(
            "9c 58"        # 100: pushf; pop %ax
            "a9 00 70"     # 102: test $0x7000,%ax
            "75 0c"        # 105: jnz 113 (__dos_cpuok)
            "ba 00 00"     # 107: mov $0,%dx
            "b4 09 cd 21"  # 10a: mov $9,%ah; int $0x21
            "b8 01 4c cd 21"  # 10e: exit 1
            "66 31 ed"     # 113: xor %ebp,%ebp (at __dos_cpuok)
            "c3")          # 116: ret
        swap = bytes.fromhex("66 0f c8 c3")         # 117: bswap %eax; ret
        move = bytes.fromhex("66 0f 44 c1 c3")      # 11b: cmove %ecx,%eax; ret
        data = bytes.fromhex("0f a2 0f 44 c1")
        com = os.path.join(scratch, "TEST.COM")
        with open(com, "wb") as out:
            out.write(start + swap + move + data)
        lines = [
            "     VMA      LMA     Size Align Out     In      Symbol",
            "     100      100       20     1 .text",
            "     100      100       17     1         crt0.S.obj:(.startup)",
            "     100      100        0     1                 _start",
            "     113      113        0     1                 __dos_cpuok",
            "     117      117        4     1         lib.a(swap.cpp.obj):(.text.swap)",
            "     117      117        4     1                 swap()",
            "     11b      11b        5     1         lib.a(move.cpp.obj):(.text.move)",
            "     11b      11b        5     1                 move()",
            "     120      120        5     4 .rodata",
        ]
        mappath = os.path.join(scratch, "TEST.map")

        def run(startup, allowances):
            with open(com, "r+b") as out:
                out.write(startup)
            with open(mappath, "w") as out:
                out.write("\n".join(lines) + "\n")
            return "\n".join(checkcom(tool, com, mappath, allowances))

        startup = start
        found = run(startup, [])
        for needed in ("swap() at 117: bswap", "move() at 11b: cmove"):
            if needed not in found:
                failures.append("the .COM's check missed %r in:\n%s" % (needed, found))
        if "cpuid" in found or "at 120" in found or "comes first" in found:
            failures.append("the .COM's check judged data or the start-up:\n" + found)
        found = run(startup, ["swap.cpp.obj:bswap", "gone.cpp.obj:bswap"])
        if "swap() at" in found or "gone.cpp.obj:bswap matches nothing" not in found:
            failures.append("the .COM's allowances went wrong:\n" + found)
        # A 32-bit instruction ahead of the check.
        early = bytearray(startup)
        early[0:2] = bytes.fromhex("66 9c")  # pushfd
        found = run(bytes(early), [])
        if "before __dos_cpuok, at 100:" not in found:
            failures.append("the .COM's check missed the early pushfd:\n" + found)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("%d instructions and a .COM judged right" % len(CASES))
    return failures


def main(args):
    if len(args) >= 2 and args[0] == "selftest":
        return 1 if selftest(args[1]) else 0
    if len(args) in (3, 4) and args[0] == "exe":
        problems = checkexe(args[1], args[2], args[3] if len(args) == 4 else None)
    elif len(args) >= 4 and args[0] == "com":
        allowances = []
        rest = args[4:]
        while rest:
            if rest[0] != "--allow" or len(rest) < 2:
                sys.exit(__doc__)
            allowances.append(rest[1])
            rest = rest[2:]
        problems = checkcom(args[1], args[2], args[3], allowances)
    else:
        sys.exit(__doc__)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
