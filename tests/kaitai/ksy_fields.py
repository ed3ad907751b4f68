"""Reads frames with the parser the Kaitai Struct compiler made of orlisk.ksy,
as satnogs-decoders does, and prints every `:field` of its doc for each one.

    python3 ksy_fields.py PARSER_DIR FRAMES

FRAMES holds one frame a line as hex. The first line printed is "keys" and the
`:field` keys; then one line a frame: "parsed" and KEY=VALUE for every field
(repr, which a C++ strtod reads back to the same double), or "refused" and the
name of the exception the parser raised.
"""
import re
import sys

sys.path.insert(0, sys.argv[1])
from orlisk import Orlisk  # noqa: E402  (the parser made at test time)

# satnogs-decoders finds the fields in the class's doc, from the ksy's doc.
FIELDS = re.findall(r"^\s*:field\s+(\w+):\s*(\S+)\s*$", Orlisk.__doc__ or "", re.M)


def value(parsed, path):
    v = parsed
    for name in path.split("."):
        v = getattr(v, name)
    # bool is an int in Python, but no number a dashboard can plot.
    if type(v) not in (int, float):
        raise TypeError(f"{path} is a {type(v).__name__}, not a number")
    return v


def main():
    print("keys\t" + "\t".join(key for key, _ in FIELDS))
    with open(sys.argv[2], encoding="ascii") as frames:
        for line in frames:
            frame = bytes.fromhex(line.strip())
            try:
                parsed = Orlisk.from_bytes(frame)
            except Exception as refused:  # what SatNOGS counts as "not this satellite"
                print("refused\t" + type(refused).__name__)
                continue
            # A field that fails to evaluate is a fault of the description, not a refusal.
            print("parsed\t" + "\t".join(f"{key}={value(parsed, path)!r}" for key, path in FIELDS))


main()
