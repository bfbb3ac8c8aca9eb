#!/usr/bin/env python3
"""Writes the reader's differential fuzz targets' own seeds, fuzz/seeds-reader.

The targets read a list in blocks of 509 bytes (TARVIX_READERBLOCK in
fuzz/CMakeLists.txt), keeping a window for the longest line in one piece.
These seeds hold the lines that need the most of that window, in each
encoding a list may take (ASCII, UTF-8 with and without its mark, UTF-16
either way round behind its mark, and DOS and Windows code-page bytes),
with their longest line starting at many places before a block's end, so
that a window too small for a line, or a line end or character cut by a
block's end, makes the two readers differ from the first run.

Each seed is one byte 0 (the limits of a run: 80 for the count line, then
80, 80 and 120 for each icon) and the list's bytes. Run it again after a
change here and commit what it writes:

    python3 fuzz/makeseeds.py
"""

import os
import shutil

BLOCK = 509
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "seeds-reader")


def encode(text, how):
    """text as a list file's bytes in the encoding how, with its mark."""
    if how == "utf8":
        return text.encode("utf-8")
    if how == "utf8-mark":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    if how == "utf16le":
        return b"\xff\xfe" + text.encode("utf-16-le")
    if how == "utf16be":
        return b"\xfe\xff" + text.encode("utf-16-be")
    return text.encode(how)  # a code page: cp437, cp850, cp858, cp1252


# For each encoding: the three fields of the icon whose lines are the
# longest in its bytes (80, 80 and 120 characters, each as wide as the
# encoding stores what Windows-1252 has); the icons in front of it are of
# plain characters.
WIDE = {
    # 80 e acute, 80 b, 120 euro signs.
    "utf8": ("\u00e9" * 80, "b" * 80, "\u20ac" * 120),
    "utf8-mark": ("\u00e9" * 80, "b" * 80, "\u20ac" * 120),
    "utf16le": ("\u00e9" * 80, "b" * 80, "\u2122" * 120),
    "utf16be": ("\u00ff" * 80, "b" * 80, "\u20ac" * 120),
    "ascii": ("a" * 80, "b" * 80, "c" * 120),
    # Bytes from 80 on, which are no UTF-8: read raw, or from the code page.
    "cp437": ("\u00e9" * 80, "\u00fc" * 80, "\u00e0\u00e8\u00f9\u00e7" * 30),
    "cp850": ("\u00d8" * 80, "\u00c1" * 80, "\u00e3\u00f5\u00ca\u00de" * 30),
    "cp858": ("\u20ac" * 80, "\u00fe" * 80, "\u20ac\u00d5\u00a9\u00b1" * 30),
    "cp1252": ("\u20ac" * 80, "\u2122" * 80, "\u0160\u201e\u2026\u00e9" * 30),
}

# How far before a block's end the longest line starts: at the end itself,
# within a character, at the halves and the whole of the window the longest
# lines need, and around each.
BEFORE = [0, 1, 2, 3, 5, 121, 122, 123, 241, 242, 243, 244, 361, 362, 363,
          364, 484]


def bare(text, how):
    """text in the encoding how, without a mark."""
    data = encode(text, how)
    if how.startswith("utf16"):
        return data[2:]
    return data[3:] if how == "utf8-mark" else data


def padding(chars):
    """Icons of plain fields, chars characters in all with their line ends;
    None where no whole icons make that many."""
    if chars == 0:
        return ""
    icons = -(-chars // 286)  # 80 + 80 + 120 and three CR LFs each
    text = chars - 6 * icons  # the fields' characters
    if text < 0:
        return None
    fields = []
    for i in range(icons):
        share = text // icons + (1 if i < text % icons else 0)
        a = min(share, 80)
        b = min(share - a, 80)
        fields += ["p" * a, "q" * b, "r" * (share - a - b)]
    return "\r\n".join(fields) + "\r\n"


def place(how, field, before, end=BLOCK):
    """A list whose field (0, 1 or 2) of its last icon starts before bytes
    before the block's end at end, padded in front with icons of plain
    fields; None where the padding cannot reach it."""
    wide = WIDE[how]
    head = encode("9\r\n", how)
    lead = bare("".join(f + "\r\n" for f in wide[:field]), how)
    unit = 2 if how.startswith("utf16") else 1
    room = end - before - len(head) - len(lead)
    if room < 0 or room % unit:
        return None
    pad = padding(room // unit)
    if pad is None:
        return None
    data = head + bare(pad, how) + lead + bare(wide[field] + "\r\nend\r\n", how)
    assert end - (len(head) + len(bare(pad, how)) + len(lead)) == before
    return data


def seeds():
    """The seeds, by name."""
    made = {}
    # Three such lines as they stand: 612 bytes in UTF-8 behind its mark,
    # the euro signs' line across the first block's end.
    three = encode("1\r\n" + "\r\n".join(WIDE["utf8"]) + "\r\n", "utf8-mark")
    assert len(three) == 612
    made["utf8-mark-accents-then-euros-across-a-block"] = three
    made["utf8-accents-then-euros-across-a-block"] = encode("1\r\n" + "\r\n".join(WIDE["utf8"]) + "\r\n", "utf8")
    for how in WIDE:
        for field in (0, 2):
            for before in BEFORE:
                # The second block's end too, reached after a refill.
                for end in (BLOCK, 2 * BLOCK) if field == 2 else (BLOCK,):
                    list_ = place(how, field, before, end)
                    if list_ is not None:
                        made["%s-field%d-%dbefore-%d" % (how, field + 1, before, end)] = list_
    # Every byte from 80 on, unmarked: raw, or each code page's characters.
    high = bytes(range(0x80, 0x100))
    made["every-high-byte"] = b"2\r\n" + high[:64] + b"\r\n" + high[64:] + b"\r\n"
    return made


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    for name, list_ in sorted(seeds().items()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(b"\x00" + list_)


if __name__ == "__main__":
    main()
