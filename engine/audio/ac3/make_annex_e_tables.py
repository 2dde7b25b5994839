#!/usr/bin/env python3
"""Writes ac3_annex_e_tables.cpp from the published E-AC-3 Annex E values (annex-e-tables.txt).

usage: make_annex_e_tables.py TABLES_TXT [OUTPUT_CPP]

Every table is checked while it is read: row numbers run 0..N-1, rows have their stated width,
each codebook matches both checksums printed with it, the remapping constants have the shape the
decoder relies on, and the attenuation values equal their closed form to nine places. Any
disagreement stops the script without writing anything.
"""
import re
import sys
from pathlib import Path

VQ_SIZES = {1: 4, 2: 8, 3: 16, 4: 32, 5: 128, 6: 256, 7: 512}


def fail(message):
    sys.exit(f"make_annex_e_tables: {message}")


def read_tables(path):
    """Table number -> (header, comment lines, rows of fields)."""
    tables, current = {}, None
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("== Table "):
            number = line.split()[2]
            current = tables[number] = (line, [], [])
        elif current is None or not line.strip() or line.strip() == "# end":
            continue
        elif line.startswith("#"):
            current[1].append(line)
        else:
            current[2].append(line.split())
    return tables


def int16(word):
    v = int(word, 16)
    if not 0 <= v <= 0xFFFF:
        fail(f"{word} is not a 16-bit word")
    return v - 0x10000 if v >= 0x8000 else v


def numbered_rows(tables, number, count, width):
    _, _, rows = tables[number]
    if len(rows) != count:
        fail(f"table {number}: {len(rows)} rows, expected {count}")
    for i, row in enumerate(rows):
        if row[0] != str(i) or len(row) != width + 1:
            fail(f"table {number}: row {i} malformed: {' '.join(row)}")
    return [row[1:] for row in rows]


def hebap_table(tables):
    rows = numbered_rows(tables, "E3.1", 64, 1)
    values = [int(r[0]) for r in rows]
    if any(not 0 <= v <= 19 for v in values) or values != sorted(values):
        fail("table E3.1: pointers must rise from 0 to at most 19")
    return values


def bits_tables(tables):
    rows = numbered_rows(tables, "E3.2", 20, 2)
    vq_bits, mant_bits = [0] * 8, [0] * 20
    for hebap, (kind, bits) in enumerate(rows):
        if kind == "vector":
            index_bits = int(bits.split("/")[0])
            if VQ_SIZES.get(hebap) != 1 << index_bits:
                fail(f"table E3.2: hebap {hebap} index bits {index_bits} disagree with its codebook")
            vq_bits[hebap] = index_bits
        elif kind == "scalar":
            mant_bits[hebap] = int(bits)
        elif (kind, bits, hebap) != ("none", "0", 0):
            fail(f"table E3.2: row {hebap} malformed")
    return vq_bits, mant_bits


def codebook(tables, hebap):
    number = f"E4.{hebap}"
    header, comments, _ = tables[number]
    rows = numbered_rows(tables, number, VQ_SIZES[hebap], 6)
    words = [w for row in rows for w in row]
    check = " ".join(c.lstrip("# ") for c in comments)
    sums = re.search(r"sum of int16 values = (-?\d+);.*mod 2\^32 = (\d+)", check)
    if not sums:
        fail(f"table {number}: checksums not found")
    total = sum(int16(w) for w in words)
    weighted = sum(int(w, 16) * (i + 1) for i, w in enumerate(words)) % 2**32
    if (total, weighted) != (int(sums.group(1)), int(sums.group(2))):
        fail(f"table {number}: checksums {total}, {weighted} differ from the printed ones")
    return [[int16(w) for w in row] for row in rows]


