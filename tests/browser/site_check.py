#!/usr/bin/python3
"""The example site in a real browser.

site_check.py VEXTROM OUT: makes the site of the example evening with the built program in
OUT/site (as the README's example run makes it), opens its index page in headless Chromium,
follows every link to every page, and fails when an image or a page background does not load or
a link leads to a page that is not there. It does the same with the example evening recorded in a
season database (--db), walking from the standings page as well as from the index, at a desktop's
width (1280 CSS pixels) and at a phone's (390, emulated as a phone, so that the page's viewport line
counts). The season's own pages (the standings, the career pages) must also stand the phone: no
wider than the screen (document.documentElement.scrollWidth <= 390), every name in their tables
at least 12 CSS pixels high (an image's height as laid out, a text's font size), every image with
an ALT. The standings of a text-mode season (-x) are held to the same at 390. Screenshots of the
index, a map page, a player page and the season pages at each width go to OUT/screenshots
(standings-1280.png, standings-390.png, ...). Then it breaks a copy of the site (a name image, the
background and a map page removed) and fails unless the same walk finds all three faults.

Runs under Debian's python3 with Debian's selenium, chromium and chromium-driver.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service

# Options of the example run. With player pages on (no "-p"), the walk requires one too.
OPTIONS = []
PLAYER_PAGES = "-p" not in OPTIONS

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
MAP_PAGE = re.compile(r"map_\d{4}\.htm")
PLAYER_PAGE = re.compile(r"\d{8}\.htm")
# The season's own pages: made for today's browsers, phones included.
SEASON_PAGE = re.compile(r"standings\.htm|person_\d{4,}\.htm")
DESKTOP = 1280
PHONE = 390
SMALLEST_NAME = 12  # CSS pixels
CAREER_PAGE = re.compile(r"person_\d{4,}\.htm")
PAGE_LOAD_SECONDS = 30

# What a loaded page shows: its images that did not load, its links, and its background's address.
PAGE_FACTS = """
const broken = Array.from(document.images)
    .filter(image => !image.complete || image.naturalWidth === 0)
    .map(image => [image.getAttribute('src'), image.src]);
let background = document.body && document.body.getAttribute('background');
if (!background && document.body) {
  // A page that styles its background (the season's career pages) names it in its style.
  const styled = getComputedStyle(document.body).backgroundImage.match(/^url\("?(.*?)"?\)$/);
  if (styled) background = styled[1];
}
return {
  broken: broken,
  images: document.images.length,
  links: Array.from(document.links, link => link.href),
  background: background ? new URL(background, document.baseURI).href : null,
};
"""

# Loads one image address and reports its natural width (0 when it does not load).
IMAGE_WIDTH = """
const done = arguments[arguments.length - 1];
const image = new Image();
image.onload = () => done(image.naturalWidth);
image.onerror = () => done(0);
image.src = arguments[0];
"""


def make_site(vextrom, folder, extra=()):
    """Runs the example run, with the options extra besides, into folder; returns the index
    page's path."""
    shutil.rmtree(folder, ignore_errors=True)
    run = subprocess.run(
        [str(ROOT / "scripts" / "example-site.sh"), vextrom, str(folder), *OPTIONS, *extra],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace",
        check=False)
    if run.returncode != 0:
        sys.exit(f"The example run failed ({run.returncode}):\n{run.stderr}")
    return pathlib.Path(run.stdout.strip().splitlines()[-1])


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", f"--user-data-dir={profile}",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-extensions", "--disable-default-apps",
                     "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                     "--disable-dev-shm-usage", f"--window-size={DESKTOP},900"):
        options.add_argument(argument)
    # Chromium's sandbox cannot run as root; any other user keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    browser = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
    browser.set_page_load_timeout(PAGE_LOAD_SECONDS)
    browser.set_script_timeout(PAGE_LOAD_SECONDS)
    return browser


