#!/usr/bin/env python3
"""Writes a made-up Quake console log for timing and output comparisons.

make_log.py --death-dat FILE --shape SHAPE --bytes N [--seed S] [--players P] [--pool Q] OUT

Shapes:
  maps    many maps, P players each drawn from a pool of Q names (names recur across maps)
  onemap  one level banner, then the whole log as one map
  merged  many maps, each with P players drawn from a pool of Q names (a pool of thousands
          gives a merged run, -m, thousands of players on one page)
  chat    many maps, most lines chat, noise and lines no message fits

Kill, accident, team-kill and timer lines are made from the patterns of the given death.dat.
Besides them the log holds what real consoles print: level banners in their raw and bracketed
forms, "Changing map" and " Level: " lines, pack-file lines, download progress prefixes, noise
texts, chat (some of it quoting kill messages), CR LF line ends, carriage returns inside lines,
NUL bytes, lines longer than a line may hold, names in Quake's high characters and names that
begin with dots; the last line has no line end.
"""

import argparse
import random

SEPARATOR = b"\x1d" + b"\x1e" * 35 + b"\x1f"
SEPARATOR_ESCAPED = b"[1d]" + b"[1e]" * 35 + b"[1f]"

NOISE = [
    b"%s left the game with 12 frags",
    b"%s entered the game",
    b"You receive 25 health",
    b"You get 5 shells",
    b"Checking sounds",
    b"Checking models",
    b"Couldn't load sound/misc/%s.wav",
    b"not enough ammo.",
    b"You got the rockets",
    b"Downloading skins/%s.pcx...",
    b"execing server.cfg",
    b"Unknown command \"%s\"",
    b"%s has joined Team No 2",
    b"PackFile: id1/pak0.pak (339 files)",
]

OTHER = [
    b"Quad Damage is wearing off",
    b"&cf00... ROCKS ...",
    b"&c0ff... SHAFT ...",
    b"no weapon",
    b"Team [dc] leads by 4 frags",
    b"matchkey: 304-2003-12-22:23-34-20",
    b"]kill",
    b"]quit",
    b"]quitting",
    b"___________________________________",
    b"weapons, powerups, armors, damage:",
]

CHAT = [
    b"gl", b"hf", b"gg", b":)", b"nice!", b"wow!", b"lag...", b"rl at quad", b"8)",
    b"who is on ra?", b"brb", b"that was close", b"lol", b"one more?",
]

MAP_NAMES = [b"The Slipgate Complex", b"Claustrophobopolis", b"The Abandoned Base",
             b"The Dark Zone", b"The Cistern", b"Ziggurat Vertigo", b"The Bad Place",
             b"Gloom Keep", b"The Elder God Shrine", b"House of Chthon"]


def read_patterns(path):
    """Pattern lines by section kind, and the timer lines, from a death.dat."""
    kinds = {"DEATHS": [], "ACCIDENT": [], "TEAM": [], "CTF": []}
    timers = {}
    section = None
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    for number, raw in enumerate(lines):
        line = raw.rstrip(b"\r")
        text = line.decode("latin-1")
        head = next((k for k in ("DEATHS", "ACCIDENT", "TEAM", "CTF", "TIMER")
                     if text.startswith(k)), None)
        if head is not None and "=" in text:
            name = text.split("=", 1)[1]
            section = ("TIMER", name) if head == "TIMER" else (head, name)
            continue
        if number == 0 or section is None or not any(c.isalpha() for c in text):
            continue
        if section[0] == "TIMER":
            timers.setdefault(section[1], []).append(line)
        elif line.count(b"NAME") >= (2 if section[0] == "DEATHS" else 1):
            kinds[section[0]].append(line)
    return kinds, timers


def make_names(rng, count):
    """Distinct player names, some in Quake's coloured (high) characters, some with dots."""
    names = set()
    syllables = [b"ka", b"zo", b"ri", b"mo", b"xe", b"tu", b"fa", b"gr", b"ul", b"dy", b"qu",
                 b"sh", b"on", b"ba", b"le"]
    while len(names) < count:
        n = b"".join(rng.choice(syllables) for _ in range(rng.randint(1, 4)))
        r = rng.random()
        if r < 0.15:
            n = b"[" + n + b"]"
        elif r < 0.25:
            n = bytes(c | 0x80 for c in n)  # coloured name
        elif r < 0.30:
            n = b"." + n + b"."
        elif r < 0.33:
            n = b"\x10" + n + b"\x11"
        elif r < 0.35:
            n = n + b"_" + str(rng.randint(0, 99)).encode()
        names.add(n)
    return sorted(names)


def kill_line(rng, patterns, a, b):
    line = rng.choice(patterns)
    return line.replace(b"NAME", a, 1).replace(b"NAME", b, 1)


def banner(rng, title):
    r = rng.random()
    lines = []
    if r < 0.1:
        lines.append(b"Changing map...")
    if r < 0.15:
        lines += [b"", b" Level: " + title]
        return lines
    if r < 0.3:
        lines += [b"", SEPARATOR_ESCAPED, b"", b"[02]" + title]
        return lines
    lines += [b"", SEPARATOR, b""]
    if r < 0.4:
        lines.append(b"PackFile: id1/pak1.pak (85 files)")
    lines.append(b"\x02" + title)
    return lines