def remap_tables(tables):
    _, _, rows = tables["E3.6"]
    if len(rows) != 24:
        fail("table E3.6: expected 24 rows")
    gk1, gk24a, gk24b = [], [], []
    for i, hebap in enumerate(range(8, 20)):
        pos, neg = rows[2 * i], rows[2 * i + 1]
        if pos[:2] != [str(hebap), "x>=0"] or neg[:2] != [str(hebap), "x<0"]:
            fail(f"table E3.6: rows of hebap {hebap} malformed")
        # a is printed in both rows; Gk 1 has no offset.
        if pos[2] != neg[2] or int16(pos[3]) != 0 or int16(neg[3]) != 0:
            fail(f"table E3.6: hebap {hebap} Gk 1 constants malformed")
        gk1.append(int16(pos[2]))
        if hebap > 16:
            if pos[4:] != ["N/A"] * 4 or neg[4:] != ["N/A"] * 4:
                fail(f"table E3.6: hebap {hebap} has gain constants")
            continue
        a, b = [], []
        for gain, col in ((2, 4), (4, 6)):
            if pos[col] != neg[col]:
                fail(f"table E3.6: hebap {hebap} Gk {gain} a differs between its rows")
            # The offset for x >= 0 is the dead zone 1/Gk, which the decoder computes.
            if int16(pos[col + 1]) != 32768 // gain:
                fail(f"table E3.6: hebap {hebap} Gk {gain} offset for x >= 0 is not 1/{gain}")
            a.append(int16(pos[col]))
            b.append(int16(neg[col + 1]))
        gk24a.append(a)
        gk24b.append(b)
    return gk1, gk24a, gk24b


def atten_table(tables):
    rows = numbered_rows(tables, "E3.14", 32, 3)
    for code, row in enumerate(rows):
        for k, text in enumerate(row):
            if f"{2 ** (-(code + 1) * (k + 1) / 15):.9f}" != text:
                fail(f"table E3.14: code {code} bin {k} is not the closed form")
    return rows


def c_rows(rows, indent="    "):
    return "\n".join(indent + "{" + ", ".join(str(v) for v in row) + "}," for row in rows)


def c_lines(values, per_line=16, indent="    "):
    return "\n".join(indent + ", ".join(str(v) for v in values[i:i + per_line]) + ","
                     for i in range(0, len(values), per_line))


def main():
    if len(sys.argv) not in (2, 3):
        fail(__doc__.strip().splitlines()[2])
    tables = read_tables(sys.argv[1])
    out = Path(sys.argv[2] if len(sys.argv) == 3 else Path(__file__).with_name("ac3_annex_e_tables.cpp"))
    hebap = hebap_table(tables)
    vq_bits, mant_bits = bits_tables(tables)
    books = {h: codebook(tables, h) for h in VQ_SIZES}
    gk1, gk24a, gk24b = remap_tables(tables)
    atten = atten_table(tables)

    text = [
        "// Generated by make_annex_e_tables.py from the published E-AC-3 Annex E values; do not edit.",
        '#include "audio/ac3/ac3_tables.h"',
        "",
        "namespace qvl::audio::ac3 {",
        "",
        "const uint8_t kHebapTab[64] = {\n" + c_lines(hebap) + "\n};",
        "const uint8_t kVqBits[8] = {" + ", ".join(map(str, vq_bits)) + "};",
        "const uint8_t kMantBits[20] = {" + ", ".join(map(str, mant_bits)) + "};",
        "",
    ]
    for h, rows in books.items():
        text += [f"const int16_t kVq{h}[{len(rows)}][6] = {{", c_rows(rows), "};", ""]
    text += [
        "const int16_t (*const kVq[8])[6] = {nullptr, kVq1, kVq2, kVq3, kVq4, kVq5, kVq6, kVq7};",
        "",
        "const int16_t kGaqRemap1[12] = {" + ", ".join(map(str, gk1)) + "};",
        "const int16_t kGaqRemap24A[9][2] = {\n" + c_rows(gk24a) + "\n};",
        "const int16_t kGaqRemap24B[9][2] = {\n" + c_rows(gk24b) + "\n};",
        "",
        "const float kSpxAttenTab[32][3] = {\n" + c_rows([[v + "f" for v in r] for r in atten]) + "\n};",
        "",
        "}  // namespace qvl::audio::ac3",
        "",
    ]
    out.write_text("\n".join(text), encoding="utf-8")


if __name__ == "__main__":
    main()
