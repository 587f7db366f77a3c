#!/usr/bin/env python3
"""Generates src/jet/sortorder_general.cpp, the character table of the General sort order
(legacy version, as Access 2000-2003 write Jet 4 text index keys), from the facts file that
lists the index entry of every one-character text:

    python3 tools/jet-sortorder/generate.py [CHARS_TSV [STRINGS_TSV [OUT]]]

Defaults: ../shared/jet-index-codes/general-legacy-{chars,strings}.tsv beside the repository
and src/jet/sortorder_general.cpp. The strings file is read only for the code of the space,
which the one-character entry cannot show (a text's trailing spaces are not part of its key).

Every line must fit one of the entry forms below, else the generator stops; nothing is
guessed. Forms of the ascending one-character entry (hex):
    7F 01 00                                  ignored
    7F P.. 01 [A..] 00                        coded: primary bytes P (0-4), accent bytes A (0-2)
    7F 01 01 01 01 80 07 06 U 00              without primary code: own code U
    7F 7F K 01 [A] 01 01 [A0] FF 02 80 FF 80 00   kana: primary 7F K, accent A, A0 = small form
Consecutive code points of one form whose primary value (or own code) grows by a constant
step form one run of the table.

Two groups cannot show in one-character entries; they were observed in the keys that the
independent Jet writer beside the repository (jet-oracle) computes for texts of two or three
characters, and the engine's tests check them against it:
  - surrogate code units (a character outside the BMP is two of them): each is coded with a
    two-byte primary code and accent 3F; high surrogates D800.. count up from B0 02, low
    surrogates DC00.. from B4 F8, the low ones skipping second bytes 00 and 01;
  - marks without a primary code whose accent byte is 01 or 02 (Thai mai taikhu, the kana
    voiced and semi-voiced marks): like every such mark they add to the accent of the
    character before them, but alone their accent is one a key leaves out at its end, so
    their one-character entry is the empty one.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
FACTS = os.path.join(os.path.dirname(REPO), "shared", "jet-index-codes")

KANA_SUFFIX = bytes.fromhex("FF 02 80 FF 80")
UNPRINTABLE_HEAD = bytes.fromhex("01 01 01 01 80 07 06")

# Observed with the independent Jet writer (see above): mark -> its accent byte.
QUIET_MARKS = {0x0E47: 2, 0x3099: 1, 0x309A: 2, 0x309B: 1, 0x309C: 2, 0xFF9E: 1, 0xFF9F: 2}
SURROGATE_ACCENT = 0x3F


def surrogates():
    """Codes of the surrogate code units (see the module comment)."""
    out = {}
    for i in range(0x400):
        out[0xD800 + i] = ("Coded", (0xB002 + i).to_bytes(2, "big"), bytes([SURROGATE_ACCENT]), 0)
    code = 0xB4F8
    for i in range(0x400):
        if code & 0xFF < 2:
            code += 2 - (code & 0xFF)
        out[0xDC00 + i] = ("Coded", code.to_bytes(2, "big"), bytes([SURROGATE_ACCENT]), 0)
        code += 1
    return out


def fail(msg):
    sys.exit("generate.py: " + msg)


def read_tsv(path, columns):
    rows = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != columns:
                fail(f"{path}:{n}: expected {columns} fields")
            rows.append(parts)
    return rows


def classify(cp, entry):
    """(kind, primary bytes, accent bytes, own code) of one character's entry."""
    if len(entry) < 3 or entry[0] != 0x7F or entry[-1] != 0x00:
        fail(f"U+{cp:04X}: entry does not start with 7F and end with 00")
    body = entry[1:-1]
    if body == b"\x01":
        return ("Ignored", b"", b"", 0)
    if body.startswith(UNPRINTABLE_HEAD) and len(body) == len(UNPRINTABLE_HEAD) + 1:
        return ("Unprintable", b"", b"", body[-1])
    if body.endswith(KANA_SUFFIX):
        head = body[: -len(KANA_SUFFIX)]
        kind = "Kana"
        if head.endswith(b"\xA0"):
            kind, head = "SmallKana", head[:-1]
        if len(head) < 5 or head[0] != 0x7F or head[2] != 0x01 or not head.endswith(b"\x01\x01"):
            fail(f"U+{cp:04X}: kana entry of an unknown form: {entry.hex(' ')}")
        accent = head[3:-2]
        if len(accent) > 1 or b"\x01" in accent:
            fail(f"U+{cp:04X}: kana accent of an unknown form: {entry.hex(' ')}")
        return (kind, head[:2], accent, 0)
    end = body.find(b"\x01")
    primary, accent = body[:end], body[end + 1 :]
    if end < 0 or len(primary) > 4 or len(accent) > 2 or b"\x01" in accent or b"\x00" in accent:
        fail(f"U+{cp:04X}: entry of an unknown form: {entry.hex(' ')}")
    if not primary and not accent:
        fail(f"U+{cp:04X}: coded entry without bytes")
    return ("Coded", primary, accent, 0)