# How a season page stands on the screen: how wide it scrolls, the names in its tables that are
# too small (an image by its laid-out height, a text by its font size), its images without ALT.
FIT_FACTS = """
const small = [];
for (const cell of document.querySelectorAll('th, td')) {
  const images = cell.querySelectorAll('img');
  if (images.length > 0) {
    for (const image of images) {
      const height = image.getBoundingClientRect().height;
      if (height < arguments[0]) small.push(`${image.getAttribute('alt')} (${height}px)`);
    }
  } else if (cell.textContent.trim() !== '') {
    const size = parseFloat(getComputedStyle(cell).fontSize);
    if (size < arguments[0]) small.push(`${cell.textContent.trim()} (${size}px)`);
  }
}
return {
  viewport: window.innerWidth,
  scroll_width: document.documentElement.scrollWidth,
  small: small,
  no_alt: Array.from(document.images).filter(image => !image.hasAttribute('alt'))
      .map(image => image.getAttribute('src')),
};
"""


def set_width(browser, width):
    """Lays pages out width CSS pixels wide: at the phone's width as a phone does, where a page
    without a viewport line is laid out 980 pixels wide and shown shrunk."""
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": 844 if width == PHONE else 900, "deviceScaleFactor": 1,
        "mobile": width == PHONE})


def fit_faults(browser, name, width):
    """What keeps the season page loaded in browser from being read at width."""
    facts = browser.execute_script(FIT_FACTS, SMALLEST_NAME)
    faults = []
    if facts["viewport"] != width:
        faults.append(f"{name}: laid out {facts['viewport']} pixels wide, not {width}")
    if facts["scroll_width"] > width:
        faults.append(f"{name}: scrolls {facts['scroll_width']} pixels wide at {width}")
    faults += [f"{name}: name smaller than {SMALLEST_NAME} pixels at {width}: {small}"
               for small in facts["small"]]
    faults += [f"{name}: image {src} has no ALT" for src in facts["no_alt"]]
    return faults


def file_of(url):
    """The local file a file: address names, without its fragment; None for any other address."""
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "file":
        return None
    return pathlib.Path(urllib.parse.unquote(parts.path))


def walk(browser, index, screenshots=None, also=(), width=DESKTOP):
    """Visits every page reachable from index and from the pages also names, laid out width
    pixels wide; returns the faults found and the pages seen."""
    faults = []
    seen = {index, *also}
    queue = [index, *also]
    widths = {}  # image or background address -> natural width, loaded once on its own
    while queue:
        page = queue.pop(0)
        name = page.relative_to(index.parent)
        browser.get(page.as_uri())
        facts = browser.execute_script(PAGE_FACTS)
        # An image the page shows as not loaded is loaded once more on its own: a busy browser
        # now and then leaves one undecoded. A missing or damaged file fails both ways.
        for src, url in facts["broken"]:
            if url not in widths:
                widths[url] = browser.execute_async_script(IMAGE_WIDTH, url)
            if widths[url] == 0:
                faults.append(f"{name}: image {src} does not load")
        background = facts["background"]
        if background is None:
            faults.append(f"{name}: no background")
        else:
            if background not in widths:
                widths[background] = browser.execute_async_script(IMAGE_WIDTH, background)
            if widths[background] == 0:
                faults.append(f"{name}: background {background} does not load")
        if SEASON_PAGE.fullmatch(page.name):
            faults += fit_faults(browser, name, width)
        if screenshots is not None:
            kind = ("index" if page == index else "map" if MAP_PAGE.fullmatch(page.name)
                    else "player" if PLAYER_PAGE.fullmatch(page.name)
                    else "standings" if page.name == "standings.htm"
                    else "person" if SEASON_PAGE.fullmatch(page.name) else None)
            shot = screenshots / f"{kind}-{width}.png"
            if kind and not shot.exists():
                browser.save_screenshot(str(shot))
        for link in facts["links"]:
            target = file_of(link)
            if target is None or index.parent not in target.parents:
                faults.append(f"{name}: link {link} leads out of the site")
            elif not target.is_file():
                faults.append(f"{name}: link to {target.name} leads to a missing page")
            elif target not in seen:
                seen.add(target)
                queue.append(target)
    return faults, seen


