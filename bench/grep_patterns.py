#!/usr/bin/env python3
"""Prints the fixed texts a line is searched for, one a line, for `grep -F -f`.

grep_patterns.py DEATH_DAT > PATTERNS

Every fixed text of the message patterns (the pieces around the NAME and X placeholders), the
line filter's noise texts and the map markers; empty pieces are left out, as grep would find them
on every line.
"""

import sys

NOISE = [
    " left the game with", " entered the game", "You receive ", "You get ", "Checking sounds",
    "Checking models", "Checking skins", "Couldn't load ", "not enough ammo.", "You got the ",
    "Downloading ", "execing ", "CDAudio_Init:", "CD Audio Initialized", "Unknown command ",
    "Sound sampling rate", "Sound Initialization", "Primary sound buffer:",
    "has joined Team No ", "PackFile: ", "]quit", "Changing map", " Level: ",
    "\x1d" + "\x1e" * 35 + "\x1f", "[1d]" + "[1e]" * 35 + "[1f]",
]
KEYWORDS = ("DEATHS", "ACCIDENT", "TEAM", "CTF", "TIMER")


def pieces(path):
    texts = []
    section = None
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")
    for number, line in enumerate(lines):
        line = line.rstrip("\r")
        head = next((k for k in KEYWORDS if line.startswith(k)), None)
        if head is not None:
            section = (head, line.split("=", 1)[1] if "=" in line else "")
            continue
        if number == 0 or section is None or not any(c.isalpha() for c in line):
            continue
        if section[0] != "TIMER":
            texts += line.split("NAME")
        elif section[1].startswith(("MINUTES", "SECONDS")):
            texts += line.split("X", 1)
        elif section[1].startswith(("START", "END")):
            texts.append(line)
    return texts


def main():
    seen = set()
    out = sys.stdout.buffer
    for text in pieces(sys.argv[1]) + NOISE:
        if text and text not in seen:
            seen.add(text)
            out.write(text.encode("latin-1") + b"\n")


if __name__ == "__main__":
    main()