def space_code(strings):
    """The primary code of U+0020, from texts that differ only by a leading space."""
    asc = {json.loads(s): bytes.fromhex(a) for s, a, _ in strings}
    codes = set()
    for text, entry in asc.items():
        rest = text[1:]
        if text.startswith(" ") and rest and not rest.startswith(" ") and rest in asc:
            tail = asc[rest][1:]
            if entry.endswith(tail) and len(entry) == len(tail) + 2 and "-" not in rest and "'" not in rest:
                codes.add(entry[1])
    if len(codes) != 1:
        fail(f"cannot tell the code of the space from the strings file: {sorted(codes)}")
    return codes.pop()


def main():
    chars = sys.argv[1] if len(sys.argv) > 1 else os.path.join(FACTS, "general-legacy-chars.tsv")
    strings = sys.argv[2] if len(sys.argv) > 2 else os.path.join(FACTS, "general-legacy-strings.tsv")
    out = sys.argv[3] if len(sys.argv) > 3 else os.path.join(REPO, "src", "jet", "sortorder_general.cpp")

    table = {}
    for cp, entry in read_tsv(chars, 2):
        table[int(cp, 16)] = classify(int(cp, 16), bytes.fromhex(entry))
    space = space_code(read_tsv(strings, 3))
    if table.get(0x20, ("",))[0] != "Ignored":
        fail("U+0020 is expected with the empty entry (trailing spaces are dropped)")
    table[0x20] = ("Coded", bytes([space]), b"", 0)
    for cp, accent in QUIET_MARKS.items():
        if table[cp][0] != "Ignored":
            fail(f"U+{cp:04X} is expected with the empty entry")
        table[cp] = ("Coded", b"", bytes([accent]), 0)
    table.update(surrogates())

    runs = []
    for cp in sorted(table):
        kind, primary, accent, own = table[cp]
        value = int.from_bytes(primary, "big") if primary else own
        key = (kind, len(primary), accent)
        r = runs[-1] if runs else None
        if r and r["last_cp"] == cp - 1 and r["key"] == key and (r["step"] is None or value - r["last"] == r["step"]):
            r["step"] = value - r["last"]
            r["last"], r["last_cp"], r["count"] = value, cp, r["count"] + 1
            continue
        runs.append({"first_cp": cp, "last_cp": cp, "count": 1, "key": key, "first": value, "last": value, "step": None})

    lines = []
    for r in runs:
        kind, plen, accent = r["key"]
        acc = ", ".join(f"0x{b:02X}" for b in accent) or "0"
        lines.append(
            f"    {{0x{r['first_cp']:04X}, {r['count']}, CharKind::{kind}, {plen}, 0x{r['first']:X}, {r['step'] or 0}, "
            f"{len(accent)}, {{{acc}}}}},"
        )
    text = (
        "// Generated by tools/jet-sortorder/generate.py from general-legacy-chars.tsv (the index entry of\n"
        "// every one-character text in the General sort order, legacy version); do not edit by hand.\n"
        "// One run per line: first code point, code points in the run, kind, primary code length,\n"
        "// primary code (or own code) of the first code point, step per code point, accent bytes.\n"
        '#include "jet/sortorder.h"\n\n'
        "namespace jet::sortorder {\n\n"
        "const CharRun kGeneralLegacyRuns[] = {\n" + "\n".join(lines) + "\n};\n\n"
        f"const std::size_t kGeneralLegacyRunCount = {len(runs)};\n\n"
        "} // namespace jet::sortorder\n"
    )
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"{out}: {len(runs)} runs for {len(table)} code units")


if __name__ == "__main__":
    main()
