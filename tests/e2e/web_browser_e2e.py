#!/usr/bin/env python3
"""modemswitch-web in a real browser: Debian's Chromium, headless, driven by
chromedriver through Selenium, on the page of modemswitch-web with
modemswitchd and the virtual modem behind it.

Usage: web_browser_e2e.py --bin DIR --modem VIRTUAL_MODEM --chromium PATH
                          --chromedriver PATH [--screenshot FILE] [TEST ...]
  --screenshot FILE   only make the phone-size screenshot of the page in
                      Russian (scripts/make-screenshots.sh)"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_lib import check, fixture_test, run_tests, wait_for  # noqa: E402
from web_lib import SLOW, Site  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service as DriverService  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--bin", required=True)
parser.add_argument("--modem", required=True)
parser.add_argument("--chromium", required=True)
parser.add_argument("--chromedriver", required=True)
parser.add_argument("--screenshot")
parser.add_argument("tests", nargs="*")
ARGS = parser.parse_args()
BIN = os.path.abspath(ARGS.bin)
PASSWORD = "свет-в-прихожей"


def browser(lang="ru"):
    """A headless Chromium of its own (profile in a fresh folder) at phone size."""
    options = webdriver.ChromeOptions()
    options.binary_location = ARGS.chromium
    profile = tempfile.mkdtemp(prefix="e2e-chromium-")
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=390,844", f"--user-data-dir={profile}", f"--lang={lang}",
                "--no-first-run", "--disable-extensions", "--disable-background-networking"):
        options.add_argument(arg)
    options.add_experimental_option("prefs", {"intl.accept_languages": lang})
    driver = webdriver.Chrome(service=DriverService(ARGS.chromedriver), options=options)
    driver.set_page_load_timeout(SLOW)
    # The window keeps a desktop's least width; the page sees a phone's.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    return driver


class Fixture:
    def __init__(self):
        self.site = Site(BIN, ARGS.modem, password=PASSWORD)
        self.site.start_web()
        self.browsers = []

    def open(self, lang="ru"):
        b = browser(lang)
        self.browsers.append(b)
        b.get(self.site.url("/"))
        return b

    def end(self):
        for b in self.browsers:
            try:
                b.quit()
            except Exception:  # noqa: BLE001 - a browser that died is gone already
                pass
        self.site.end()


def log_in(b, password):
    field = wait_for(lambda: b.find_elements(By.ID, "password"), SLOW, "the login form")[0]
    field.send_keys(password)
    b.find_element(By.ID, "login").click()


def state(b):
    found = b.find_elements(By.ID, "state")
    return found[0].get_attribute("data-state") if found else None


def wait_state(b, wanted, what):
    wait_for(lambda: state(b) == wanted, SLOW, lambda: f"{what}: data-state={state(b)!r}")


def text(b, element_id):
    found = b.find_elements(By.ID, element_id)
    return found[0].text if found and found[0].is_displayed() else ""


def press(b, button_id):
    """A tap on a button once it takes one: the page dims both buttons while
    its last switching is under way."""
    button = b.find_element(By.ID, button_id)
    wait_for(button.is_enabled, SLOW, f"the button {button_id} to take a tap")
    button.click()


def browser_test(body):
    return fixture_test(Fixture)(body)


@browser_test
def a_wrong_password_is_refused_and_the_right_one_lets_in(f):
    b = f.open()
    log_in(b, "неверный")
    wait_for(lambda: "Неверный пароль" in text(b, "message"), SLOW, "the refusal on the page")
    check(state(b) is None, "no switch page without the password")
    log_in(b, PASSWORD)
    wait_state(b, "off", "the page after the login")
    check(b.find_element(By.ID, "on").text == "Включить" and b.find_element(By.ID, "off").text == "Отключить",
          "the window's own words on the buttons")
    check(b.title == "Модем-выключатель", f"the title: {b.title!r}")
    cookies = {c["name"]: c for c in b.get_cookies()}
    check(cookies["session"]["httpOnly"] and cookies["session"].get("sameSite") == "Strict",
          f"the session cookie: {cookies}")


@browser_test
def a_click_sends_ath1_and_shows_on(f):
    b = f.open()
    log_in(b, PASSWORD)
    wait_state(b, "off", "the page after the login")
    press(b, "on")
    wait_for(lambda: f.site.commands() == ["ATH1"], SLOW, lambda: f"ATH1 to the modem: {f.site.commands()}")
    wait_state(b, "on", "the page after «Включить»")
    check(b.find_element(By.ID, "since").text.startswith("с "), "since when")
    press(b, "off")
    wait_state(b, "off", "the page after «Отключить»")
    check(f.site.commands() == ["ATH1", "ATH"], f"then ATH: {f.site.commands()}")


@browser_test
def a_change_from_elsewhere_shows_on_two_pages_without_a_reload(f):
    pages = [f.open(), f.open("en")]
    for b in pages:
        log_in(b, PASSWORD)
        wait_state(b, "off", "the page after the login")
    check(pages[1].find_element(By.ID, "on").text == "On", "English for an English browser")
    # A mark in each page tells a reload from a live update.
    for b in pages:
        b.execute_script("window.__kept = true;")
    code, _, err = f.site.tool("modemswitch-request", "on", "--wait", "10")
    check(code == 0, f"the request tool: {err!r}")
    started = time.monotonic()
    for b in pages:
        wait_state(b, "on", "the change made by modemswitch-request")
    took = time.monotonic() - started
    code, _, err = f.site.tool("modemswitch-request", "off", "--wait", "10")
    for b in pages:
        wait_state(b, "off", "modemswitch-request off")
        check(b.execute_script("return window.__kept === true;"), "no reload")
    print(f"  both pages showed the change {took * 1000:.0f} ms after the tool returned", flush=True)


@browser_test
def unknown_when_modemswitchd_stops_and_working_after_a_restart_of_the_page(f):
    b = f.open()
    log_in(b, PASSWORD)
    wait_state(b, "off", "the page after the login")
    f.site.stop_daemon()
    wait_state(b, "unknown", "modemswitchd stopped")
    wait_for(lambda: "modemswitch не запущен" in text(b, "notrunning"), SLOW, "the line that it does not run")
    f.site.start_daemon()
    wait_state(b, "off", "modemswitchd back")
    check(text(b, "notrunning") == "", "the line goes")

    b.execute_script("window.__kept = true;")
    f.site.stop_web()
    f.site.start_web()
    # The open page connects again by itself and its session still holds.
    code, _, err = f.site.tool("modemswitch-request", "on", "--wait", "10")
    check(code == 0, f"the request tool: {err!r}")
    wait_state(b, "on", "the change after the restart")
    press(b, "off")
    wait_state(b, "off", "a click after the restart")
    check(b.execute_script("return window.__kept === true;"), "no reload")
    wait_for(lambda: f.site.commands() == ["ATH1", "ATH"], SLOW, lambda: f"the modem: {f.site.commands()}")


def screenshot(path):
    f = Fixture()
    try:
        b = f.open()
        log_in(b, PASSWORD)
        wait_state(b, "off", "the page after the login")
        press(b, "on")
        wait_state(b, "on", "the page after «Включить»")
        wait_for(b.find_element(By.ID, "on").is_enabled, SLOW, "the buttons to take taps again")
        wait_for(lambda: b.execute_script("return document.fonts.status === 'loaded';"), SLOW, "the fonts")
        b.save_screenshot(path)
    finally:
        f.end()


TESTS = [
    a_wrong_password_is_refused_and_the_right_one_lets_in,
    a_click_sends_ath1_and_shows_on,
    a_change_from_elsewhere_shows_on_two_pages_without_a_reload,
    unknown_when_modemswitchd_stops_and_working_after_a_restart_of_the_page,
]

if __name__ == "__main__":
    if ARGS.screenshot:
        screenshot(ARGS.screenshot)
        sys.exit(0)
    chosen = [t for t in TESTS if not ARGS.tests or t.__name__ in ARGS.tests]
    sys.exit(run_tests(chosen))
