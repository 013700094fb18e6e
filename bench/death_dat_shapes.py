#!/usr/bin/env python3
"""Writes large death.dat files of several shapes, for measuring what the message tables cost.

  bench/death_dat_shapes.py SHAPE SIZE OUTPUT    SIZE in bytes (the file ends near it)
  bench/death_dat_shapes.py --list               the shapes

Every message is distinct. The shapes: fixed text on both sides of the names and between them
(both), on one side (start, end), between the names only (none); long texts (long); a section
per message (sections); texts that share a long prefix and differ near their end (prefixes);
texts of bytes above 127 and of many different byte values (high); the shortest messages a
file can hold (short). Not part of the tests.
"""
import random
import sys


def word(rng, n, alphabet):
    return "".join(rng.choice(alphabet) for _ in range(n))


LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMOPQRSTUVWXYZ"  # no N: no stray NAME


def line_for(shape, rng, i):
    if shape == "both":
        return f"s{i:x} NAME was hit {i:x} by NAME's gun {i:x}"
    if shape == "start":
        return f"s{i:x} NAME was hit {i:x} by NAME"
    if shape == "end":
        return f"NAME was hit {i:x} by NAME's gun {i:x}"
    if shape == "none":
        return f"NAME was hit {i:x} by NAME"
    if shape == "long":
        return f"{word(rng, 300, LETTERS)} NAME {word(rng, 300, LETTERS)} NAME {word(rng, 300, LETTERS)}"
    if shape == "prefixes":
        return f"NAME {'was very badly hurt by a falling piano of ' * 4}{i:x} NAME"
    if shape == "high":
        alphabet = [chr(b) for b in range(128, 256)] + list(LETTERS)
        return f"{word(rng, 12, alphabet)}NAME{word(rng, 12, alphabet)}NAME{word(rng, 12, alphabet)}"
    if shape == "short":
        return f"NAME{i:x}g"
    raise SystemExit(f"unknown shape {shape}")


SHAPES = ["both", "start", "end", "none", "long", "sections", "prefixes", "high", "short"]


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(SHAPES))
        return
    shape, size, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rng = random.Random(1)
    written = 0
    with open(output, "wb") as out:
        out.write(b"Generated message definitions.\n")
        kind = "ACCIDENT" if shape == "short" else "DEATHS"
        if shape != "sections":
            out.write(f"{kind}=GENERATED\n".encode())
        i = 0
        while written < size:
            if shape == "sections":
                text = f"DEATHS=METHOD {i:x}\nNAME was hit {i:x} by NAME\n"
            else:
                text = line_for(shape, rng, i) + "\n"
            data = text.encode("latin-1")
            out.write(data)
            written += len(data)
            i += 1


if __name__ == "__main__":
    main()