def oddity(rng, players):
    """A line of the kind that tests how lines are cut and read."""
    p = rng.choice(players)
    r = rng.random()
    if r < 0.2:
        return p + b" was nailed by " + rng.choice(players) + b"\r"  # CR LF end
    if r < 0.35:
        return p + b" rides " + rng.choice(players) + b"'s rocket\rafter the CR"
    if r < 0.5:
        return b"nul " + p + b"\x00 was nailed by hidden"
    if r < 0.6:
        return b"x" * rng.randint(2040, 2060) + b" was nailed by " + p
    if r < 0.7:
        return b"\r"
    if r < 0.8:
        return b"....10%....20%....30%"
    if r < 0.9:
        return b"..50%..100%" + p + b" was nailed by " + rng.choice(players)
    return b".5%" + p + b" chewed on " + rng.choice(players) + b"'s boomstick"


def map_lines(rng, shape, kinds, timers, players, count):
    """The lines of one map after its banner."""
    out = []
    deaths, accidents, teams = kinds["DEATHS"], kinds["ACCIDENT"], kinds["TEAM"]
    start = timers.get("START", [])
    minutes = timers.get("MINUTES", [])
    if start and rng.random() < 0.7:
        for _ in range(rng.randint(0, 10)):
            out.append(rng.choice(players) + b": " + rng.choice(CHAT))
        out.append(rng.choice(start))
    chat_share = 0.7 if shape == "chat" else 0.2
    for _ in range(count):
        r = rng.random()
        if shape == "chat":
            r = r * 0.6 + 0.4 if r < 0.7 else r  # fewer obituaries
        if r < 0.45 and deaths:
            a, b = rng.sample(players, 2) if len(players) > 1 else (players[0], players[0])
            if rng.random() < 0.01:
                b = a  # a message that names the same player twice
            out.append(kill_line(rng, deaths, a, b))
        elif r < 0.5 and accidents:
            out.append(rng.choice(accidents).replace(b"NAME", rng.choice(players), 1))
        elif r < 0.51 and teams:
            out.append(rng.choice(teams).replace(b"NAME", rng.choice(players), 1))
        elif r < 0.5 + chat_share:
            speaker = rng.choice(players)
            if rng.random() < 0.1 and deaths:
                # A player quoting a kill: refused as chat.
                a, b = rng.sample(players, 2) if len(players) > 1 else (speaker, speaker)
                out.append(speaker + b": " + kill_line(rng, deaths, a, b))
            elif rng.random() < 0.3:
                out.append(b"(" + speaker + b"): > " + rng.choice(CHAT))
            else:
                out.append(speaker + b": " + rng.choice(CHAT))
        elif r < 0.8:
            text = rng.choice(NOISE)
            if b"%s" in text:
                text = text.replace(b"%s", rng.choice(players))
            out.append(text)
        elif r < 0.97:
            out.append(rng.choice(OTHER))
        elif r < 0.975 and minutes:
            out.append(rng.choice(minutes).replace(b"X", str(rng.randint(1, 20)).encode(), 1))
        else:
            out.append(oddity(rng, players))
    end = timers.get("END", [])
    if end and rng.random() < 0.5:
        out.append(rng.choice(end))
        out.append(b"after the match, before the next banner")
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--death-dat", required=True)
    ap.add_argument("--shape", choices=["maps", "onemap", "merged", "chat"], default="maps")
    ap.add_argument("--bytes", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--players", type=int, default=16, help="players on each map")
    ap.add_argument("--pool", type=int, default=48, help="distinct names in the whole log")
    ap.add_argument("--map-lines", type=int, default=4000, help="lines of one map, about")
    ap.add_argument("--no-timer", action="store_true",
                    help="no match start and end lines (with -m, one map for the whole log)")
    ap.add_argument("out")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    kinds, timers = read_patterns(args.death_dat)
    if args.no_timer:
        timers = {}
    pool = make_names(rng, max(args.pool, args.players))
    written = 0
    first = True
    with open(args.out, "wb") as f:
        f.write(b"Vextrom test console\n")  # the first line is the map scan's
        while written < args.bytes:
            players = rng.sample(pool, min(args.players, len(pool)))
            lines = []
            if first or args.shape != "onemap":
                lines += banner(rng, rng.choice(MAP_NAMES))
                lines += [p + b" entered the game" for p in players]
            first = False
            count = args.map_lines if args.shape != "onemap" else 20000
            lines += map_lines(rng, args.shape, kinds, timers, players,
                               rng.randint(count // 2, count * 3 // 2))
            chunk = b"\n".join(lines) + b"\n"
            if written + len(chunk) > args.bytes and written > 0:
                chunk = chunk[: max(0, args.bytes - written)]
                chunk = chunk[: chunk.rfind(b"\n") + 1] if b"\n" in chunk else b""
                if not chunk:
                    break
            f.write(chunk)
            written += len(chunk)
        f.write(b"the last line has no line end")


if __name__ == "__main__":
    main()
