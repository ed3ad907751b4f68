#!/usr/bin/env python3
"""A straightforward decoder of Orlisk KISS logs in Python, doing the same job
as `orlisk-cli --kiss -o OUT LOG...`: every beacon of QY07GS becomes a record
and all records are written as the semicolon-separated CSV export. It is the
yardstick of bench/cli_bench.sh and reads the field table from the C++ source
(src/model/beacon_layout.h), so that the beacon is described in one place.

Usage: bench/reference_decoder.py -o OUT.csv LOG.kss [LOG.kss ...]
"""
import re
import sys
from decimal import Decimal, ROUND_HALF_UP
from pathlib import Path

LAYOUT = Path(__file__).resolve().parent.parent / "src" / "model" / "beacon_layout.h"
RECORD_LIMIT = 20000
VALUE_COUNT = 201
ORLISK_SOURCE = bytes([0xA2, 0xB2, 0x60, 0x6E, 0x8E, 0xA6])
SCALES = {"None": None, "Times001": ("*", 0.01), "Div256": ("/", 256.0), "Div10000": ("/", 10000.0)}


def read_layout():
    """(caption, position, coding, bit, scale) of every field, in table order."""
    text = LAYOUT.read_text()
    body = text[text.index("kBeaconFields = [] {"):]
    fields = []
    row = re.compile(
        r'flag\("([^"]*)", "[^"]*", [\w ]+, (\d+), (\d+)\)'
        r'|value\("([^"]*)", "[^"]*", "[^"]*", G::\w+, [\w +]+, ([\w +]+), C::(\w+)(?:, S::(\w+))?\)'
        r'|\{"([^"]*)", "[^"]*", "[^"]*", G::\w+, K::\w+, [\w +]+, ([\w +]+), C::(\w+), (\d+), S::(\w+)\}')
    consts = dict(re.findall(r"constexpr int (k\w+) = (\d+);", text))

    def number(expr):
        total = 0
        for term in expr.split("+"):
            term = term.strip()
            total += int(consts[term]) if term in consts else int(term)
        return total

    for m in row.finditer(body[:body.index("}};")]):
        if m.group(1) is not None:
            fields.append((m.group(1), int(m.group(2)), "Flag", int(m.group(3)), None))
        elif m.group(4) is not None:
            fields.append((m.group(4), number(m.group(5)), m.group(6), 0, SCALES[m.group(7) or "None"]))
        else:
            fields.append((m.group(8), number(m.group(9)), m.group(10), int(m.group(11)), SCALES[m.group(12)]))
    if len(fields) != 93:
        sys.exit(f"read {len(fields)} fields from {LAYOUT}, expected 93")
    return fields


FIELDS = read_layout()
ESCAPE = re.compile(rb"\xdb([\xdc\xdd])")
DATE_TIME = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")


def unescape(raw):
    return ESCAPE.sub(lambda m: b"\xc0" if m.group(1) == b"\xdc" else b"\xdb", raw)


def field_value(frame, position, coding, bit, scale):
    def at(p):  # frame position p: byte p - 1 of the KISS frame, 0 beyond it
        return frame[p - 1] if p - 1 < len(frame) and p <= 512 else 0

    if coding == "None":
        return 0.0
    if coding == "Flag":
        return float((at(position) >> bit) & 1)
    if coding == "U8":
        raw = at(position)
    elif coding == "S8":
        raw = at(position) - 256 if at(position) > 127 else at(position)
    else:
        raw = at(position) | at(position + 1) << 8
        if coding == "S16" and raw > 32767:
            raw -= 65536
    if scale is None:
        return float(raw)
    return raw * scale[1] if scale[0] == "*" else raw / scale[1]


def two_decimals(value):
    text = str(Decimal("%.14e" % value).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP))
    return "0.00" if text == "-0.00" else text


def binary_stamp(frame):
    ms = int.from_bytes(frame[1:9], "big")
    if ms >= 253402300800000:
        return None
    import datetime
    t = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=ms)
    return t.strftime("%Y-%m-%d %H:%M:%S").zfill(19)


def main(argv):
    if len(argv) < 4 or argv[1] != "-o":
        sys.exit(__doc__)
    out_path, logs = argv[2], argv[3:]
    lines = ["time;" + "".join(f[0] + ";" for f in FIELDS) + "\r\n"]
    time_text = ""
    records = 0
    for log in logs:
        data = Path(log).read_bytes()
        for raw in data.split(b"\xc0")[1:]:
            frame = unescape(raw)
            if not frame:
                continue
            if len(frame) > 100 and frame[17] == 0xFF:
                if frame[8:14] != ORLISK_SOURCE or records >= RECORD_LIMIT:
                    continue
                records += 1
                time = (time_text[:19] + " UTC")
                for c in ";\r\n":
                    time = time.replace(c, "?")
                values = [field_value(frame, *f[1:]) for f in FIELDS]
                values += [0.0] * (VALUE_COUNT - len(values))
                lines.append(time + ";" + "".join(two_decimals(v) + ";" for v in values) + "\r\n")
            elif DATE_TIME.match(frame, 1):
                time_text = frame[1:65].decode("latin-1")
            elif len(frame) == 9 and frame[0] == 0x09:
                stamp = binary_stamp(frame)
                if stamp is not None:
                    time_text = stamp
    Path(out_path).write_bytes("".join(lines).encode("latin-1"))


if __name__ == "__main__":
    main(sys.argv)
