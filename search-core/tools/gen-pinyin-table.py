#!/usr/bin/env python3
"""Writes the pinyin table of the spell component: for every character of
U+4E00..U+9FA5 its first kMandarin reading from Unihan_Readings.txt, in
ASCII without tones ("ü" as "v"), "" for a character without a reading.
Usage: gen-pinyin-table.py Unihan_Readings.txt[.bz2] out.inc
"""
import bz2
import sys
import unicodedata

FIRST, LAST = 0x4E00, 0x9FA5


def plain(reading):
    decomposed = unicodedata.normalize("NFD", reading.lower())
    # "ü" with or without a tone mark: u followed by the diaeresis.
    decomposed = decomposed.replace("u\u0308", "v")
    out = "".join(c for c in decomposed if not unicodedata.combining(c))
    return out if out.isascii() and out.isalpha() else ""


def main():
    source, target = sys.argv[1], sys.argv[2]
    opener = bz2.open if source.endswith(".bz2") else open
    readings = {}
    with opener(source, "rt", encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3 or parts[1] != "kMandarin" or not parts[0].startswith("U+"):
                continue
            code = int(parts[0][2:], 16)
            if FIRST <= code <= LAST:
                readings[code] = plain(parts[2].split()[0])
    with open(target, "w", encoding="ascii") as out:
        out.write("// Generated from the kMandarin readings of Unihan_Readings.txt.\n")
        out.write("constexpr char32_t kPinyinFirst = 0x%X;\n" % FIRST)
        out.write("constexpr char32_t kPinyinLast = 0x%X;\n" % LAST)
        out.write("const char* const kPinyin[] = {\n")
        for code in range(FIRST, LAST + 1):
            out.write('"%s",\n' % readings.get(code, ""))
        out.write("};\n")


if __name__ == "__main__":
    main()
