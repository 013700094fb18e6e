#!/usr/bin/python3
"""The league page in a real browser.

league_check.py VEXTROM_TESTS OUT: has the unit test that writes a league page into a site of its
own (three sites filled by hand in the test PostgreSQL server that VEXTROM_TEST_PG names, names
as images) keep that site as OUT/site, then opens its league.htm in headless Chromium at a
desktop's width (1280 CSS pixels) and at a phone's (390, emulated as a phone), and fails when an
image or the background does not load, a link leads anywhere but to a page of the site's own
forms (map_NNNN.htm, person_NNNN.htm, index.htm: the kept site holds the league page alone, so
they are not there), or the page does not stand the phone as the season's pages must (no wider
than the screen, every name at least 12 CSS pixels high, every image with an ALT). Screenshots
go to OUT/screenshots (league-1280.png, league-390.png).

Runs under Debian's python3 with Debian's selenium, chromium and chromium-driver.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from selenium.common.exceptions import WebDriverException

import site_check

OWN_PAGE = re.compile(r"map_\d{4,}\.htm|person_\d{4,}\.htm|index\.htm")
KEEPING_TEST = "LeaguePageTest.WithNoRegistryOpenTheSitesOwnIsOpenedAndSavedWithTheNamesDrawn"


def make_site(tests, folder):
    """Has the unit test keep its league site in folder; returns the league page's path."""
    shutil.rmtree(folder, ignore_errors=True)
    run = subprocess.run([tests, f"--gtest_filter={KEEPING_TEST}"],
                         env={**os.environ, "VEXTROM_KEEP_LEAGUE_SITE": str(folder)},
                         stdin=subprocess.DEVNULL, capture_output=True, text=True,
                         errors="replace", check=False)
    page = folder / "league.htm"
    if run.returncode != 0 or "[  PASSED  ] 1 test" not in run.stdout or not page.is_file():
        sys.exit(f"The league page test did not keep its site ({run.returncode}):\n"
                 f"{run.stdout}\n{run.stderr}")
    return page


def check_page(browser, page, width, screenshots):
    site_check.set_width(browser, width)
    browser.get(page.as_uri())
    facts = browser.execute_script(site_check.PAGE_FACTS)
    faults = [f"image {src} does not load" for src, url in facts["broken"]
              if browser.execute_async_script(site_check.IMAGE_WIDTH, url) == 0]
    background = facts["background"]
    if background is None or browser.execute_async_script(site_check.IMAGE_WIDTH,
                                                          background) == 0:
        faults.append(f"background {background} does not load")
    if facts["images"] < 20:
        faults.append(f"only {facts['images']} images shown")
    for link in facts["links"]:
        target = site_check.file_of(link)
        if target is None or target.parent != page.parent or not OWN_PAGE.fullmatch(target.name):
            faults.append(f"link {link} is not to a page of the site's own")
    faults += site_check.fit_faults(browser, page.name, width)
    browser.save_screenshot(str(screenshots / f"league-{width}.png"))
    return [f"at {width}: {fault}" for fault in faults]


def main():
    if len(sys.argv) != 3:
        sys.exit("Usage: league_check.py VEXTROM_TESTS OUT")
    if not os.environ.get("VEXTROM_TEST_PG"):
        print("VEXTROM_TEST_PG is not set: no test server, nothing checked")
        return 0
    tests, out = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
    page = make_site(tests, out / "site")
    screenshots = out / "screenshots"
    shutil.rmtree(screenshots, ignore_errors=True)
    screenshots.mkdir(parents=True)
    with tempfile.TemporaryDirectory(prefix="vextrom-chromium-") as profile:
        try:
            browser = site_check.start_browser(profile)
        except WebDriverException as error:
            sys.exit(f"Chromium did not start: {error.msg}")
        try:
            faults = []
            for width in (site_check.DESKTOP, site_check.PHONE):
                faults += check_page(browser, page, width, screenshots)
        finally:
            browser.quit()
    for fault in faults:
        print("FAULT:", fault)
    print("Screenshots:", ", ".join(sorted(p.name for p in screenshots.iterdir())),
          "in", screenshots)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