def check_site(browser, index, screenshots):
    faults, seen = walk(browser, index, screenshots)
    names = [page.name for page in seen]
    maps = [n for n in names if MAP_PAGE.fullmatch(n)]
    players = [n for n in names if PLAYER_PAGE.fullmatch(n)]
    if not maps:
        faults.append("the index links to no map page")
    if PLAYER_PAGES and not players:
        faults.append("no player page was reached")
    print(f"{len(seen)} pages: {len(maps)} map pages, {len(players)} player pages")
    return faults


def check_season(browser, vextrom, folder, screenshots):
    """The example evening recorded in a season database: the standings page and every page and
    image it leads to load too, at a desktop's width and at a phone's; the season's own pages fit
    the phone. The standings of a text-mode season fit it too."""
    index = make_site(vextrom, folder, ["--db", "season.db"])
    standings = index.parent / "standings.htm"
    if not standings.is_file():
        return ["the season run wrote no standings.htm"]
    faults = []
    for width in (DESKTOP, PHONE):
        set_width(browser, width)
        found, seen = walk(browser, index, screenshots, also=[standings], width=width)
        faults += [f"season at {width}: {fault}" for fault in found]
        if not any(MAP_PAGE.fullmatch(link.name) for link in seen):
            faults.append(f"season at {width}: no map page was reached")
        print(f"season at {width} pixels: {len(seen)} pages, standings included")
    chart = index.parent / "images" / "standings.gif"
    if f'<IMG SRC="images/{chart.name}"' not in standings.read_text(encoding="utf-8"):
        faults.append("season: the standings page shows no picture")
    careers = [page for page in seen if CAREER_PAGE.fullmatch(page.name)]
    people = set(re.findall(r'HREF="(person_\d{4,}\.htm)"', standings.read_text(encoding="utf-8")))
    if not people or any(not (index.parent / page).is_file() for page in people):
        faults.append("season: a standings name leads to no career page")
    if not careers:
        faults.append("season: no career page was reached")
    print(f"season: {len(careers)} career pages")

    text_index = make_site(vextrom, folder.with_name(folder.name + "-text"),
                           ["-x", "--db", "season.db"])
    browser.get((text_index.parent / "standings.htm").as_uri())
    faults += [f"text season: {fault}"
               for fault in fit_faults(browser, "standings.htm", PHONE)]
    browser.save_screenshot(str(screenshots / f"standings-text-{PHONE}.png"))
    set_width(browser, DESKTOP)
    return faults


def check_broken_copy(browser, index, folder):
    """A copy of the site with three faults put in; returns what the walk failed to find."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(index.parent, folder)
    first_image = re.search(r'<IMG SRC="([^"]+)"', index.read_text(encoding="latin-1")).group(1)
    (folder / first_image).unlink()
    (folder / "images" / "back.gif").unlink()
    maps = sorted(folder.glob("map_*.htm"))
    maps[-1].unlink()
    faults, _ = walk(browser, folder / index.name)
    expected = [f"index.htm: image {first_image} does not load",
                "index.htm: background",
                f"index.htm: link to {maps[-1].name} leads to a missing page"]
    return [e for e in expected if not any(f.startswith(e) for f in faults)]


def main():
    if len(sys.argv) != 3:
        sys.exit("Usage: site_check.py VEXTROM OUT")
    vextrom, out = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
    index = make_site(vextrom, out / "site")
    screenshots = out / "screenshots"
    shutil.rmtree(screenshots, ignore_errors=True)
    screenshots.mkdir(parents=True)

    with tempfile.TemporaryDirectory(prefix="vextrom-chromium-") as profile:
        try:
            browser = start_browser(profile)
        except WebDriverException as error:
            sys.exit(f"Chromium did not start: {error.msg}")
        try:
            faults = check_site(browser, index, screenshots)
            faults += check_season(browser, vextrom, out / "season", screenshots)
            missed = check_broken_copy(browser, index, out / "broken")
        finally:
            browser.quit()

    for fault in faults:
        print("FAULT:", fault)
    for miss in missed:
        print("The walk did not notice a fault put in:", miss)
    print("Screenshots:", ", ".join(sorted(p.name for p in screenshots.iterdir())),
          "in", screenshots)
    return 1 if faults or missed else 0


if __name__ == "__main__":
    sys.exit(main())
