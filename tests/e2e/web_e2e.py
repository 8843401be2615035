#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The web page in Debian's headless Chromium, against the desktop binary on the same inputs.

Usage: web_e2e.py WEB_DIR SLOPE_BINARY DEMO_DIR [CASE...]
       web_e2e.py --figures WEB_DIR
       web_e2e.py --screenshots WEB_DIR OUT_DIR

Serves a copy of WEB_DIR on 127.0.0.1 and drives the page, in the cases named (all by default):
  play      the question, answer N, steer with F/G/H until YOUR DEAD, a replay, Q; the screen read
            through the page's hook and through the canvas pixels; the page's recording played by
            `slope --timedemo --dump-screen` ends on the same screen and score
  demo      a desktop demo (?demo=FILE) plays in the page to the demo's own final screen, and the
            tones of its flag catch have the speaker's frequencies and lengths; it keeps no score
  gamepad   a pad steers in joystick play and its button plays again
  faults    a bad ?fps and a missing demo each end with their message and status
  pace      a recording made at 5 frames a second plays at 5 without ?fps, from a file and a link
  hints     the legend, the Caps Lock hint, Esc, the easy keys' box and ?keys=easy, the notice
            after Y with no stick, the sound's button
  scores    the best scores kept in the browser: BEST, the session's line, the table, a damaged
            table reported and kept aside
  storage   what the browser's storage holds that the page did not put there (a bad choice of
            keys, odd keys beside the table) or will not give back (the table): said, and no game
            kept is lost
  quota     a full storage: the game not kept is said, and no replay stays without its table
  windows   two windows of one browser each keep their game beside the other's
  links     a game recorded in tmux and shared with --share plays in the page opened at its link
            (paused, at 4x) to the same final screen and score; a session shared from the page,
            and its recording saved, at YOUR DEAD play in tmux to the page's screen; wrong links
            are each a message
  replays   the best games' replays kept in the browser, played from the table to the game's own
            YOUR DEAD, shared and verified on the desktop; a damaged one set aside
  offline   a first visit fetches each file once, a second visit plays to the question with the
            network cut, and a new version's worker fetches what changed and replaces the cache;
            a server that does not give one of the page's files gets no worker
  portrait, landscape
            a phone at 390 x 844 and at 844 x 390 (mobile emulation, touch through the DevTools
            protocol): a whole session by touch, the page never scrolled or zoomed, and its
            recording played on the desktop
  pads      the pads' readiness: the question's take the first touch, a set just up after a touch
            is dimmed and takes no press until it has settled, the steering pads take one at once
            as the finger comes down; ?pads=no, and a tablet upright, which is no phone
  tilt      tilt to steer through the device-orientation override, and a tap as the button
  board     the page served by slope-board ($SLOPE_BOARD): a game sent with "Send to the board"
            is replayed and ranked there, the board's table beside the page's own shows it (its
            name as text), and its Watch link plays it in the page to the same score; a page on
            another host given ?board= shows and sends to it; a page without a board shows none
  race      a game recorded in tmux and shared, raced on the page from its last screen: the ghost
            on the picture only and the result line; that race shared and played in tmux with its
            ghost; a game played on the page, shared and raced in tmux to its result line; a best
            game raced from the table; today's slope recorded with its day
With --figures it prints, instead, the page's sizes, the time to the question (also with the CPU
slowed four times) and to a link's first frame, CPU use of a blank page, and of the game idle at
the question, while playing and idle at game over, on a desktop and on a phone's layout, the
frame period jitter, and the game's area at four sizes of window.
"""

import base64
import glob
import json
import gzip
import hashlib
import math
import os
import re
import shlex
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

QUESTION = "ARE YOU GOING TO USE A JOYSTICK?"
VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
TIMER_HZ = 1193180
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)
    return condition


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """python3 -m http.server on the copy of the page, ended at the end. Each request it serves
    is a line of `log`."""

    def __init__(self, folder, log=os.devnull):
        self.log = log
        # A port found free may be taken by another test before the server binds it: the server
        # then ends at once, and starts again on another.
        for _ in range(5):
            self.port = free_port()
            with open(log, "w") as out:
                self.process = subprocess.Popen(
                    [sys.executable, "-m", "http.server", str(self.port), "--bind", "127.0.0.1",
                     "--directory", folder], stdout=subprocess.DEVNULL, stderr=out)
            end = time.monotonic() + 60
            while self.process.poll() is None and time.monotonic() < end:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                    return
                except OSError:
                    time.sleep(0.02)
            if self.process.poll() is None:
                self.close()
                break
        raise RuntimeError("the web server did not start")

    def url(self, query=""):
        return "http://127.0.0.1:%d/index.html%s" % (self.port, query)

    def requests(self):
        """The paths asked for so far."""
        with open(self.log) as f:
            return re.findall(r'"GET ([^ ]*) HTTP', f.read())

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def start_browser(profile, downloads=None):
    options = webdriver.ChromeOptions()
    if downloads:
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1000,760",
                 "--autoplay-policy=no-user-gesture-required"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def screen_dump(driver):
    return driver.execute_script("return window.slope_test.screen_dump();")


def wait_for(driver, condition, what, timeout_s=60):
    """Polls `condition` until it gives a true value. A probe that throws (the page's program not
    loaded yet, a page between two loads) counts as not yet, and is tried again."""
    end = time.monotonic() + timeout_s
    last_error = None
    while time.monotonic() < end:
        try:
            value = condition()
        except Exception as error:  # pylint: disable=broad-except
            last_error, value = error, None
        if value:
            return value
        time.sleep(0.02)
    try:
        print(screen_dump(driver)[: 81 * 25], file=sys.stderr)
    except Exception as error:  # pylint: disable=broad-except
        print("the screen could not be read: %s" % error, file=sys.stderr)
    if last_error is not None:
        print("the last probe failed with: %s" % last_error, file=sys.stderr)
    else:
        print("the last probe gave %r" % (value,), file=sys.stderr)
    raise AssertionError("timed out waiting for " + what)


def wait_for_text(driver, text, timeout_s=60):
    return wait_for(driver, lambda: text in screen_dump(driver)[: 81 * 25], repr(text), timeout_s)


def ended(driver):
    return driver.execute_script("return window.slope_test.ended();")


def wait_for_end(driver, timeout_s=60):
    return wait_for(driver, lambda: ended(driver), "the end of the program", timeout_s)


def type_keys(driver, keys):
    ActionChains(driver).send_keys_to_element(driver.find_element(By.ID, "screen"), keys).perform()


def split_dump(dump):
    lines = dump.split("\n")
    text = lines[:25]
    attributes = [[int(a, 16) for a in line.split()] for line in lines[25:50]]
    return text, attributes


def check_canvas(driver):
    """Cells of the game's picture against the screen the game holds, both read while the game
    sleeps: each cell only in its own two colours, a blank all background, a character both,
    equal cells alike; the border colour around the text area. Returns the screen."""
    dump, pixels = driver.execute_script("""
        const dump = window.slope_test.screen_dump();
        const picture = Module.canvas.getContext('2d');
        return [dump, Array.from(picture.getImageData(0, 0, 720, 400).data)];""")
    text, attributes = split_dump(dump)
    chosen = []
    for row in range(1, 26):
        for column in range(1, 81):
            character = text[row - 1][column - 1] if column - 1 < len(text[row - 1]) else " "
            attribute = attributes[row - 1][column - 1]
            if attribute & 0x80:
                continue  # blinking: its look depends on the moment
            if character.isalnum() or (character == " " and len(chosen) % 7 == 0):
                chosen.append((row, column, character, attribute))
    chosen = chosen[:60]
    seen = {}
    for row, column, character, attribute in chosen:
        cell = []
        for y in range(16):
            for x in range(9):
                i = (((row - 1) * 16 + y) * 720 + (column - 1) * 9 + x) * 4
                cell.append((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2])
        fg, bg = VGA[attribute & 15], VGA[(attribute >> 4) & 7]
        where = "cell %d,%d %r attribute %02x" % (row, column, character, attribute)
        check(set(cell) <= {fg, bg}, where + ": colours other than its own on the canvas")
        if character == " ":
            check(all(p == bg for p in cell), where + ": a blank is not all background")
        elif fg != bg:
            check(fg in cell and bg in cell, where + ": no glyph drawn")
        key = (character, attribute)
        if key in seen:
            check(seen[key] == cell, where + ": differs from the same character elsewhere")
        seen[key] = cell
    check(len(seen) >= 5, "too few distinct cells compared on the canvas")
    # The border: the page around the text area in the colour the game set.
    stage, border = driver.execute_script("""
        return [getComputedStyle(document.getElementById('stage')).backgroundColor,
                window.slope_test.border()];""")
    rgb = VGA[border]
    check(stage == "rgb(%d, %d, %d)" % (rgb >> 16, (rgb >> 8) & 255, rgb & 255),
          "the page around the text area is %s, not border colour %d" % (stage, border))
    return dump


def run_desktop(slope, demo_text, work):
    path = os.path.join(work, "page.demo")
    with open(path, "w") as f:
        f.write(demo_text)
    dump = os.path.join(work, "desktop.screen")
    # Each run's screen is new: the program keeps a file that is there already.
    if os.path.exists(dump):
        os.remove(dump)
    result = subprocess.run([slope, "--timedemo", path, "--dump-screen", dump],
                            capture_output=True, text=True, timeout=60)
    with open(dump) as f:
        return result, f.read()



def plays_the_same_on_desktop(driver, slope, work, what, demo_text=None, page_screen=None):
    """The page's recording (or `demo_text`) played by `slope --timedemo`: status 0 and the
    page's last screen (or `page_screen`). Returns the desktop's run."""
    if demo_text is None:
        demo_text = driver.execute_script("return window.slope_test.demo_text();")
    result, desktop_screen = run_desktop(slope, demo_text, work)
    check(result.returncode == 0, "the desktop did not play the %s: %s" % (what, result.stderr))
    check(desktop_screen == (screen_dump(driver) if page_screen is None else page_screen),
          "the %s ends on another screen on the desktop" % what)
    return result

def check_layout(driver, beside):
    """The view of the game's picture: the largest 4:3 area that fits its stage, centred; the
    stage the window's height beside the rest of the page (`beside`), else its width; and the
    picture on it scaled up by whole multiples pixel for pixel, to as many of the view's pixels
    as fit, the browser's smooth filter doing the rest."""
    def placed():
        return driver.execute_script("""
            const stage = document.getElementById('stage');
            const view = document.getElementById('screen');
            return [innerWidth, innerHeight, stage.clientWidth, stage.clientHeight,
                    view.offsetLeft, view.offsetTop, view.offsetWidth, view.offsetHeight,
                    view.width, view.height, devicePixelRatio];""")
    # A resize is laid out as the browser gets to it.
    last = None
    for _ in range(3):
        now = placed()
        if now == last:
            break
        last = now
        time.sleep(0.1)
    inner_w, inner_h, stage_w, stage_h, x, y, w, h, pixels_w, pixels_h, ratio = last
    fit_w = min(stage_w, stage_h * 4 // 3)
    fit_h = min(stage_h, stage_w * 3 // 4)
    where = "in a stage of %dx%d, the view is %dx%d at %d,%d" % (stage_w, stage_h, w, h, x, y)
    check(abs(w - fit_w) <= 1 and abs(h - fit_h) <= 1, where + ": not the largest 4:3 area")
    check(abs(x - (stage_w - w) / 2) <= 1 and abs(y - (stage_h - h) / 2) <= 1,
          where + ": not centred")
    check((stage_h == inner_h and stage_w < inner_w) if beside else stage_w == inner_w,
          "in a window of %dx%d the stage is %dx%d" % (inner_w, inner_h, stage_w, stage_h))
    across, down = max(1, int(w * ratio // 720)), max(1, int(h * ratio // 400))
    check((pixels_w, pixels_h) == (720 * across, 400 * down),
          where + ": its pixels are %dx%d, not %d x %d times the picture's" %
          (pixels_w, pixels_h, across, down))
    wrong = driver.execute_script("""
        const view = document.getElementById('screen');
        const shown = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
        const drawn = Module.canvas.getContext('2d').getImageData(0, 0, 720, 400).data;
        const across = view.width / 720, down = view.height / 400;
        let wrong = 0;
        for (let y = 0; y < view.height; ++y) {
          for (let x = 0; x < view.width; ++x) {
            const at = (y * view.width + x) * 4;
            const from = (Math.floor(y / down) * 720 + Math.floor(x / across)) * 4;
            if (shown[at] !== drawn[from] || shown[at + 1] !== drawn[from + 1] ||
                shown[at + 2] !== drawn[from + 2]) {
              ++wrong;
            }
          }
        }
        return wrong;""")
    check(wrong == 0, where + ": %d of its pixels are not the picture's" % wrong)
    rendering = driver.execute_script(
        "return getComputedStyle(document.getElementById('screen')).imageRendering;")
    check(rendering == "auto", "the view is scaled the rest of the way as %r" % rendering)


def page_files(web_dir):
    """The page's files, as paths from its folder."""
    return sorted(os.path.relpath(os.path.join(top, name), web_dir)
                  for top, _, names in os.walk(web_dir) for name in names)


def case_play(driver, server, slope, work):
    driver.get(server.url("?fps=30"))
    wait_for_text(driver, QUESTION)
    # The game has the keys as it shows, before any click.
    focused = driver.execute_script("return document.activeElement.id;")
    check(focused == "screen", "as the page shows the game the keys go to %r" % focused)
    # The page fetched its program and nothing but its own files, from its own folder.
    fetched = driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name);")
    folder = server.url("").replace("index.html", "")
    own = page_files(os.path.join(work, "site"))
    check({"slope.js", "slope.wasm"} <= {f[len(folder):] for f in fetched} and
          all(f.startswith(folder) and f[len(folder):] in own for f in fetched),
          "the page fetched %r" % fetched)
    # The game fills the window at 4:3, beside the rest of the page where the window is wide
    # enough, else above it.
    for width, height in ((1280, 800), (1920, 1080), (1000, 900)):
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        wait_for(driver, lambda: driver.execute_script("return innerWidth;") == width, "the size")
        check_layout(driver, width - height * 4 / 3 >= 200)
        if width == 1280:
            # Beside the game, the rest of the page widens for the table, to be read. (Clicked
            # by the page's script: the window is not the size the page is laid out at.)
            show_scores = "document.getElementById('show-scores').click();"
            driver.execute_script(show_scores)
            side_w, size = driver.execute_script("""
                return [document.getElementById('side').offsetWidth,
                        parseFloat(getComputedStyle(document.getElementById('table')).fontSize)];""")
            check(side_w >= 360 and size >= 11,
                  "beside the game the table is %r wide in letters of %r pixels" % (side_w, size))
            check_layout(driver, True)
            driver.execute_script(show_scores)
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    wait_for(driver, lambda: driver.execute_script("return innerWidth;") == 1000, "the window")
    check_layout(driver, False)
    # With a mouse and a keyboard the page shows no pads, unless asked.
    check(not driver.find_element(By.ID, "pads").is_displayed(), "pads on a desktop")
    # The note asks for a click while the game has no focus; a click gives it.
    note = driver.find_element(By.ID, "note")
    check(not note.is_displayed(), "the focus note shows while the game has the focus")
    driver.execute_script("document.getElementById('screen').blur();")
    check(note.is_displayed(), "no note says to click the game when it has no focus")
    driver.find_element(By.ID, "screen").click()
    check(not note.is_displayed(), "a click does not give the game the focus")
    # Keyboard play never touches the Gamepad API, which would set the browser polling for pads.
    driver.execute_script("""
        window.pad_reads = 0;
        const pads = navigator.getGamepads.bind(navigator);
        navigator.getGamepads = () => { window.pad_reads++; return pads(); };""")
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    check_canvas(driver)
    # In play too, as the slope moves under the skier, the view shows the picture.
    check_layout(driver, False)
    # On a desktop a click on the game gives it the keys and steers nothing.
    log_typed(driver)
    ActionChains(driver).move_to_element_with_offset(
        driver.find_element(By.ID, "screen"), 200, 0).click().perform()
    check(typed(driver) == [], "a click on the game typed %r" % typed(driver))
    # The game's keys do not reach the page: no scrolling, no browser shortcut.
    driver.execute_script("""
        window.keys_prevented = [];
        document.addEventListener('keydown', e => window.keys_prevented.push(e.defaultPrevented));""")
    type_keys(driver, "G " + Keys.ARROW_DOWN + Keys.TAB)
    prevented = driver.execute_script("return window.keys_prevented;")
    check(prevented == [True] * 4, "keys reached the page: %r" % prevented)
    # The browser's own keys are left to it: reloading, its tools, the system's.
    kept = driver.execute_script("""
        return [['F5', false], ['F12', false], ['r', true]].map(([key, meta]) => {
          const event = new KeyboardEvent('keydown', {key: key, metaKey: meta, bubbles: true,
                                                      cancelable: true});
          document.getElementById('screen').dispatchEvent(event);
          return event.defaultPrevented;
        });""")
    check(kept == [False] * 3, "the browser's own keys F5, F12 and Meta+R were taken: %r" % kept)
    # Steer about until a tree is hit, the first game and then the replay.
    for game in range(2):
        steps = 0
        while "YOUR DEAD" not in screen_dump(driver)[: 81 * 25]:
            type_keys(driver, "FGH"[steps % 3])
            steps += 1
            time.sleep(0.15)
            check(steps < 600, "game %d never ended" % (game + 1))
            if steps >= 600:
                return
        if game == 0:
            check_canvas(driver)
            # At game over in keyboard play the program sleeps until a key: nothing is shown.
            last_shown = "const log = Module.slope.frame_log; return log[log.length - 1];"
            time.sleep(0.3)
            shown = driver.execute_script(last_shown)
            time.sleep(1)
            check(driver.execute_script(last_shown) == shown,
                  "the page woke at game over with nothing to show")
            check(driver.execute_script("return window.pad_reads;") == 0,
                  "keyboard play asked the browser for gamepads")
            # "Save recording" at YOUR DEAD, the session going on: the recording is cut short
            # there, and the desktop plays it to this screen, with one line and status 0.
            dead_screen = screen_dump(driver)
            cut_text = driver.execute_script("return window.slope_test.demo_text();")
            check(re.search(r"\nend \d+\n$", cut_text) is None,
                  "the recording taken at YOUR DEAD has an end line")
            result, desktop_screen = run_desktop(slope, cut_text, work)
            check(result.returncode == 0,
                  "the desktop did not play the recording taken at YOUR DEAD: " + result.stderr)
            check("the recording was cut short here" in result.stderr,
                  "the recording taken at YOUR DEAD said: " + result.stderr)
            check(desktop_screen == dead_screen,
                  "the recording taken at YOUR DEAD ends on another screen on the desktop")
            type_keys(driver, " ")
            wait_for(driver, lambda: "YOUR DEAD" not in screen_dump(driver)[: 81 * 25],
                     "the replay")
    type_keys(driver, "Q")
    end = wait_for_end(driver)
    check(end["status"] == 0, "Q ended with status %r" % end["status"])
    check("ended" in driver.find_element(By.ID, "ended").text,
          "the page does not say that the game has ended")
    check(driver.find_element(By.ID, "again").is_displayed(), "no Play again button")
    # Nor, once the program has ended, does the page ask for a click on the game.
    driver.execute_script("document.getElementById('screen').blur();")
    check(not driver.find_element(By.ID, "note").is_displayed(),
          "once the program has ended the page still asks for a click on the game")
    page_screen = screen_dump(driver)
    demo_text = driver.execute_script("return window.slope_test.demo_text();")
    # "Save recording" downloads the same demo.
    driver.find_element(By.ID, "save").click()
    saved = os.path.join(work, "downloads", "slope.demo")
    wait_for(driver, lambda: os.path.exists(saved) and open(saved).read() == demo_text,
             "the saved recording", 10)
    check(re.match(r"slope-demo [13]\n", demo_text), "the page's recording is not a demo file")
    check(re.search(r"\nend \d+\n$", demo_text) is not None,
          "the page's recording does not end with the run")
    result = plays_the_same_on_desktop(driver, slope, work, "page's demo", demo_text, page_screen)
    # A key typed just as a tree is hit may start one more game.
    games = re.search(r"games (\d+),", result.stdout)
    check(games is not None and int(games.group(1)) >= 2,
          "the desktop did not play the page's games: " + result.stdout)
    # Play again starts afresh at the question.
    driver.find_element(By.ID, "again").click()
    wait_for_text(driver, QUESTION)
    check(not ended(driver), "the new run has ended already")


def stored(driver, key):
    return driver.execute_script("return localStorage.getItem(arguments[0]);", key)


def case_demo(driver, server, demo_dir, work):
    name = "flag_catch.demo"
    shutil.copy(os.path.join(demo_dir, name), os.path.join(work, "site", name))
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    scores_before = stored(driver, "slope/scores")
    driver.get(server.url("?fps=60&demo=" + name))
    # A key other than Q lets the page start its sound, and leaves the playback alone.
    wait_for(driver, lambda: driver.execute_script("return !!(window.Module && Module.slope);"),
             "the page's program")
    driver.execute_script("""
        window.waves = [];
        const make = BaseAudioContext.prototype.createPeriodicWave;
        BaseAudioContext.prototype.createPeriodicWave = function (real, imag, options) {
          window.waves.push({real: Array.from(real), imag: Array.from(imag)});
          return make.call(this, real, imag, options);
        };""")
    type_keys(driver, "x")
    end = wait_for_end(driver, timeout_s=60)
    check(end["status"] == 0, "the desktop demo ended with status %r: %s" %
          (end["status"], end["message"]))
    with open(os.path.join(demo_dir, "flag_catch.ending")) as f:
        ending = f.read().split("\n", 1)[1]
    check(screen_dump(driver) == ending, "the desktop demo ends on another screen in the page")
    # A demo played back is not the player's game: it keeps no score.
    check(stored(driver, "slope/scores") == scores_before, "the demo's games were kept as scores")
    # The flag's jingle: seven rising notes, each a tone and its silence, on the audio clock one
    # after the other, at 1193180 / divisor Hz for duration x 2048 / 1193180 s.
    tones = driver.execute_script("return window.slope_test.tones();")
    check(len(tones) >= 28, "the flag catches played %d tones" % len(tones))
    # The first jingle may start before the key that lets the page play sound: the first one
    # wholly on the audio clock is checked.
    jingles = [tones[i:i + 14] for i in range(0, len(tones) - 13, 14)]
    on_audio = [j for j in jingles if all(t["start_s"] >= 0 for t in j)]
    if not check(on_audio, "no jingle was put on the audio clock"):
        return
    jingle = on_audio[0]
    notes = [t for t in jingle if t["divisor"] != 0]
    check(len(notes) == 7, "the jingle has %d notes" % len(notes))
    check(all(a["divisor"] > b["divisor"] for a, b in zip(notes, notes[1:])),
          "the jingle's notes do not rise")
    for t in jingle:
        if t["divisor"]:
            check(abs(t["frequency_hz"] - TIMER_HZ / t["divisor"]) < 1e-6, "a note's frequency")
        check(abs(t["length_s"] - t["ticks"] * 2048 / TIMER_HZ) < 1e-9, "a tone's length")
    for a, b in zip(jingle, jingle[1:]):
        check(abs(abs(b["start_s"]) - abs(a["start_s"]) - a["length_s"]) < 1e-6,
              "a tone does not start where the one before it ended")
    check(driver.execute_script("return window.slope_test.voices_started();") >= 7,
          "the jingle's notes were not played through Web Audio")
    # Each note the speaker's square wave: its odd harmonics alone, the nth 4 / (pi n) strong.
    waves = driver.execute_script("return window.waves;")
    square = [not any(w["real"]) and len(w["imag"]) > 2 and
              all(abs(a - (4 / (math.pi * n) if n % 2 else 0)) < 1e-6
                  for n, a in enumerate(w["imag"]) if n) for w in waves]
    check(square and all(square), "of the notes' %d waves, square: %r" % (len(waves), square))
    check(sum(t["ticks"] for t in jingle) == 245,
          "the jingle lasts %d ticks" % sum(t["ticks"] for t in jingle))
    # C D E F G A B: whole tones but for the half tone from E to F.
    semitones = [round(12 * math.log2(b["frequency_hz"] / a["frequency_hz"]), 2)
                 for a, b in zip(notes, notes[1:])]
    check(all(abs(s - w) < 0.1 for s, w in zip(semitones, [2, 2, 1, 2, 2, 2])),
          "the jingle's steps are %r semitones, not a major scale" % semitones)


def case_gamepad(driver, server, slope, work):
    """A pad (the page's Gamepad API, stood in for) steers in joystick mode; its second button
    starts a new game at YOUR DEAD; the recording plays the same on the desktop."""
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    driver.execute_script("""
        window.pad = {axes: [0, 0], buttons: [{pressed: false}, {pressed: false}]};
        navigator.getGamepads = () => [window.pad, null, null, null];""")
    type_keys(driver, "Y" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    readings = set()

    def read_until(wanted):
        """Takes the readings recorded so far; true once one of `wanted` is among them, or the
        game is over."""
        for line in driver.execute_script("return window.slope_test.demo_text();").split("\n"):
            if line.startswith("stick 0 "):
                readings.add(int(line.split()[-1]))
        return bool(readings & wanted) or "YOUR DEAD" in screen_dump(driver)[: 81 * 25]

    for x, wanted in ((1, {255}), (-1, {0}), (0, {127, 128}), (1, {255})):
        driver.execute_script("window.pad.axes[0] = arguments[0];", x)
        wait_for(driver, lambda: read_until(wanted), "a stick reading of %r" % wanted, 30)
        if "YOUR DEAD" in screen_dump(driver)[: 81 * 25]:
            break
    # Full left, the centre and full right, as the desktop maps a stick's ends.
    check({0, 255} <= readings and (128 in readings or 127 in readings),
          "the pad's x axis read as %r" % sorted(readings))
    wait_for_text(driver, "YOUR DEAD", 60)
    # Held until the game has seen it, however slowly the page runs. The first pad's second
    # button is the PC's button 2 of stick A (STRIG 4 and 5); the second pad's first, button 1 of
    # stick B (STRIG 2 and 3): the recording says which the game saw pressed.
    for pad, button, strig in (("pad", 1, {4, 5}), ("second", 0, {2, 3})):
        driver.execute_script("""
            window.second = {axes: [0, 0], buttons: [{pressed: false}, {pressed: false}]};
            navigator.getGamepads = () => [window.pad, window.second, null, null];
            window[arguments[0]].buttons[arguments[1]].pressed = true;""", pad, button)
        wait_for(driver, lambda: "YOUR DEAD" not in screen_dump(driver)[: 81 * 25],
                 "a new game from the %s's button %d" % (pad, button))
        driver.execute_script("window[arguments[0]].buttons[arguments[1]].pressed = false;",
                              pad, button)
        pressed = [int(line.split()[1]) for line in
                   driver.execute_script("return window.slope_test.demo_text();").split("\n")
                   if line.startswith("button ") and line.endswith(" -1")]
        check(pressed and pressed[-1] in strig,
              "the %s's button %d read as STRIG %r" % (pad, button, pressed[-1:]))
        wait_for_text(driver, "YOUR DEAD", 60)
    type_keys(driver, "Q")
    check(wait_for_end(driver)["status"] == 0, "Q did not end the run")
    plays_the_same_on_desktop(driver, slope, work, "pad's demo")


def cursor_shown(driver, row, column):
    """Whether the cursor's underline (scan lines 13 and 14 of its cell, on black) is on the
    game's picture."""
    data = driver.execute_script("""
        const context = Module.canvas.getContext('2d');
        const x = arguments[1] * 9, y = arguments[0] * 16 + 13;
        return Array.from(context.getImageData(x, y, 9, 2).data);""", row - 1, column - 1)
    return all(data[i] or data[i + 1] or data[i + 2] for i in range(0, len(data), 4))


def case_pace(driver, server, slope, work):
    """A recording plays at the rate it was played at unless ?fps= gives another, from a file
    (?demo=) as from a link: a session recorded at 5 frames a second takes at least three
    quarters of its frames' time at 5 (the default 15 is three times as fast). Timed from below
    only: a busy machine is slower, never faster."""
    driver.get(server.url("?fps=5"))
    wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    wait_for(driver, lambda: "00:03" in rows(driver)[3], "TIME at 00:03")
    demo_text = driver.execute_script("return window.slope_test.demo_text();")
    with open(os.path.join(work, "site", "five.demo"), "w") as f:
        f.write(demo_text)
    verified = subprocess.run([slope, "--verify", os.path.join(work, "site", "five.demo")],
                              capture_output=True, text=True, timeout=60, check=False)
    counted = re.search(r"^game 1: score \d+, (\d+) frames", verified.stdout, re.M)
    if not check(counted, "--verify of the page's recording: %s" % verified.stderr):
        return
    frames = int(counted.group(1))
    check(frames >= 10, "the recording at 5 frames a second holds %d frames" % frames)
    for what, url in (("a file", server.url("?demo=five.demo")),
                      ("a link", link_of(server.url(), demo_text))):
        driver.get("about:blank")
        started = time.monotonic()
        driver.get(url)
        end = wait_for_end(driver, timeout_s=120)
        took = time.monotonic() - started
        check(end["status"] == 0, "%s ended with %r" % (what, end))
        check(took >= 0.75 * frames / 5, "%s: %d frames played in %.2f s, not at 5 frames a second"
              % (what, frames, took))


def case_faults(driver, server, work):
    # Ctrl+C at the question is the break, as in the terminal: "*Break*" and status 130. Pressed
    # as the cursor blinks off, the canvas still shows the cursor at its place, the line after
    # the break's, once the program has ended.
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    row = next(i for i, line in enumerate(rows(driver)) if QUESTION in line) + 1
    column = rows(driver)[row - 1].index(QUESTION) + len(QUESTION) + 2
    wait_for(driver, lambda: cursor_shown(driver, row, column), "the cursor")
    wait_for(driver, lambda: not cursor_shown(driver, row, column), "the cursor to blink off")
    ActionChains(driver).key_down(Keys.CONTROL).send_keys_to_element(
        driver.find_element(By.ID, "screen"), "c").key_up(Keys.CONTROL).perform()
    end = wait_for_end(driver)
    check(end["status"] == 130, "Ctrl+C at the question ended with %r" % end)
    check(rows(driver)[row].startswith("*Break*"), "the break reads %r" % rows(driver)[row])
    check("*Break*" not in text_of(driver, "session"),
          "the break is said again under the game: %r" % text_of(driver, "session"))
    check(cursor_shown(driver, row + 2, 1), "no cursor once the program has ended")

    with open(os.path.join(work, "site", "bad.demo"), "w") as f:
        f.write("slope-demo 1\nclock 2 11:03:52\nsomething else\n")
    # A bad option, a demo that is not there or not a demo, a name that is not a file's here.
    for query, status, message in (("?fps=500", 2, "--fps"),
                                   ("?demo=missing.demo", 2, "missing.demo"),
                                   ("?demo=bad.demo", 2, "bad.demo:3: bad line"),
                                   ("?demo=../x.demo", 2, "not the name"),
                                   ("?demo=.x.demo", 2, "not the name")):
        driver.get(server.url(query))
        end = wait_for(driver, lambda: driver.find_element(By.ID, "ended").text, query, 20)
        check(message in end, "%s: the page says %r" % (query, end))
        check(("status %d" % status) in end, "%s: not status %d: %r" % (query, status, end))


def asking(driver):
    return driver.execute_script("return window.slope_test.asking();")


def text_of(driver, element_id):
    return driver.execute_script(
        "return document.getElementById(arguments[0]).textContent;", element_id)


def canvas_cell(driver, row, column):
    """The colours the game's picture shows in one cell, as 0xRRGGBB."""
    data = driver.execute_script("""
        const context = Module.canvas.getContext('2d');
        return Array.from(context.getImageData(arguments[1] * 9, arguments[0] * 16, 9, 16).data);""",
                                 row - 1, column - 1)
    return {(data[i] << 16) | (data[i + 1] << 8) | data[i + 2] for i in range(0, len(data), 4)}


def shows_pause(driver):
    """The pause's notice, bright white on blue, stands on the canvas over row 12."""
    cell = canvas_cell(driver, 12, 40)
    return VGA[1] in cell and cell <= {VGA[1], VGA[15]}


def rows(driver):
    return screen_dump(driver).split("\n")[:25]


def skier_column(driver):
    """The column of the skier's head, or None while something stands over it."""
    column = rows(driver)[18].find("O", 0, 30)
    return column + 1 if column >= 0 else None


def game_over(driver):
    return "YOUR DEAD" in screen_dump(driver)[: 81 * 25]


def shown_score(driver):
    digits = rows(driver)[1][31:36].strip()
    return int(digits) if digits.isdigit() else 0


def steer_while_playing(driver):
    """A steer for steer_into_a_tree that presses a key only while the skier is still in play,
    looked at and pressed in one go between two of the game's frames: a key typed a moment after
    YOUR DEAD would start another game the case never saw."""
    def steer(key):
        driver.execute_script("""
            const dump = window.slope_test.screen_dump();
            if (window.slope_test.asking() !== 'play' || dump.slice(0, 81 * 25).includes('YOUR DEAD')) {
              return;
            }
            document.getElementById('screen').dispatchEvent(
                new KeyboardEvent('keydown', {key: arguments[0], bubbles: true, cancelable: true}));""",
                              key)
    return steer


def steer_into_a_tree(driver, steer):
    """Steers under the lowest tree above the skier until one hits: `steer` takes "F", "G" or
    "H" and presses it however the case steers."""
    pressed = None
    end = time.monotonic() + 120
    while True:
        check(time.monotonic() < end, "no tree hit the skier in two minutes")
        if time.monotonic() >= end:
            return
        # The screen and what is asked read together: a key that came after YOUR DEAD would
        # start another game.
        dump, now = driver.execute_script(
            "return [window.slope_test.screen_dump(), window.slope_test.asking()];")
        lines = dump.split("\n")[:25]
        if "YOUR DEAD" in dump[: 81 * 25] or now != "play":
            return
        trunks = [(row, line.find("\u2551", 1, 29)) for row, line in enumerate(lines[:16])]
        trunks = [(row, column + 1) for row, column in trunks if column >= 0]
        head = lines[18].find("O", 0, 30) + 1 or None
        if trunks and head is not None:
            target = max(trunks)[1]
            wanted = "F" if target < head else "H" if target > head else "G"
            if wanted != pressed:
                steer(wanted)
                pressed = wanted
        time.sleep(0.02)


def case_hints(driver, server, work):
    """What stands beside the screen on the page, and the keys that go with it."""
    # Slowly: straight on from column 20, no tree can reach the skier in the first seven seconds
    # of a game at 5 frames a second (the first falls in column 10, the next starts in frame 22).
    driver.get(server.url("?fps=5"))
    wait_for_text(driver, QUESTION)
    check(text_of(driver, "legend") == "P pause \u00b7 Q quits at YOUR DEAD or in the pause",
          "the legend under the game reads %r" % text_of(driver, "legend"))
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    # Esc pauses as P does: the notice on the canvas, the pause's pads; a key goes on.
    type_keys(driver, Keys.ESCAPE)
    wait_for(driver, lambda: asking(driver) == "pause" and shows_pause(driver), "Esc's pause")
    type_keys(driver, "x")
    wait_for(driver, lambda: asking(driver) == "play" and not shows_pause(driver),
             "play to go on after the pause")
    # A lower-case key: the hint under the game, with the page's way to the easy keys; an
    # upper-case one takes it away.
    type_keys(driver, "f")
    wait_for(driver, lambda: "Caps Lock is off" in text_of(driver, "hint"), "the Caps Lock hint")
    check("tick Easy keys below" in text_of(driver, "hint"),
          "the hint reads %r" % text_of(driver, "hint"))
    type_keys(driver, "G")
    wait_for(driver, lambda: text_of(driver, "hint") == "", "the hint to go")
    steer_into_a_tree(driver, steer_while_playing(driver))
    wait_for(driver, lambda: asking(driver) == "game_over", "game over beside the screen")
    type_keys(driver, "Q")
    wait_for_end(driver)

    # ?pads=yes shows the pads without a touch screen, and they type as the keys do.
    driver.get(server.url("?pads=yes"))
    wait_for_text(driver, QUESTION)
    wait_for(driver, lambda: driver.find_elements(
        By.CSS_SELECTOR, '.pads.current.ready [data-keys="N Enter"]'), "the Keys pad")[0].click()
    wait_for_text(driver, "SCORE")
    check(asking(driver) == "play", "the Keys pad did not answer the question")

    # The easy keys' box is remembered, and the next start steers with them.
    driver.find_element(By.ID, "easy").click()
    check(stored(driver, "slope/keys") == "easy", "the box was not remembered")
    check(driver.find_element(By.ID, "keys-note").is_displayed(), "no word of when it counts")
    driver.get(server.url("?fps=30"))
    wait_for_text(driver, QUESTION)
    check(driver.find_element(By.ID, "easy").is_selected(), "the box forgot its tick")
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    start = wait_for(driver, lambda: skier_column(driver), "the skier")
    type_keys(driver, "h")
    wait_for(driver, lambda: (skier_column(driver) or 0) > start + 2 or game_over(driver),
             "a lower-case h to steer with the easy keys")
    check(text_of(driver, "hint") == "", "the hint showed with the easy keys")
    check("\nkeys easy\n" in driver.execute_script("return window.slope_test.demo_text();"),
          "the recording does not say it was played with the easy keys")
    driver.find_element(By.ID, "easy").click()
    check(stored(driver, "slope/keys") == "exact", "the untick was not remembered")
    # The next start keeps the exact keys, with no word of them.
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    check(not driver.find_element(By.ID, "easy").is_selected() and
          not driver.find_element(By.ID, "keys-note").is_displayed() and
          stored(driver, "slope/keys") == "exact",
          "a stored choice of the exact keys: the box %r, the note %r, kept %r" %
          (driver.find_element(By.ID, "easy").is_selected(), text_of(driver, "keys-note"),
           stored(driver, "slope/keys")))
    # ?keys=easy wins over the box, until the box is changed: then the box counts from the
    # next start.
    driver.get(server.url("?keys=easy"))
    wait_for_text(driver, QUESTION)
    check(driver.find_element(By.ID, "easy").is_selected(), "?keys=easy does not tick the box")
    check("\nkeys easy\n" in driver.execute_script("return window.slope_test.demo_text();"),
          "?keys=easy does not record the easy keys")
    driver.find_element(By.ID, "easy").click()
    driver.refresh()
    wait_for_text(driver, QUESTION)
    check(not driver.find_element(By.ID, "easy").is_selected() and "\nkeys easy\n" not in
          driver.execute_script("return window.slope_test.demo_text();"),
          "the box unticked on a page at ?keys=easy: the next start has the easy keys")

    # Y with no stick: the page says none is connected and that the device has no tilt, and says
    # no more once a pad appears. Slowly, for the first tree hits a skier left to slide.
    driver.get(server.url("?fps=5"))
    wait_for_text(driver, QUESTION)
    driver.execute_script("""
        window.pad = null;
        navigator.getGamepads = () => [window.pad, null, null, null];""")
    type_keys(driver, "Y" + Keys.ENTER)
    wait_for(driver, lambda: "No joystick is connected" in text_of(driver, "hint") and
             "no tilt readings" in text_of(driver, "hint"), "the notice of no stick")
    driver.execute_script(
        "window.pad = {axes: [0, 0], buttons: [{pressed: false}, {pressed: false}]};")
    wait_for(driver, lambda: text_of(driver, "hint") == "", "the notice to go with a pad")

    # A tone put on the audio clock ahead of time stops with the sound turned off, rather than
    # playing once it is turned on again.
    scheduled = driver.execute_script("""
        const devices = Module.slope;
        devices.start_audio();
        devices.play_tone(440, 2712, 10, devices.audio.currentTime + 30, 0.2, true, 0.1);
        return devices.voices.length;""")
    check(scheduled == 1, "a tone ahead of time is %r voices" % scheduled)
    # The sound's button reads what it does.
    mute = driver.find_element(By.ID, "mute")
    check(mute.text == "Sound off", "with the sound on, its button reads %r" % mute.text)
    for muted, reads in ((True, "Sound on"), (False, "Sound off")):
        mute.click()
        check(mute.text == reads and driver.execute_script("return Module.slope.muted;") == muted,
              "the sound's button reads %r with the sound %s" % (mute.text,
                                                                   "off" if muted else "on"))
        if muted:
            check(driver.execute_script("return Module.slope.voices.length;") == 0,
                  "the tone ahead of time still waits to play")
    # The bar's buttons leave the keys with the game, for the next key to steer.
    for button in ("mute", "show-scores", "show-scores", "mute"):
        driver.find_element(By.ID, button).click()
        focused = driver.execute_script("return document.activeElement.id;")
        check(focused == "screen", "after a click on %s the keys go to %r" % (button, focused))
    # A page whose sound is turned off before anything allowed it makes no audio context for it
    # at the next key.
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    mute = driver.find_element(By.ID, "mute")
    mute.click()
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    check(driver.execute_script("return Module.slope.audio;") is None,
          "the page with its sound off made an audio context")


def play_a_game_to_the_end(driver, url):
    """Answers N, steers into a tree and quits at YOUR DEAD."""
    driver.get(url)
    wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    steer_into_a_tree(driver, steer_while_playing(driver))
    wait_for(driver, lambda: asking(driver) == "game_over", "game over")
    wait_for(driver, lambda: text_of(driver, "best").startswith("BEST "), "BEST")
    type_keys(driver, "Q")
    wait_for_end(driver)


def kept_scores(driver):
    """The scores of the table the browser keeps, best first."""
    lines = (stored(driver, "slope/scores") or "").split("\n")
    check(lines[0] == "slope-scores 2", "the browser keeps %r" % lines)
    return [int(line.split()[0]) for line in lines[1:] if line]


def case_scores(driver, server, work):
    """The ten best kept in the browser's storage, with the desktop's rules. A key that lands
    just after YOUR DEAD may play one game more: what is checked follows the table."""
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    driver.execute_script("localStorage.clear();")
    # With no game kept the table says so, and offers no game to replay, share or race.
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    table = table_shown(driver)
    offered = driver.execute_script(
        "return [...document.querySelectorAll('#best-runs button')].map(b => b.textContent);")
    check("No games kept yet" in table and offered == [],
          "with no game kept the table reads %r and offers %r" % (table, offered))
    url = server.url("?fps=30")
    play_a_game_to_the_end(driver, url)
    kept = kept_scores(driver)
    check(kept != [], "no game was kept")
    # The browser keeps the table and the replays it names, and nothing the program only works
    # with (the lock it writes under, a table half written).
    named = re.findall(r"replay-\w+\.demo", stored(driver, "slope/scores") or "")
    check(slope_keys(driver) == sorted(["slope/scores"] + ["slope/" + n for n in named]),
          "the browser keeps %r" % slope_keys(driver))
    best = kept[0] if kept else -1
    check(text_of(driver, "best") == "BEST %d" % best, "BEST reads %r with a table of %r" %
          (text_of(driver, "best"), kept))
    session = text_of(driver, "session")
    check(session == "Best this session %d, 1st of your ten best; all-time best %d" %
          (best, best), "the session's line reads %r" % session)
    check(driver.find_element(By.ID, "scores").is_displayed(), "the table is not shown at the end")
    check(re.search(r"\n 1 +%d .* keys +yes\n" % best, text_of(driver, "table")) is not None,
          "the table reads %r" % text_of(driver, "table"))
    # The next visit shows BEST before its first game; a table opened before a game is read
    # again at its YOUR DEAD.
    driver.get(url)
    wait_for_text(driver, QUESTION)
    wait_for(driver, lambda: text_of(driver, "best") == "BEST %d" % best, "BEST on a new visit")
    driver.find_element(By.ID, "show-scores").click()
    before = text_of(driver, "table").count("\n")
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    steer_into_a_tree(driver, steer_while_playing(driver))
    wait_for(driver, lambda: asking(driver) == "game_over", "game over")
    wait_for(driver, lambda: text_of(driver, "table").count("\n") == before + 1,
             "the open table to show the game at its YOUR DEAD")
    type_keys(driver, "Q")
    wait_for_end(driver)

    # A damaged table: the table says so, the next game starts a new one, and the old text is
    # kept aside.
    damaged = "<html>not a table</html>\n"
    driver.execute_script("localStorage.setItem('slope/scores', arguments[0]);", damaged)
    driver.get(url)
    wait_for_text(driver, QUESTION)
    driver.find_element(By.ID, "show-scores").click()
    wait_for(driver, lambda: "is not a table of best scores" in text_of(driver, "table"),
             "the damaged table to be reported")
    play_a_game_to_the_end(driver, url)
    check("moved aside to /localStorage/slope/scores.bad" in text_of(driver, "session"),
          "no word of the damaged table: %r" % text_of(driver, "session"))
    check(stored(driver, "slope/scores.bad") == damaged, "the damaged table was not kept aside")
    check(kept_scores(driver) != [], "no new table after the damaged one")


def question_or_end(driver):
    """Waits for the question, or for the program to end before it: whether the question came."""
    wait_for(driver, lambda: ended(driver) or QUESTION in screen_dump(driver)[: 81 * 25],
             "the question or the end")
    return not ended(driver)


def start_afresh(driver, server):
    """The page loaded once with nothing kept in the browser's storage."""
    driver.get(server.url())
    wait_for(driver, lambda: driver.execute_script("return !!window.slope_test;"), "the page")
    driver.execute_script("localStorage.clear();")


def on_every_load(driver, script):
    """Runs `script` before the page's own, on every load from now on: an identifier for
    forget_on_every_load."""
    return driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                  {"source": script})["identifier"]


def forget_on_every_load(driver, identifier):
    driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                           {"identifier": identifier})


def slope_keys(driver):
    return sorted(driver.execute_script(
        "return Object.keys(localStorage).filter(k => k.startsWith('slope/'));"))


def table_shown(driver):
    """Opens the table of scores: its text."""
    driver.find_element(By.ID, "show-scores").click()
    return wait_for(driver, lambda: text_of(driver, "table"), "the table of scores")


def case_storage(driver, server, work):
    """What a browser's storage holds that the page did not put there, or will not give back:
    each is said, and no game kept is lost."""
    # A stored choice of keys that is neither: dropped with a word, and the game plays.
    start_afresh(driver, server)
    driver.execute_script("localStorage.setItem('slope/keys', 'sideways');")
    driver.get(server.url())
    if check(question_or_end(driver), "a stored choice of keys ended the page: %r" %
             text_of(driver, "ended")):
        note = driver.find_element(By.ID, "keys-note")
        check(note.is_displayed() and "'sideways'" in note.text,
              "no word of the stored keys dropped: %r" % note.text)
        check(stored(driver, "slope/keys") is None, "the bad choice of keys is still kept")
        check(not driver.find_element(By.ID, "easy").is_selected(), "the box is ticked")

    # Keys the page never writes beside a real table: each is said, the table is read and added
    # to, and the replay of its game is kept.
    url = server.url("?fps=30")
    play_a_game_to_the_end(driver, url)
    first = kept_scores(driver)
    kept_before = {key: stored(driver, key) for key in slope_keys(driver)}
    odd = ["slope/replay-/x", "slope/scores/x"]
    # Put first, so that they come before the table however the browser orders its keys.
    driver.execute_script("""
        localStorage.clear();
        for (const key of arguments[0]) localStorage.setItem(key, 'x');
        for (const [key, text] of Object.entries(arguments[1])) localStorage.setItem(key, text);""",
                          odd, kept_before)
    driver.get(url)
    wait_for_text(driver, QUESTION)
    table = table_shown(driver)
    check(re.search(r"\n 1 +%d " % first[0], table) is not None,
          "with odd keys beside it the table reads %r" % table)
    for key in odd:
        check(key + " in this browser's storage is not a file of the best scores" in table,
              "no word of %s: %r" % (key, table))
    wait_for(driver, lambda: text_of(driver, "best") == "BEST %d" % first[0], "BEST")
    play_a_game_to_the_end(driver, url)
    now = kept_scores(driver)
    check(len(now) == len(first) + 1, "the table went from %r to %r" % (first, now))
    replays = [key for key in kept_before if key.startswith("slope/replay-")]
    check(replays and all(stored(driver, key) == kept_before[key] and
                          key[len("slope/"):] in stored(driver, "slope/scores") for key in replays),
          "the first game's replay was not kept: %r" % stored(driver, "slope/scores"))

    # A table the browser will not give back is never written over, nor are its replays lost.
    kept_table = stored(driver, "slope/scores")
    kept_replays = {key: stored(driver, key) for key in slope_keys(driver)
                    if key.startswith("slope/replay-")}
    refusal = on_every_load(driver, """
        const get = Storage.prototype.getItem;
        Storage.prototype.getItem = function (key) {
          if (key === 'slope/scores') throw new DOMException('refused', 'SecurityError');
          return get.call(this, key);
        };""")
    try:
        driver.get(url)
        wait_for_text(driver, QUESTION)
        table = table_shown(driver)
        check("slope/scores" in table and "No games kept yet" not in table,
              "a table that cannot be read reads %r" % table)
        play_to_game_over_and_quit(driver)
        check("could not be kept" in text_of(driver, "session"),
              "the session over a table that cannot be read says %r" % text_of(driver, "session"))
    finally:
        forget_on_every_load(driver, refusal)
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    check(stored(driver, "slope/scores") == kept_table, "the table that could not be read changed")
    check(kept_replays and all(stored(driver, key) == text for key, text in kept_replays.items()),
          "the replays of a table that could not be read went: %r" % slope_keys(driver))


def quota_of(keys):
    """A script that makes the browser's storage refuse to keep any of `keys` ("slope/replay-"
    for every replay), as a full one does."""
    return """
        const set = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, text) {
          if (%r.some(full => key.startsWith(full))) {
            throw new DOMException('the quota is full', 'QuotaExceededError');
          }
          return set.call(this, key, text);
        };""" % (keys,)


def play_to_game_over_and_quit(driver):
    """From the question: N, a tree, Q."""
    wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    steer_into_a_tree(driver, steer_while_playing(driver))
    wait_for(driver, lambda: asking(driver) == "game_over", "game over")
    type_keys(driver, "Q")
    wait_for_end(driver)


def case_quota(driver, server, work):
    """A browser's storage that is full: a game it does not keep is said not kept, as on the
    desktop, and a replay whose table could not be kept goes with it. A replay no table names is
    removed."""
    url = server.url("?fps=30")
    for full, what in ((["slope/scores", "slope/replay-"], "nothing"),
                       (["slope/scores"], "the table")):
        start_afresh(driver, server)
        quota = on_every_load(driver, quota_of(full))
        try:
            driver.get(url)
            play_to_game_over_and_quit(driver)
            session = text_of(driver, "session")
            check("the best scores could not be kept" in session and "ten best" not in session and
                  "No space left" in session,
                  "with room for %s the session says %r" % (what, session))
            check(slope_keys(driver) == [], "with room for %s the browser keeps %r" %
                  (what, slope_keys(driver)))
        finally:
            forget_on_every_load(driver, quota)
    # A replay left by an older page whose table could not be kept.
    play_a_game_to_the_end(driver, url)
    table = stored(driver, "slope/scores")
    driver.execute_script("localStorage.setItem('slope/replay-orphan.demo', 'slope-demo 1\\n');")
    driver.get(url)
    wait_for_text(driver, QUESTION)
    check(stored(driver, "slope/replay-orphan.demo") is None, "the replay no table names is kept")
    check(stored(driver, "slope/scores") == table, "the table changed")
    # And one left with no table at all.
    driver.execute_script("""
        localStorage.clear();
        localStorage.setItem('slope/replay-orphan.demo', 'slope-demo 1\\n');""")
    driver.get(url)
    if check(question_or_end(driver), "a replay with no table ended the page: %r" %
             text_of(driver, "ended")):
        check(slope_keys(driver) == [], "with no table the browser keeps %r" % slope_keys(driver))


def case_windows(driver, server, work):
    """Two windows of one browser, both opened before either game ends: each keeps its game
    beside the other's, and every replay is named by the table."""
    start_afresh(driver, server)
    url = server.url("?fps=30")
    first = driver.current_window_handle
    driver.get(url)
    wait_for_text(driver, QUESTION)
    driver.switch_to.new_window("window")
    second = driver.current_window_handle
    driver.get(url)
    wait_for_text(driver, QUESTION)
    for window in (first, second):
        driver.switch_to.window(window)
        play_to_game_over_and_quit(driver)
    entries = [line.split() for line in (stored(driver, "slope/scores") or "").split("\n")[1:]
               if line]
    check(len(entries) == 2, "the two windows' games left the table %r" % entries)
    named = {"slope/" + entry[-1] for entry in entries if len(entry) == 5}
    replays = {key for key in slope_keys(driver) if key.startswith("slope/replay-")}
    check(len(named) == 2 and replays == named,
          "the table names %r; the browser keeps the replays %r" % (named, replays))
    # What one window clears goes from the other's table too.
    driver.execute_script("localStorage.clear();")
    driver.close()
    driver.switch_to.window(first)
    wait_for(driver, lambda: "No games kept yet" in driver.execute_script("""
        const button = document.getElementById('show-scores');
        if (!document.getElementById('scores').hidden) button.click();
        button.click();
        return document.getElementById('table').textContent;"""),
             "the table of the first window to be cleared with the storage")


FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


def forget_dead_faketime():
    """The leftovers of games libfaketime was preloaded into, gone (faketime.sh says why)."""
    for segment in glob.glob("/dev/shm/faketime_shm_*") + glob.glob("/dev/shm/sem.faketime_sem_*"):
        if not os.path.isdir("/proc/" + segment.rsplit("_", 1)[1]):
            try:
                os.remove(segment)
            except OSError:
                pass


class Terminal:
    """The desktop program in a terminal of 80 x 25, on a tmux server of its own that is killed at
    the end, never a session (tmux_run.sh says why). Its exit status goes to a file."""

    made = 0

    def __init__(self, work, command):
        Terminal.made += 1
        self.server = "slope-web-%d-%d" % (os.getpid(), Terminal.made)
        self.status = os.path.join(work, "terminal-%d.status" % Terminal.made)
        self.tmux("new-session", "-d", "-s", "slope", "-x", "80", "-y", "25",
                  "%s; echo $? > %s; sleep 30" % (command, self.status))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server] + list(args), capture_output=True,
                              text=True, timeout=30)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "slope").stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "slope", *keys)

    def wait_for(self, text, timeout_s=30):
        end = time.monotonic() + timeout_s
        while text not in self.screen():
            if time.monotonic() > end or os.path.exists(self.status):
                print(self.screen(), file=sys.stderr)
                raise AssertionError("no %r in the terminal" % text)
            time.sleep(0.05)

    def exit_status(self, timeout_s=60):
        end = time.monotonic() + timeout_s
        while not (os.path.exists(self.status) and os.path.getsize(self.status) > 0):
            if time.monotonic() > end:
                print(self.screen(), file=sys.stderr)
                raise AssertionError("the program in the terminal did not end")
            time.sleep(0.05)
        with open(self.status) as f:
            return int(f.read())

    def close(self):
        self.tmux("kill-server")


def record_in_tmux(work, places, slope, recorded, options):
    """A game played in a terminal of its own and recorded to `recorded`, with `options` and the
    settings `places` besides: the seed fixed and the keys as the demo test types them, a game
    that ends soon, then Q at YOUR DEAD."""
    forget_dead_faketime()
    terminal = Terminal(work, "%s ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=%s "
                        "FAKETIME='@2026-02-14 10:17:23' FAKETIME_DONT_FAKE_MONOTONIC=1 "
                        "%s %s --record %s" % (places, FAKETIME_LIB, slope, options, recorded))
    try:
        terminal.wait_for("JOYSTICK")
        terminal.keys("N", "Enter")
        terminal.wait_for("SCORE")
        terminal.keys("F", "F", "G", "H", "G")
        terminal.wait_for("OR Q TO QUIT")
        terminal.keys("Q")
        check(terminal.exit_status() == 0, "the game recorded in tmux did not end with status 0")
    finally:
        terminal.close()


# What a playback in the terminal shows at its end, which stands until a key.
PLAYBACK_END_NOTICE = "The end: R plays it again, any other key leaves"


def play_in_terminal(work, command, what):
    """Runs `command` in a terminal of its own to its end, a key given to a playback's last
    screen: its exit status."""
    terminal = Terminal(work, command)
    try:
        terminal.wait_for(PLAYBACK_END_NOTICE, 60)
        terminal.keys("x")
        return terminal.exit_status()
    except AssertionError:
        check(False, what + " did not end")
        return None
    finally:
        terminal.close()


def link_of(base, demo_text):
    """A link written by this script's own deflater and base64url, not the program's."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    deflated = packer.compress(demo_text.encode()) + packer.flush()
    return base + "#run=slope-run:" + base64.urlsafe_b64encode(deflated).decode().rstrip("=")


def frames_shown(driver):
    return driver.execute_script("return Module.slope.frame_log.length;")


def replayed_end(driver, timeout_s=120):
    """Waits for a playback's end: how it ended, and the line the page shows."""
    end = wait_for_end(driver, timeout_s)
    return end, driver.find_element(By.ID, "ended").text


def case_links(driver, server, slope, work):
    """Across the front ends, in links: a game recorded in tmux and shared with --share under
    this page's address plays in the page opened at the link, paused and sped up, to the same
    final screen, with the score replaying it gives; a session shared from the page at YOUR
    DEAD, and its recording saved there, play in tmux with --playdemo to the page's screen, with
    status 0; and each wrong link is a message on the page."""
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "slope"), exist_ok=True)
    with open(os.path.join(config, "slope", "slope.conf"), "w") as f:
        f.write("share_url = %s\n" % server.url())
    places = "XDG_CONFIG_HOME=%s XDG_DATA_HOME=%s" % (config, os.path.join(work, "data"))
    recorded = os.path.join(work, "tmux.demo")
    recorded_screen = os.path.join(work, "tmux.screen")
    record_in_tmux(work, places, slope, recorded, "--dump-screen " + recorded_screen)
    shared = subprocess.run([slope, "--share", recorded], capture_output=True, text=True,
                            timeout=60, env=dict(os.environ, XDG_CONFIG_HOME=config))
    link = shared.stdout.strip()
    check(shared.returncode == 0 and link.startswith(server.url() + "#run=slope-run:"),
          "--share printed %r: %s" % (link, shared.stderr))
    verified = subprocess.run([slope, "--verify", recorded], capture_output=True, text=True,
                              timeout=60)
    score = re.search(r"^game 1: score (\d+),", verified.stdout, re.M)
    if not check(score is not None, "--verify printed %r" % verified.stdout):
        return
    with open(recorded_screen) as f:
        final_screen = f.read()

    driver.get("about:blank")
    driver.get(link)
    wait_for(driver, lambda: driver.find_element(By.ID, "playback").is_displayed(),
             "the playback's controls")
    wait_for_text(driver, "SCORE")
    # Held, the playback's clock stands still and nothing is shown; let go, it goes on.
    # At 4x the frames come four times as often as the 15 a second the run was played at.
    driver.find_element(By.CSS_SELECTOR, '.speed[data-speed="4"]').click()
    check(driver.execute_script("return Module.slope.pace.speed;") == 4, "4x is not the pace")
    pressed = driver.execute_script(
        "return [...document.querySelectorAll('.speed')].map(b => b.getAttribute('aria-pressed'));")
    check(pressed == ["false", "false", "true"], "at 4x the speeds read %r" % pressed)
    first = frames_shown(driver)
    wait_for(driver, lambda: frames_shown(driver) > first + 40 or ended(driver), "frames at 4x")
    periods = driver.execute_script("""
        const log = Module.slope.frame_log.slice(arguments[0] + 1);
        return log.slice(1).map((t, i) => t - log[i]);""", first)
    # 16.7 ms apart at 4x, 33.3 at 2x.
    check(not ended(driver) and statistics.median(periods) < 25,
          "at 4x the frames come every %.1f ms" % statistics.median(periods or [0]))
    # Held, the playback's clock stands still and nothing is shown once the game is in its wait;
    # let go, it goes on.
    hold = driver.find_element(By.ID, "hold")
    hold.click()
    check(hold.get_attribute("aria-pressed") == "true", "Pause does not say it holds")
    wait_for(driver, lambda: driver.execute_script(
        "return Module.slope.pace.held && Module.slope.repace !== null;"), "the held wait")
    held = driver.execute_script("return [Module.slope.now_ms(), Module.slope.frame_log.length];")
    time.sleep(0.5)
    check(driver.execute_script("return [Module.slope.now_ms(), Module.slope.frame_log.length];")
          == held, "the playback went on while held")
    hold.click()
    wait_for(driver, lambda: frames_shown(driver) > held[1] + 5 or ended(driver),
             "the playback to go on")
    # P and the space bar hold it too, and let it go; let go, it goes on at the speed it had.
    for now_held, key in ((True, "p"), (False, " ")):
        type_keys(driver, key)
        check(driver.execute_script("return Module.slope.pace.held;") == now_held and
              hold.get_attribute("aria-pressed") == str(now_held).lower(),
              "%r did not %s the playback" % (key, "hold" if now_held else "let go of"))
    check(driver.execute_script("return Module.slope.pace.speed;") == 4,
          "let go, the playback is at %rx, not 4x" %
          driver.execute_script("return Module.slope.pace.speed;"))
    end, said = replayed_end(driver)
    check(end["status"] == 0 and end["replayed"] == int(score.group(1)),
          "the link's playback ended with %r; --verify gave %s" % (end, score.group(1)))
    check(said == "Replayed here: score " + score.group(1), "the page says %r" % said)
    check(screen_dump(driver) == final_screen,
          "the link of the tmux game ends on another screen in the page")
    check(driver.find_element(By.ID, "restart").is_displayed() and
          not driver.find_element(By.ID, "again").is_displayed(), "no Restart after the playback")

    # A session shared from the page at YOUR DEAD, the game going on.
    driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": "http://127.0.0.1:%d" % server.port,
        "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    driver.get(server.url("?fps=30"))
    wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    steer_into_a_tree(driver, steer_while_playing(driver))
    wait_for(driver, lambda: asking(driver) == "game_over", "game over")
    dead_screen = screen_dump(driver)
    driver.find_element(By.ID, "share").click()
    page_link = wait_for(driver, lambda: driver.find_element(By.ID, "link").get_attribute("value"),
                         "the link shared")
    check(page_link.startswith(server.url() + "#run=slope-run:"), "the page shared %r" % page_link)
    check(text_of(driver, "share-note").startswith("The link is copied"),
          "the page says %r" % text_of(driver, "share-note"))
    copied = driver.execute_async_script(
        "navigator.clipboard.readText().then(arguments[0], e => arguments[0]('' + e));")
    check(copied == page_link, "the clipboard holds %r" % copied[:80])
    # Where the browser will not copy, the link stands selected in its box, to be copied by hand.
    driver.execute_script("""
        navigator.clipboard.writeText =
            () => Promise.reject(new DOMException('no', 'NotAllowedError'));
        document.getElementById('link').value = '';""")
    driver.find_element(By.ID, "share").click()
    wait_for(driver, lambda: text_of(driver, "share-note") == "Copy the link from here",
             "the word that the link is to be copied by hand")
    box = driver.find_element(By.ID, "link")
    check(box.is_displayed() and box.get_attribute("value").startswith(server.url() + "#run=") and
          driver.execute_script("return document.activeElement.id;") == "link",
          "a link the browser would not copy: the box shows %r" % box.get_attribute("value")[:80])
    driver.find_element(By.ID, "save").click()
    saved = os.path.join(work, "downloads", "slope.demo")
    wait_for(driver, lambda: os.path.exists(saved) and os.path.getsize(saved) > 0,
             "the recording saved at YOUR DEAD", 10)
    type_keys(driver, "Q")
    wait_for_end(driver)
    for what, demo in (("the link shared from the page", page_link),
                       ("the recording saved at YOUR DEAD", saved)):
        dump = os.path.join(work, "desktop-%d.screen" % (Terminal.made + 1))
        status = play_in_terminal(work, "%s %s --fps 60 --playdemo %s --dump-screen %s" %
                                  (places, slope, shlex.quote(demo), dump), what)
        check(status == 0, "%s played in tmux with status %r" % (what, status))
        with open(dump) as f:
            check(f.read() == dead_screen, "%s ends on another screen in tmux" % what)

    # A wrong link is one message on the page, at once: never a crash or a hang.
    payload = link.split("slope-run:", 1)[1]
    base = link[:len(link) - len(payload)]
    bad_links = [
        ("cut to 4n + 1", base + payload[:len(payload) // 4 * 4 - 3], "the link is cut short"),
        ("cut by a quarter", base + payload[:len(payload) * 3 // 16 * 4], "the link is cut short"),
        ("with a character not of a link", base + "!" + payload[1:], "a character a link"),
        ("with bytes after its run", link + "AAAA", "the link is damaged"),
        ("of a damaged stream", base + base64.urlsafe_b64encode(b"\xff" * 6).decode(),
         "the link is damaged"),
        ("without a run", server.url("#run=nothing"), "the link holds no run"),
        ("far too long", base + "A" * 120000, "the link is far too long"),
        ("inflating far too big", link_of(server.url(), "slope-demo 1\n" + "poll empty\n" * 600000),
         "far too big"),
        ("with a bad line", link_of(server.url(), "slope-demo 1\nclock 12:00:00\npoll sideways\n"),
         "the link:3: bad line"),
    ]
    for what, bad, words in bad_links:
        driver.get("about:blank")
        driver.get(bad)
        end = wait_for(driver, lambda: ended(driver), "the end of a link " + what, 30)
        said = driver.find_element(By.ID, "ended").text
        check(end["status"] == 2 and words in said and "status 2" in said,
              "a link %s: the page says %r (status %r)" % (what, said, end["status"]))
    # The most a link may hold, read whole, is refused as soon as it parts ways with the game.
    driver.get("about:blank")
    driver.get(link_of(server.url(), "slope-demo 1\n" + "poll empty\n" * 380000))
    end = wait_for(driver, lambda: ended(driver), "the end of a link of 4 MB of polls", 30)
    check(end["status"] == 3 and "the link:2: the demo does not fit the game" in end["message"],
          "a link of 4 MB of polls ended with %r" % end)
    # A page playing one link opens the next pasted into its address bar.
    driver.get(link_of(server.url(), "slope-demo 1\nclock 12:00:00\npoll sideways\n"))
    wait_for(driver, lambda: ended(driver), "the bad line's end", 30)
    driver.get(link)
    wait_for(driver, lambda: driver.find_element(By.ID, "playback").is_displayed() and
             not ended(driver), "the link pasted into the address bar to play")


def case_replays(driver, server, slope, work):
    """The page keeps each best game's replay beside its table in the browser's storage, and its
    table offers each one to play here, where it ends on that game's own YOUR DEAD with the score
    replaying gives, and to share, a link that the desktop's --verify plays to the same score. A
    damaged replay is said once and set aside, and the table keeps its game."""
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    driver.execute_script("localStorage.clear();")
    driver.get(server.url("?fps=30"))
    wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    deads = []
    for game in range(2):
        wait_for(driver, lambda: asking(driver) == "play", "game %d" % (game + 1))
        steer_into_a_tree(driver, steer_while_playing(driver))
        wait_for(driver, lambda: asking(driver) == "game_over", "game over")
        deads.append((shown_score(driver), screen_dump(driver)))
        # Each replay the table names is in the browser's storage as soon as it is kept.
        names = wait_for(driver, lambda: re.findall(r"replay-\w+\.demo",
                                                     stored(driver, "slope/scores") or ""),
                         "the table to name the game's replay")
        check(all(stored(driver, "slope/" + name) for name in names),
              "at YOUR DEAD the browser keeps %r of the replays %r" % (slope_keys(driver), names))
        type_keys(driver, " " if game == 0 else "Q")
    wait_for_end(driver)
    table = (stored(driver, "slope/scores") or "").split("\n")
    check(table[0] == "slope-scores 2", "the browser keeps %r" % table)
    entries = [line.split() for line in table[1:] if line]
    check(len(entries) >= 2 and all(len(e) == 5 for e in entries),
          "not every game keeps its replay: %r" % entries)
    for entry in entries:
        replay = stored(driver, "slope/" + entry[-1]) or ""
        check(replay.startswith("slope-demo ") and not re.search(r"\nend \d+\n$", replay),
              "the replay %s is kept as %r" % (entry[-1], replay[:40]))
    best = int(entries[0][0])
    # Of games that tie, the first played is placed first.
    best_screen = next((dump for score, dump in deads if score == best), None)
    check(driver.find_element(By.ID, "scores").is_displayed(), "the table is not shown")
    check(re.search(r"REPLAY\n 1 +%d .* yes\n" % best, text_of(driver, "table")) is not None,
          "the table reads %r" % text_of(driver, "table"))
    driver.find_element(By.CSS_SELECTOR, '#best-runs [data-share="1"]').click()
    link = wait_for(driver, lambda: driver.find_element(By.ID, "link").get_attribute("value"),
                    "the best game's link")
    verified = subprocess.run([slope, "--verify", link], capture_output=True, text=True,
                              timeout=60)
    games = re.findall(r"^game \d+: score (\d+),", verified.stdout, re.M)
    check(verified.returncode == 0 and games and int(games[-1]) == best,
          "--verify of the best game's link printed %r %r" % (verified.stdout, verified.stderr))
    # Each best game's link plays as its own replay does: the first game's ends with it, not
    # with the session's last.
    def games_of(run):
        return re.findall(r"^game \d+: .*$", subprocess.run(
            [slope, "--verify", run], capture_output=True, text=True, timeout=60).stdout, re.M)

    def shown_link():
        return driver.find_element(By.ID, "link").get_attribute("value")
    driver.find_element(By.CSS_SELECTOR, '#best-runs [data-share="2"]').click()
    links = [link, wait_for(driver, lambda: shown_link() != link and shown_link(),
                            "the second best game's link")]
    for rank, (entry, shared) in enumerate(zip(entries, links), 1):
        replay_file = os.path.join(work, "best-%d.demo" % rank)
        with open(replay_file, "w") as f:
            f.write(stored(driver, "slope/" + entry[-1]))
        check(games_of(shared) == games_of(replay_file),
              "best game %d's link plays as %r, its replay as %r" %
              (rank, games_of(shared), games_of(replay_file)))
    kept = {key: stored(driver, key) for key in ("slope/scores", "slope/" + entries[0][-1])}

    driver.find_element(By.CSS_SELECTOR, '#best-runs [data-replay="1"]').click()
    wait_for(driver, lambda: "replay=1" in driver.current_url and
             driver.find_element(By.ID, "playback").is_displayed(), "the replay's controls")
    # The button that reads 2x plays at 2x.
    driver.find_element(By.XPATH, '//button[@class="speed" and text()="2x"]').click()
    check(driver.execute_script("return Module.slope.pace.speed;") == 2,
          "2x plays at %rx" % driver.execute_script("return Module.slope.pace.speed;"))
    end, said = replayed_end(driver)
    check(end["status"] == 0 and end["replayed"] == best and said == "Replayed here: score %d" %
          best, "the replay of the best game ended with %r: %r" % (end, said))
    check(screen_dump(driver) == best_screen,
          "the replay does not end on the best game's own YOUR DEAD")
    check(text_of(driver, "session").startswith("The 1st best game, replayed: score %d" % best),
          "the replay says %r" % text_of(driver, "session"))
    check(all(stored(driver, key) == text for key, text in kept.items()),
          "playing a replay changed what the browser keeps")

    # A damaged replay: the table says so once, keeps the game without it, and keeps the text
    # aside.
    damaged = entries[1][-1]
    driver.execute_script("localStorage.setItem(arguments[0], 'slope-demo 1\\nnonsense\\n');",
                          "slope/" + damaged)
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    driver.find_element(By.ID, "show-scores").click()
    wait_for(driver, lambda: "does not play back" in text_of(driver, "table"),
             "the damaged replay to be said")
    check(text_of(driver, "table").count("does not play back") == 1, "said more than once")
    ranks = driver.execute_script(
        "return [...document.querySelectorAll('#best-runs [data-replay]')]"
        ".map(b => b.dataset.replay);")
    check(ranks == ["1"], "the table offers replays %r" % ranks)
    check(stored(driver, "slope/" + damaged + ".bad") == "slope-demo 1\nnonsense\n" and
          stored(driver, "slope/" + damaged) is None, "the damaged replay was not set aside")
    now_kept = [line.split() for line in (stored(driver, "slope/scores") or "").split("\n")[1:]
                if line]
    check(len(now_kept) == len(entries) and all(damaged not in e for e in now_kept),
          "the table after the damaged replay: %r" % now_kept)


def shows_ghost_badge(driver):
    """The ghost's badge, white on magenta, on the panel's top row of the picture."""
    return VGA[5] in canvas_cell(driver, 1, 62)


def race_session(driver, ghost_score, what):
    """A race from its question: N, the badge on the picture (never in the game's own screen),
    a tree, the result over the slope at YOUR DEAD, Q; the page then says the race's line, the
    ghost's score in it. The race's recording."""
    wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    wait_for(driver, lambda: asking(driver) == "play", what + ": the race's first game")
    wait_for(driver, lambda: shows_ghost_badge(driver), what + ": the ghost's badge")
    check("GHOST" not in screen_dump(driver), what + ": the ghost in the game's own screen")
    steer_into_a_tree(driver, steer_while_playing(driver))
    wait_for(driver, lambda: asking(driver) == "game_over", what + ": game over")
    # The result, white on blue, across the slope below the game's own words.
    wait_for(driver, lambda: VGA[1] in canvas_cell(driver, 15, 3), what + ": the result")
    recording = driver.execute_script("return window.slope_test.demo_text();")
    type_keys(driver, "Q")
    wait_for_end(driver)
    said = text_of(driver, "session")
    check(re.search(r"^Race 1: you \d+ in \d+:\d\d, the ghost %d in \d+:\d\d: " % ghost_score,
                    said, re.M) is not None, "%s: the page says %r" % (what, said))
    return recording


def case_race(driver, server, slope, work):
    """Races across the front ends. A game recorded in tmux and shared with --share plays on the
    page at its link, whose last screen offers "Race this run": the race there shows the ghost on
    the picture only and ends with its result line, and its recording, shared from the page,
    plays in tmux with its ghost and says the same race's line. A game played on the page and
    shared there is raced in tmux, ending with the result line. The page's table races a best
    game kept in this browser, and Today's slope records today's day."""
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "slope"), exist_ok=True)
    with open(os.path.join(config, "slope", "slope.conf"), "w") as f:
        f.write("share_url = %s\n" % server.url())
    places = "XDG_CONFIG_HOME=%s XDG_DATA_HOME=%s LANG=C.UTF-8 SLOPE_SOUND=silent" % (
        config, os.path.join(work, "race-data"))
    recorded = os.path.join(work, "race-tmux.demo")
    record_in_tmux(work, places, slope, recorded, "--fps 60")
    verified = subprocess.run([slope, "--verify", recorded], capture_output=True, text=True,
                              timeout=60)
    score = re.search(r"^game 1: score (\d+),", verified.stdout, re.M)
    shared = subprocess.run([slope, "--share", recorded], capture_output=True, text=True,
                            timeout=60, env=dict(os.environ, XDG_CONFIG_HOME=config))
    link = shared.stdout.strip()
    if not check(score is not None and shared.returncode == 0 and "#run=" in link,
                 "the tmux game: --verify %r, --share %r" % (verified.stdout, shared.stderr)):
        return
    tmux_score = int(score.group(1))

    # On the page at its link, to its last screen; "Race this run" races it.
    driver.get("about:blank")
    driver.get(link)
    wait_for_end(driver, 120)
    offer = driver.find_element(By.ID, "race-this-run")
    check(offer.is_displayed(), "no Race this run on the shared run's last screen")
    offer.click()
    wait_for(driver, lambda: "#race=slope-run:" in driver.current_url, "the race's address")
    race_recording = race_session(driver, tmux_score, "the tmux game raced on the page")
    check(race_recording.startswith("slope-demo 5\nrace 1\n> slope-demo "),
          "the page's race is recorded as %r" % race_recording[:40])
    race_link = driver.execute_script("return window.slope_test.share(0);")
    check(race_link.startswith(server.url() + "#run=slope-run:"), "the race shared as %r" % race_link)
    # ?game=N races the Nth game of the link's run: the tmux run holds one.
    driver.get(server.url("?game=2") + "#race=" + link.split("#run=", 1)[1])
    end = wait_for(driver, lambda: ended(driver), "the race of a game the run does not hold", 30)
    check(end["status"] == 2 and "there is no game 2 to race" in end["message"],
          "the race of game 2 of a run of one ended with %r" % end)
    # The page's race, in tmux: the ghost beside the recorded player, and the same race's line.
    terminal = Terminal(work, "%s %s --playdemo %s" % (places, slope, shlex.quote(race_link)))
    try:
        terminal.wait_for("\u263a")
        terminal.wait_for("GHOST")
        terminal.wait_for("OR Q TO QUIT", 120)
        terminal.keys("Q")
        check(terminal.exit_status() == 0, "the page's race played in tmux did not end with 0")
        check(re.search(r"^Race 1: you .* the ghost %d in " % tmux_score,
                        terminal.tmux("capture-pane", "-J", "-p", "-t", "slope").stdout, re.M),
              "the page's race in tmux said %r" % terminal.screen())
    finally:
        terminal.close()

    # A game played on the page and shared, raced in tmux to its result line.
    driver.get(server.url("?fps=30"))
    wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    steer_into_a_tree(driver, steer_while_playing(driver))
    wait_for(driver, lambda: asking(driver) == "game_over", "game over")
    page_score = shown_score(driver)
    page_link = driver.execute_script("return window.slope_test.share(0);")
    type_keys(driver, "Q")
    wait_for_end(driver)
    check(page_link.startswith(server.url() + "#run=slope-run:"), "the page shared %r" % page_link)
    terminal = Terminal(work, "%s %s --fps 60 --race %s" % (places, slope, shlex.quote(page_link)))
    try:
        terminal.wait_for("JOYSTICK")
        terminal.keys("N", "Enter")
        terminal.wait_for("GHOST")
        terminal.keys("H")
        terminal.wait_for("OR Q TO QUIT", 120)
        terminal.keys("Q")
        check(terminal.exit_status() == 0, "the race in tmux did not end with status 0")
        check(re.search(r"^Race 1: you \d+ in \d+:\d\d, the ghost %d in \d+:\d\d: " % page_score,
                        terminal.tmux("capture-pane", "-J", "-p", "-t", "slope").stdout, re.M),
              "the race in tmux said %r" % terminal.screen())
    finally:
        terminal.close()

    # The page's own best game, raced from its table; then today's slope, recorded as such.
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    driver.find_element(By.ID, "show-scores").click()
    race_one = wait_for(driver, lambda: driver.find_elements(
        By.CSS_SELECTOR, '#best-runs [data-race="1"]'), "a Race button beside the best game")
    race_one[0].click()
    wait_for(driver, lambda: "race=1" in driver.current_url, "the best game's race")
    best = max(kept_scores(driver))
    race_session(driver, best, "the best game raced from the table")
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    # The day in UTC, read on each side of the game's start, which may straddle midnight.
    days = {time.strftime("%Y-%m-%d", time.gmtime())}
    driver.find_element(By.ID, "show-scores").click()
    wait_for(driver, lambda: driver.find_element(By.ID, "daily").is_displayed(), "Today's slope")
    driver.find_element(By.ID, "daily").click()
    wait_for(driver, lambda: "daily" in driver.current_url, "today's slope")
    wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    days.add(time.strftime("%Y-%m-%d", time.gmtime()))
    recording = driver.execute_script("return window.slope_test.demo_text();")
    check(any(recording.startswith("slope-demo 4\ndaily %s\n" % day) for day in days),
          "today's slope is recorded as %r" % recording[:40])


def emulate_phone(driver, width, height):
    """A phone of `width` x `height` CSS pixels, held upright or on its side, with touch."""
    side = width > height
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True,
        "screenOrientation": {"type": "landscapePrimary" if side else "portraitPrimary",
                              "angle": 90 if side else 0}})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                           {"enabled": True, "maxTouchPoints": 5})


def page_stays_put(driver, what):
    """Neither scrolled nor zoomed, after `what`."""
    scroll, scale = driver.execute_script(
        "return [window.scrollY, window.visualViewport.scale];")
    return check(scroll == 0 and scale == 1,
                 "after %s the page is scrolled by %r and zoomed %r times" % (what, scroll, scale))


def touch_at(driver, x, y, what):
    """A finger down and up at (x, y) in CSS pixels, through the DevTools protocol."""
    driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                           {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    page_stays_put(driver, what)


def log_typed(driver):
    """From now on every key the page hands the game (the keyboard's, a pad's, a touch's) is
    logged, as it is handed over: typed() reads the log."""
    driver.execute_script("""
        window.typed = [];
        const push = Module.slope.push_key;
        Module.slope.push_key = (key, modifiers) => {
          window.typed.push(key);
          push(key, modifiers);
        };""")


def typed(driver):
    return driver.execute_script("return window.typed;")


def pad_centre(driver, selector):
    """The middle of the pad the page shows now for `selector`, once its set takes presses."""
    return wait_for(driver, lambda: driver.execute_script("""
        const pad = [...document.querySelectorAll('.pads.current.ready ' + arguments[0])]
            .find(pad => pad.offsetParent !== null);
        if (!pad) return null;
        const box = pad.getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2];""", selector),
        "a pad " + selector)


def slide(driver, start, end, what):
    """A finger down at `start`, slid to `end` and lifted there, through the DevTools protocol."""
    for kind, (x, y) in (("touchStart", start), ("touchMove", end)):
        driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                               {"type": kind, "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    page_stays_put(driver, what)


def touch_pad(driver, selector):
    """A touch on the middle of the pad the page shows now for `selector`, once its set takes
    presses."""
    try:
        box = pad_centre(driver, selector)
    except AssertionError:
        print("the page asks for %r; the margin is %r" % (
            asking(driver), driver.execute_script("return Module.slope.margin;")),
            file=sys.stderr)
        raise
    touch_at(driver, box[0], box[1], "a touch on " + selector)


def touch_canvas(driver, across, what):
    """A touch on the game, `across` (0 to 1) of the way from its left edge, half way down."""
    x, y, w, h = driver.execute_script("""
        const box = document.getElementById('screen').getBoundingClientRect();
        return [box.left, box.top, box.width, box.height];""")
    touch_at(driver, x + across * w, y + h / 2, what)


PAD_OF = {"F": '[data-keys="F"]', "G": '[data-keys="G"]', "H": '[data-keys="H"]'}
THIRD_OF = {"F": 1 / 6, "G": 1 / 2, "H": 5 / 6}


# Where the skier's head stands from its column, by the way it goes: the pose moving left starts a
# column before the head's place straight on, the pose moving right a column after.
HEAD_FROM_COLUMN = {None: 1, "F": 2, "G": 1, "H": 0}


def catch_the_flag(driver, steer):
    """Keeps the skier in columns 16 to 18 until the flag is caught: the flag comes down columns
    15 to 19 and scores when the skier stands in columns 12 to 19 as it reaches the skier's row,
    in frame 17, while the first tree, in column 10, hits a skier left of column 15 in frames 16
    to 19."""
    pressed = None

    def keep_under():
        nonlocal pressed
        if shown_score(driver) >= 100 or game_over(driver):
            return True
        head = skier_column(driver)
        if head is not None:
            column = head - HEAD_FROM_COLUMN[pressed]
            wanted = "H" if column < 16 else "F" if column > 18 else "G"
            if wanted != pressed:
                steer(wanted)
                pressed = wanted
        return False

    wait_for(driver, keep_under, "the flag")
    check(shown_score(driver) >= 100 and not game_over(driver),
          "the flag was not caught: the score is %d" % shown_score(driver))


def boxes(driver, selectors):
    """The boxes of the first element shown for each of `selectors`: [left, top, width, height],
    or None."""
    return driver.execute_script("""
        return arguments[0].map(selector => {
          const shown = [...document.querySelectorAll(selector)]
              .find(element => element.offsetParent !== null);
          if (!shown) return null;
          const box = shown.getBoundingClientRect();
          return [box.left, box.top, box.width, box.height];
        });""", selectors)


def check_upright_play(driver):
    """A phone upright in play: the slope's columns alone, across the width or as tall as the
    room allows; what the panel says above them, as the page's text; a small Pause up there; the
    steering pads last, where thumbs rest; the legend naming the pads, not the keys."""
    inner_w, inner_h = driver.execute_script("return [innerWidth, innerHeight];")
    view, pause, left, line = boxes(driver, ["#screen", '.pads.current [data-keys="P"]',
                                             '.pads.current [data-keys="F"]', "#scoreline"])
    pixels_w, ratio = driver.execute_script(
        "return [document.getElementById('screen').width, devicePixelRatio];")
    # As many whole multiples of the slope's 270 pixels as the device's own pixels hold.
    check(pixels_w == 270 * max(1, int(view[2] * ratio // 270)) and view[2] >= 0.8 * inner_w,
          "upright the slope is %r wide (of %r) in %d pixels" % (view[2], inner_w, pixels_w))
    check(pause is not None and pause[3] <= 50 and pause[2] <= inner_w / 3 and
          pause[1] + pause[3] <= view[1], "upright the Pause pad is %r" % (pause,))
    check(left is not None and left[1] >= view[1] + view[3] and
          abs(left[1] + left[3] - inner_h) <= 12 and left[3] >= 80,
          "upright the steering pads are at %r under a slope at %r" % (left, view))
    check(line is not None and line[1] + line[3] <= view[1] + 1, "the score is not above")
    wait_for(driver, lambda: text_of(driver, "score-now") == "SCORE %d" % shown_score(driver) and
             text_of(driver, "time-now") == "TIME " + rows(driver)[3][30:36].strip(),
             "the score and the time above the slope")
    legend = text_of(driver, "legend")
    check("Pause" in legend and "P pause" not in legend, "on a touch screen the legend is %r" %
          legend)


def check_upright_end(driver):
    """A phone upright once the program has ended: the whole screen across the width, Play
    again under it, and the table of the ten best in the width, down to the bottom."""
    inner_w, inner_h = driver.execute_script("return [innerWidth, innerHeight];")
    view, again_box, table_box = boxes(driver, ["#screen", "#again", "#scores"])
    check(abs(view[2] - inner_w) <= 1, "the game once ended is %r wide" % view[2])
    check(again_box is not None and again_box[1] < view[1] + view[3] + 200 and
          table_box is not None and again_box[1] < table_box[1] and
          abs(table_box[1] + table_box[3] - inner_h) <= 1,
          "once ended, Play again is at %r and the table at %r" % (again_box, table_box))
    fits = "const t = document.getElementById('table'); return t.scrollWidth <= t.clientWidth;"
    check(driver.execute_script(fits), "the table does not fit the width")
    # Nor on a narrower phone, the page not loaded again.
    emulate_phone(driver, 320, 700)
    wait_for(driver, lambda: driver.execute_script("return innerWidth;") == 320, "a narrower phone")
    wait_for(driver, lambda: driver.execute_script(fits), "the table to fit 320 pixels")
    emulate_phone(driver, inner_w, inner_h)


def check_upright_playback(driver, link):
    """A run's link played back on a phone upright: the slope's columns across the width, and
    controls a finger can tap, Play the game on one line."""
    driver.get("about:blank")
    driver.get(link)
    wait_for(driver, lambda: asking(driver) == "play", "the playback's game")
    inner_w = driver.execute_script("return innerWidth;")
    view, hold_box, own = boxes(driver, ["#screen", "#hold", "#own-game"])
    check(view[2] >= 0.8 * inner_w, "in a playback upright the slope is %r wide" % view[2])
    check(hold_box[3] >= 44 and own[3] <= hold_box[3] + 1,
          "in a playback upright Pause is %r and Play the game %r" % (hold_box, own))
    driver.find_element(By.CSS_SELECTOR, '.speed[data-speed="4"]').click()
    wait_for_end(driver, 120)
    # It says nothing more, and the table fills the room under it all the same.
    inner_h = driver.execute_script("return innerHeight;")
    table_box = boxes(driver, ["#scores"])[0]
    check(table_box is not None and abs(table_box[1] + table_box[3] - inner_h) <= 1,
          "once the playback has ended upright, the table is at %r" % (table_box,))


def phone_session(driver, server, slope, work, width, height):
    """A whole session by touch alone on a phone: the answer, steering to the flag, YOUR DEAD,
    play again, the pause and quit, the page still all along. Upright the pads steer; on its side
    the thirds of the game do. The recording plays on the desktop to the same screen."""
    emulate_phone(driver, width, height)
    driver.get(server.url("?fps=10"))
    wait_for_text(driver, QUESTION)
    side = width > height
    layout = driver.execute_script("""
        const box = document.getElementById('screen').getBoundingClientRect();
        return [document.body.classList.contains('touch'), innerWidth, innerHeight,
                box.left, box.top, box.width, box.height];""")
    touch, inner_w, inner_h, x, y, w, h = layout
    check(touch, "no pads on a touch screen")
    # Under a finger nothing scrolls, zooms or selects: neither the game nor its pads.
    styles = driver.execute_script("""
        return ['screen', 'pads', 'legend'].map(id => {
          const style = getComputedStyle(document.getElementById(id));
          return [id, style.touchAction, style.userSelect || style.webkitUserSelect];
        });""")
    check(all(action == "none" and select == "none" for _, action, select in styles),
          "touch-action and user-select: %r" % styles)
    viewport = driver.execute_script(
        "return document.querySelector('meta[name=viewport]').content;")
    check("user-scalable=no" in viewport, "the page may be zoomed: %r" % viewport)
    if side:
        check(abs(h - inner_h) <= 1 and y == 0, "on its side the game is %r in %r x %r" %
              ((x, y, w, h), inner_w, inner_h))
    else:
        check(abs(w - inner_w) <= 1 and x == 0, "upright the game is %r in %r x %r" %
              ((x, y, w, h), inner_w, inner_h))
    page_stays_put(driver, "the load")
    touch_pad(driver, '[data-keys="N Enter"]')
    wait_for_text(driver, "SCORE")

    def steer(key):
        if side:
            touch_canvas(driver, THIRD_OF[key], "a touch on the game's third for " + key)
        else:
            touch_pad(driver, PAD_OF[key])

    catch_the_flag(driver, steer)
    if not side:
        check_upright_play(driver)
    else:
        # The game's left, middle and right thirds are F, G and H.
        log_typed(driver)
        for key in "FGH":
            steer(key)
        check(typed(driver) == list("FGH"), "the game's thirds typed %r" % typed(driver))
    check(any(t["divisor"] for t in driver.execute_script("return window.slope_test.tones();")),
          "the flag's jingle did not play")
    steer_into_a_tree(driver, steer)
    wait_for(driver, lambda: asking(driver) == "game_over", "the game-over pads")
    # Upright, YOUR DEAD stands on the slope's columns, where the game was.
    check(side or driver.execute_script("return document.body.classList.contains('slope-view');"),
          "upright at YOUR DEAD the page shows the whole screen")
    touch_pad(driver, '[data-keys="Enter"]')
    wait_for(driver, lambda: asking(driver) == "play" and not game_over(driver), "a new game")
    touch_pad(driver, '[data-keys="P"]')
    wait_for(driver, lambda: asking(driver) == "pause" and shows_pause(driver), "the pause")
    # A finger that slides off a pad before it lifts presses nothing: neither the pad it left
    # nor one it lifts over.
    log_typed(driver)
    go_on, quit_pad = (pad_centre(driver, '[data-keys="%s"]' % keys) for keys in ("Enter", "Q"))
    slide(driver, quit_pad, (x + w / 2, y + h / 2), "a slide off Quit onto the game")
    slide(driver, go_on, quit_pad, "a slide off Go on onto Quit")
    check(typed(driver) == [], "a finger slid off a pad typed %r" % typed(driver))
    touch_pad(driver, '[data-keys="Q"]')
    end = wait_for_end(driver)
    check(end["status"] == 0, "Quit in the pause ended with status %r" % end["status"])
    page_stays_put(driver, "the session")
    if not side:
        check_upright_end(driver)
    demo_text = driver.execute_script("return window.slope_test.demo_text();")
    check("\npause quit\n" in demo_text, "the recording does not end in the pause")
    result = plays_the_same_on_desktop(driver, slope, work, "touch demo", demo_text)
    check(re.search(r"games 2,", result.stdout) is not None,
          "the desktop did not play the two games: " + result.stdout)
    if not side:
        check_upright_playback(driver, driver.execute_async_script(
            "window.slope_test.share(0).then(arguments[0]);"))


def case_pads(driver, server, work):
    """The pads' readiness on a phone: the question's take the first touch after the page
    loads; a set that comes up just after a touch (the pause's, after Pause) is dimmed and takes
    no press until it has settled, then shows ready and takes one."""
    emulate_phone(driver, 390, 844)
    driver.get(server.url("?fps=10"))
    wait_for(driver, lambda: asking(driver) == "question", "the question")
    keys = driver.execute_script("""
        const box = document.querySelector('[data-keys="N Enter"]').getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2];""")
    touch_at(driver, keys[0], keys[1], "a touch on Keys as the question comes")
    wait_for(driver, lambda: asking(driver) == "play", "the first touch on Keys to answer")
    # The steering pads take a press at once, though a finger has just lifted, and type as the
    # finger comes down.
    log_typed(driver)
    steered = driver.execute_script("""
        const set = document.querySelector('#pads .pads.current');
        const ready = set.classList.contains('ready');
        const typed = [];
        const finger = kind => new PointerEvent(kind, {bubbles: true, cancelable: true,
                                                        pointerId: 8, pointerType: 'touch'});
        for (const key of ['F', 'G', 'H']) {
          set.querySelector('[data-keys="' + key + '"]').dispatchEvent(finger('pointerdown'));
          typed.push(window.typed.length);
        }
        for (const key of ['F', 'G', 'H']) {
          set.querySelector('[data-keys="' + key + '"]').dispatchEvent(finger('pointerup'));
        }
        return [ready, typed];""")
    check(steered == [True, [1, 2, 3]] and typed(driver) == ["F", "G", "H"],
          "the steering pads, ready %r, typed %r as fingers came down, and %r in all" %
          (steered[0], steered[1], typed(driver)))
    # A long press on the game opens no menu; on the table of scores it may, to copy it.
    menus = driver.execute_script("""
        return ['screen', 'table'].map(id => {
          const event = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
          document.getElementById(id).dispatchEvent(event);
          return event.defaultPrevented;
        });""")
    check(menus == [True, False], "a long press's menu on the game and the table: %r" % menus)
    touch_pad(driver, '[data-keys="P"]')
    wait_for(driver, lambda: asking(driver) == "pause", "the pause")
    log_typed(driver)
    # Looked at and tapped in one go, so that the set cannot settle in between.
    unsettled = driver.execute_script("""
        const set = document.querySelector('.pads.current[data-asking="pause"]');
        const quit = set.querySelector('[data-keys="Q"]');
        const dimmed = getComputedStyle(quit).opacity;
        const ready = set.classList.contains('ready');
        for (const kind of ['pointerdown', 'pointerup']) {
          quit.dispatchEvent(new PointerEvent(kind, {bubbles: true, cancelable: true,
                                                     pointerId: 7, pointerType: 'touch'}));
        }
        return [ready, Number(dimmed)];""")
    check(unsettled[0] is False and unsettled[1] < 0.6,
          "the pause's pads, just up, are ready %r and of opacity %r" % tuple(unsettled))
    check(typed(driver) == [], "a pad that had not settled typed %r" % typed(driver))
    wait_for(driver, lambda: driver.execute_script("""
        const quit = document.querySelector('.pads.current.ready [data-keys="Q"]');
        return quit !== null && getComputedStyle(quit).opacity === '1';"""),
             "the pause's pads to show ready")
    touch_pad(driver, '[data-keys="Q"]')
    check(wait_for_end(driver)["status"] == 0, "Quit did not end the run")
    # ?pads=no shows none, even on a touch screen.
    driver.get(server.url("?pads=no"))
    wait_for(driver, lambda: asking(driver) == "question", "the question with ?pads=no")
    check(not driver.execute_script("return document.body.classList.contains('touch');") and
          not driver.find_element(By.ID, "pads").is_displayed(), "?pads=no shows the pads")
    # A tablet upright is no phone: in play it shows the whole screen across its width.
    emulate_phone(driver, 768, 1024)
    driver.get(server.url("?fps=10"))
    wait_for(driver, lambda: asking(driver) == "question", "the question on a tablet")
    touch_pad(driver, '[data-keys="N Enter"]')
    wait_for(driver, lambda: asking(driver) == "play", "play on a tablet")
    view, inner_w = driver.execute_script("""
        return [document.getElementById('screen').getBoundingClientRect().width, innerWidth];""")
    check(not driver.execute_script("return document.body.classList.contains('slope-view');") and
          abs(view - inner_w) <= 1, "a tablet upright shows %r of its %r across in play" %
          (view, inner_w))
    # A phone taller than most has room for the slope's columns across its width with their
    # pixels as tall as a PC's display makes them, 1.35 times as tall as wide, and no taller.
    emulate_phone(driver, 360, 1100)
    driver.get(server.url("?fps=10"))
    wait_for(driver, lambda: asking(driver) == "question", "the question on a tall phone")
    touch_pad(driver, '[data-keys="N Enter"]')
    wait_for(driver, lambda: asking(driver) == "play", "play on a tall phone")
    width, height = driver.execute_script("""
        const box = document.getElementById('screen').getBoundingClientRect();
        return [box.width, box.height];""")
    tall = (height / 400) / (width / 270)
    check(width == 360 and abs(tall - 1.35) < 0.01,
          "on a tall phone the slope is %r x %r, its pixels %.2f times as tall as wide" %
          (width, height, tall))


def set_tilt(driver, gamma):
    driver.execute_cdp_cmd("DeviceOrientation.setDeviceOrientationOverride",
                           {"alpha": 0, "beta": 20, "gamma": gamma})


def case_tilt(driver, server, slope, work):
    """Tilt to steer, through the device-orientation override: the neutral is where the phone
    is held as "Joystick" is touched; left then right; a tap on the game is the button that plays
    again. The recording plays on the desktop to the same screen."""
    emulate_phone(driver, 390, 844)
    set_tilt(driver, 10)
    # Slowly, so that the skier is back right of the first tree's column before it comes down.
    driver.get(server.url("?fps=5"))
    wait_for_text(driver, QUESTION)
    touch_pad(driver, "#joystick")
    wait_for_text(driver, "SCORE")
    check(driver.execute_script("return document.body.classList.contains('stick');"),
          "the page does not show joystick play")
    # The page knows of the sensor once its first reading has come, which may be after SCORE.
    wait_for(driver, lambda: "Tilt to steer" in text_of(driver, "steering"),
             "the pads to say the tilt steers")
    readings = set()

    def read_until(wanted):
        for line in driver.execute_script("return window.slope_test.demo_text();").split("\n"):
            if line.startswith("stick 0 "):
                readings.add(int(line.split()[-1]))
        return bool(readings & wanted)

    # Held as it was answered: the centre; 35 degrees to the left of it and then to the right
    # are each beyond full travel.
    wait_for(driver, lambda: read_until({127, 128}), "the neutral to read as the centre")
    start = wait_for(driver, lambda: skier_column(driver), "the skier")
    set_tilt(driver, 10 - 35)
    wait_for(driver, lambda: read_until({0}), "a tilt to the left to read 0")
    # No tree can reach the skier yet: the first falls in column 10 and reaches its rows in frame
    # 16, by when the skier is back to the right.
    wait_for(driver, lambda: (skier_column(driver) or 99) < start - 2, "the skier to go left")
    set_tilt(driver, 10 + 35)
    wait_for(driver, lambda: read_until({255}), "a tilt to the right to read 255")
    left = skier_column(driver) or 0
    wait_for(driver, lambda: (skier_column(driver) or 0) > left + 2, "the skier to go right")
    check(not game_over(driver), "the game ended while the tilt steered")
    check(text_of(driver, "hint") == "", "a notice with the tilt: %r" % text_of(driver, "hint"))
    steer_into_a_tree(driver, lambda key: set_tilt(driver, {"F": -25, "G": 10, "H": 45}[key]))
    wait_for(driver, lambda: asking(driver) == "game_over", "game over")
    touch_canvas(driver, 0.5, "a tap on the game at YOUR DEAD")
    wait_for(driver, lambda: asking(driver) == "play" and not game_over(driver),
             "a new game from the tap")
    # The finger lifted, the button is let go, for the next YOUR DEAD to wait for a tap.
    wait_for(driver, lambda: driver.execute_script("return Module.slope.read_pads().buttons;") == 0,
             "the button to be let go once the finger has lifted")
    touch_pad(driver, '[data-keys="P"]')
    wait_for(driver, lambda: asking(driver) == "pause", "the pause")
    touch_pad(driver, '[data-keys="Q"]')
    check(wait_for_end(driver)["status"] == 0, "Quit did not end the run")
    plays_the_same_on_desktop(driver, slope, work, "tilt demo")
    # The tilt across the screen however it is turned: the device's left-right angle upright,
    # its front-back angle on its side, each the other way round when turned over. Each reading
    # differs from the one before, the steering's last among them (beta 20 throughout), to be told
    # from it, and for the browser to send it at all: it sends no reading that has not changed.
    def tilt_reading():
        return driver.execute_script("return Module.slope.tilt.angle;")
    for step, (angle, turned, across) in enumerate((
            (90, "landscapePrimary", lambda beta, gamma: beta),
            (180, "portraitSecondary", lambda beta, gamma: -gamma),
            (270, "landscapeSecondary", lambda beta, gamma: -beta),
            (0, "portraitPrimary", lambda beta, gamma: gamma))):
        beta, gamma = 21 + step, 11 + step
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True,
            "screenOrientation": {"type": turned, "angle": angle}})
        wait_for(driver, lambda: driver.execute_script("return screen.orientation.angle;") ==
                 angle, "the screen turned %d degrees" % angle)
        driver.execute_cdp_cmd("DeviceOrientation.setDeviceOrientationOverride",
                               {"alpha": 0, "beta": beta, "gamma": gamma})
        wanted = across(beta, gamma)
        wait_for(driver, lambda: tilt_reading() == wanted,
                 "turned %d degrees, a tilt of beta %d and gamma %d to read %d across" %
                 (angle, beta, gamma, wanted))


def board_rows(driver):
    """The rows of the board's table beside the page's own, as text."""
    return driver.execute_script("""
        return [...document.querySelectorAll('#board tbody tr')].map(
            row => [...row.cells].map(cell => cell.textContent));""")


def case_board(driver, server, work):
    """The page served by slope-board, and a page given one."""
    binary = os.environ.get("SLOPE_BOARD")
    if not check(binary and os.access(binary, os.X_OK), "SLOPE_BOARD names slope-board"):
        return
    board = subprocess.Popen([binary, "--db", os.path.join(work, "board.db"), "--page",
                              os.path.join(work, "site"), "--port", "0", "--rate", "0"],
                             stdout=subprocess.PIPE, text=True)
    try:
        served = re.search(r"serving (http://127\.0\.0\.1:\d+/)", board.stdout.readline())
        if not check(served, "the board says where it serves"):
            return
        address = served.group(1)
        driver.get(address + "index.html")
        wait_for(driver, lambda: driver.find_element(By.ID, "send-run").is_displayed(),
                 "Send to the board")
        check(board_rows(driver) == [["No runs yet."]], "the board's table is empty")
        wait_for_text(driver, QUESTION)
        type_keys(driver, "n" + Keys.ENTER)
        wait_for_text(driver, "SCORE")
        steer_into_a_tree(driver, steer_while_playing(driver))
        wait_for(driver, lambda: asking(driver) == "game_over", "game over")
        score = shown_score(driver)
        # No run is sent without a name: the name is asked for.
        driver.find_element(By.ID, "send-run").click()
        check(text_of(driver, "board-note") == "Give the name to send the run under" and
              driver.execute_script("return document.activeElement.id;") == "board-name",
              "Send with no name says %r" % text_of(driver, "board-note"))
        name = driver.find_element(By.ID, "board-name")
        name.clear()
        name.send_keys("<b>Page</b>")
        driver.find_element(By.ID, "send-run").click()
        said = wait_for(driver, lambda: text_of(driver, "board-note").startswith(("Rank", "Not"))
                        and text_of(driver, "board-note"), "the board's answer")
        check(said == "Rank 1 on the board: score %d" % score, "the page says %r" % said)
        rows_now = wait_for(driver, lambda: board_rows(driver) if len(board_rows(driver)[0]) == 5
                            else None, "the board's table to show the run")
        check(rows_now[0][:3] == ["1", "<b>Page</b>", str(score)],
              "the board's table shows the run, its name as text: %s" % rows_now)
        check(not driver.find_elements(By.CSS_SELECTOR, "#board b"), "no markup from the board")
        with urllib.request.urlopen(address + "api/runs", timeout=30) as answer:
            listed = json.load(answer)["runs"]
        check([(e["name"], e["score"]) for e in listed] == [("<b>Page</b>", score)],
              "the board keeps the run the page sent: %s" % listed)
        with urllib.request.urlopen(address, timeout=30) as answer:
            page = answer.read().decode()
        check("&lt;b&gt;Page&lt;/b&gt;" in page and "<b>Page" not in page,
              "the board's own page escapes the name")
        # Watch: the board's link opens the page at the run, which replays to the same score.
        watch = driver.find_element(By.CSS_SELECTOR, "#board tbody a").get_attribute("href")
        check(watch == address + "watch/%d" % listed[0]["id"], "Watch links the board: %s" % watch)
        driver.get(watch)
        wait_for(driver, lambda: "#run=" in driver.current_url, "the page at the run")
        # The name sent under is offered again.
        wait_for(driver, lambda: driver.find_element(By.ID, "board-name").get_attribute("value")
                 == "<b>Page</b>", "the name sent under to be offered again")
        end, replayed = replayed_end(driver)
        check(end["status"] == 0 and replayed == "Replayed here: score %d" % score,
              "the watched run replays to its score: %r" % replayed)
        # A page on another host, given the board, reads and sends to it across origins.
        driver.get(server.url("?board=" + address))
        wait_for(driver, lambda: board_rows(driver)[:1] == [rows_now[0]], "the given board's table")
        # A board given at a path of its host without the last slash is read under that path:
        # a table of one run standing in for it beside the page.
        stand_in = os.path.join(work, "site", "at", "board", "api")
        os.makedirs(stand_in)
        with open(os.path.join(stand_in, "runs"), "w") as f:
            json.dump({"runs": [{"id": 7, "rank": 1, "name": "Path", "score": 5, "seconds": 61}]},
                      f)
        driver.get(server.url("?board=at/board"))
        wait_for(driver, lambda: board_rows(driver) == [["1", "Path", "5", "1:01", "Watch"]],
                 "the table of a board at a path")
        # And a page with no board shows nothing of one.
        driver.get(server.url())
        wait_for_text(driver, QUESTION)
        check(not driver.find_elements(By.ID, "send-run"), "no board, no Send to the board")
    finally:
        board.terminate()
        board.wait(timeout=30)
        board.stdout.close()


def worker_cache(driver):
    return driver.execute_script("return caches.keys();")


def cached(driver, name):
    """The paths the worker's cache `name` holds, and the text it holds for `path`."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        caches.open(arguments[0]).then(async cache => {
          const keys = (await cache.keys()).map(request => new URL(request.url).pathname);
          const script = await cache.match('slope.js');
          done([keys, script ? await script.text() : null]);
        }, error => done(['' + error, null]));""", name)


def case_offline(driver, server, work):
    """A first visit to the page's folder fetches each of the page's files once, and the worker
    keeps each once; a second visit plays with the network cut; a new version's worker fetches
    what changed afresh and replaces the cache."""
    folder = server.url().replace("index.html", "")
    driver.get(folder)
    wait_for_text(driver, QUESTION)
    wait_for(driver, lambda: driver.execute_script(
        "return navigator.serviceWorker.controller !== null;"), "the worker to take the page")
    names = wait_for(driver, lambda: [n for n in worker_cache(driver) if n.startswith("slope-")],
                     "the worker's cache")
    check(len(names) == 1, "the caches are %r" % names)
    site = os.path.join(work, "site")
    kept = ["/" + name for name in page_files(site) if name != "sw.js"]
    wait_for(driver, lambda: sorted(cached(driver, names[0])[0]) == sorted(kept),
             "the worker to keep each of the page's files once")
    fetched = ["/index.html" if path == "/" else path.split("?")[0]
               for path in server.requests()]
    check(sorted(fetched) == sorted(kept + ["/sw.js"]),
          "a first visit fetched %r" % sorted(fetched))
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    asked = len(server.requests())
    # The folder and the page by its name, each with a query.
    for address in (server.url("?fps=20"), folder + "?fps=20"):
        driver.get(address)
        wait_for_text(driver, QUESTION)
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    check(len(server.requests()) == asked,
          "offline, the page still asked for %r" % server.requests()[asked:])
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    # A new version, of which only slope.js changed: the browser's own cache holds the old one,
    # and the new worker keeps the new one, in a cache of its own, dropping the old cache.
    script_path = os.path.join(site, "slope.js")
    with open(script_path, "rb") as f:
        old_script = f.read()
    new_script = old_script + b"\n// the next version\n"
    with open(script_path, "wb") as f:
        f.write(new_script)
    worker = os.path.join(site, "sw.js")
    with open(worker) as f:
        text = f.read()
    old_digest, new_digest = (hashlib.sha256(b).hexdigest() for b in (old_script, new_script))
    check(old_digest in text, "the worker does not know slope.js by its digest")
    with open(worker, "w") as f:
        f.write(text.replace(names[0], names[0] + "-next").replace(old_digest, new_digest))
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    wait_for(driver, lambda: worker_cache(driver) == [names[0] + "-next"],
             "the new version's cache alone")
    check(cached(driver, names[0] + "-next")[1] == new_script.decode(),
          "the new version's worker keeps the old slope.js")
    # A server that does not give one of the page's files: its worker is not installed, since
    # it could not play the page offline. (Another port: an origin with no worker yet.)
    partial = os.path.join(work, "partial")
    shutil.copytree(site, partial)
    os.remove(os.path.join(partial, "icons", "slope-256.png"))
    other = Server(partial)
    try:
        driver.get(other.url())
        wait_for_text(driver, QUESTION)
        state = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const settled = worker => ['activated', 'redundant'].includes(worker.state);
            navigator.serviceWorker.register('sw.js').then(registration => {
              const worker = registration.installing || registration.waiting || registration.active;
              if (settled(worker)) return done(worker.state);
              worker.addEventListener('statechange', () => {
                if (settled(worker)) done(worker.state);
              });
            }, error => done('' + error));""")
        check(state == "redundant", "a worker without one of the page's files ends %r" % state)
    finally:
        other.close()


def browser_processes(root_pid):
    """The processes under `root_pid` (the chromedriver this script started): pid -> (CPU ticks,
    whether it is a renderer). Other browsers on the machine are not counted."""
    parents, found = {}, {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        parents[int(pid)] = int(fields[1])
        found[int(pid)] = (int(fields[11]) + int(fields[12]), b"--type=renderer" in cmdline)

    def under_root(pid):
        while pid > 1:
            if pid == root_pid:
                return True
            pid = parents.get(pid, 1)
        return False

    return {pid: value for pid, value in found.items() if under_root(pid)}


def cpu_share(driver, seconds):
    """Shares of one core the browser's renderers and all its processes use over `seconds`. A
    process counts what it used within the span: one that ended meanwhile takes nothing away."""
    root = driver.service.process.pid
    before = browser_processes(root)
    t0 = time.monotonic()
    time.sleep(seconds)
    after = browser_processes(root)
    elapsed = (time.monotonic() - t0) * os.sysconf("SC_CLK_TCK")
    renderers = everything = 0
    for pid, (ticks, renderer) in after.items():
        used = ticks - before.get(pid, (0, False))[0]
        everything += used
        if renderer:
            renderers += used
    return renderers / elapsed, everything / elapsed


def loads_to_question(driver, url, count):
    """Loads the page `count` times: from the start of each navigation to its first picture,
    the question, on the page's clock, in ms."""
    loads = []
    for _ in range(count):
        driver.get(url)
        wait_for_text(driver, QUESTION)
        loads.append(driver.execute_script("return Module.slope.frame_log[0];"))
    return loads


def measure(driver, server, web_dir):
    plain = {name: os.path.getsize(os.path.join(web_dir, name)) for name in page_files(web_dir)}
    packed = {name: len(gzip.compress(open(os.path.join(web_dir, name), "rb").read(), 9))
              for name in plain}
    print("size: %d bytes, gzip -9 %d bytes (%.0f KB): %s" %
          (sum(plain.values()), sum(packed.values()), sum(packed.values()) / 1024,
           ", ".join("%s %d / %d" % (name, plain[name], packed[name]) for name in plain)))
    driver.get("about:blank")
    time.sleep(1)
    renderer, everything = cpu_share(driver, 5)
    print("baseline, a blank page: renderer %.2f%%, all of Chromium %.2f%% of a core" %
          (100 * renderer, 100 * everything))
    loads = loads_to_question(driver, server.url(), 5)
    print("page load to the question: first visit %.0f ms; then from the worker's cache median "
          "%.0f ms, worst %.0f ms (4 loads)" %
          (loads[0], statistics.median(loads[1:]), max(loads[1:])))
    # A link's first frame: from the start of the navigation from a blank page to the link's
    # first picture, its run read, inflated by the browser and begun; beside the question's.
    demos = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demos")
    for what, name in (("the question", None), ("a one-game link", "flag_catch"),
                       ("a 31-game link", "ten_trees_10000_frames")):
        url = server.url()
        if name is not None:
            with open(os.path.join(demos, name + ".demo")) as f:
                url = link_of(server.url(), f.read())
            what += " (%d characters)" % len(url)
        firsts = []
        for _ in range(5):
            driver.get("about:blank")
            driver.get(url)
            firsts.append(wait_for(driver, lambda: driver.execute_script(
                "return Module.slope.frame_log[0];"), "the first frame of " + what))
        print("from a blank page to the first frame of %s: median %.0f ms, worst %.0f ms (5 loads "
              "from the worker's cache)" % (what, statistics.median(firsts), max(firsts)))
    driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
    slowed = loads_to_question(driver, server.url(), 5)
    # As on a first visit: past the worker and the browser's cache, from the server.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
    driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
    cold = loads_to_question(driver, server.url(), 5)
    driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})
    driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": False})
    driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
    print("page load to the question with the CPU slowed 4 times: from the worker's cache median "
          "%.0f ms, worst %.0f ms; from the server with no cache median %.0f ms, worst %.0f ms "
          "(5 loads each)" % (statistics.median(slowed), max(slowed), statistics.median(cold),
                              max(cold)))
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    time.sleep(1)
    renderer, everything = cpu_share(driver, 5)
    print("CPU while idle at the question (its cursor blinks): renderer %.2f%%, all of Chromium "
          "%.2f%% of a core" % (100 * renderer, 100 * everything))
    type_keys(driver, "n" + Keys.ENTER)
    wait_for_text(driver, "SCORE")
    driver.execute_script("Module.slope.frame_log.length = 0;")
    renderer, everything = cpu_share(driver, 4)
    periods = driver.execute_script("""
        const log = Module.slope.frame_log;
        return log.slice(1).map((t, i) => t - log[i]);""")
    print("CPU while playing: renderer %.1f%%, all of Chromium %.1f%% of a core" %
          (100 * renderer, 100 * everything))
    if len(periods) > 10:
        print("frame period at 15 frames/s (66.67 ms): median %.2f ms, standard deviation %.2f ms, "
              "shortest %.2f ms, longest %.2f ms over %d frames" %
              (statistics.median(periods), statistics.pstdev(periods), min(periods),
               max(periods), len(periods)))
    steer_into_a_tree(driver, lambda key: type_keys(driver, key))
    time.sleep(1)
    renderer, everything = cpu_share(driver, 10)
    print("CPU while idle at game over: renderer %.2f%%, all of Chromium %.2f%% of a core" %
          (100 * renderer, 100 * everything))
    # A phone upright: the pads under the game, touched through the DevTools protocol.
    emulate_phone(driver, 390, 844)
    driver.get(server.url())
    wait_for_text(driver, QUESTION)
    time.sleep(1)
    renderer, everything = cpu_share(driver, 5)
    print("phone layout (390 x 844), idle at the question: renderer %.2f%%, all of Chromium "
          "%.2f%% of a core" % (100 * renderer, 100 * everything))
    touch_pad(driver, '[data-keys="N Enter"]')
    wait_for_text(driver, "SCORE")
    steer_into_a_tree(driver, lambda key: touch_pad(driver, PAD_OF[key]))
    time.sleep(1)
    renderer, everything = cpu_share(driver, 10)
    print("phone layout, idle at game over: renderer %.2f%%, all of Chromium %.2f%% of a core" %
          (100 * renderer, 100 * everything))
    game_areas(driver, server)


def game_areas(driver, server):
    """The game's area on the page, at the question and in play, and its share of the window: on
    two desktops and on a phone upright and on its side."""
    for width, height, phone in ((1280, 800, False), (1920, 1080, False), (390, 844, True),
                                 (844, 390, True)):
        if phone:
            emulate_phone(driver, width, height)
        else:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        driver.get(server.url())
        wait_for_text(driver, QUESTION)
        for when in ("at the question", "in play"):
            if when == "in play":
                type_keys(driver, "n" + Keys.ENTER)
                wait_for_text(driver, "SCORE")
            area = driver.execute_script("""
                const box = document.getElementById('screen').getBoundingClientRect();
                return [Math.round(box.width), Math.round(box.height)];""")
            print("the game's area, %d x %d %s: %d x %d, %.0f%% of the window" %
                  (width, height, when, area[0], area[1],
                   100.0 * area[0] * area[1] / (width * height)))
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def screenshots(driver, server, out_dir):
    """The page on a desktop, and on a phone upright and on its side, two seconds into the first
    game."""
    import base64
    for name, width, height in (("web-screenshot.png", 780, 640),
                                ("web-phone-portrait.png", 390, 844),
                                ("web-phone-landscape.png", 844, 390)):
        phone = name.startswith("web-phone")
        if phone:
            emulate_phone(driver, width, height)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 2 if phone else 1,
            "mobile": phone,
            "screenOrientation": {"type": "landscapePrimary" if width > height else
                                  "portraitPrimary", "angle": 90 if width > height else 0}})
        driver.get(server.url())
        wait_for_text(driver, QUESTION)
        if phone:
            touch_pad(driver, '[data-keys="N Enter"]')
        else:
            type_keys(driver, "N" + Keys.ENTER)
        wait_for_text(driver, "00:02")
        shot = driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print("wrote", os.path.join(out_dir, name))


CASES = ("play", "demo", "gamepad", "faults", "pace", "hints", "scores", "storage", "quota",
         "windows", "links", "replays", "offline", "portrait", "landscape", "pads", "tilt", "board",
         "race")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    figures = "--figures" in sys.argv
    pictures = "--screenshots" in sys.argv
    cases = [] if figures or pictures else args[3:] or list(CASES)
    if (figures and len(args) != 1) or (pictures and len(args) != 2) or \
            (not figures and not pictures and len(args) < 3) or any(c not in CASES for c in cases):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    web_dir = os.path.abspath(args[0])
    slope, demo_dir = (os.path.abspath(a) for a in args[1:3]) if cases else (None, None)
    work = tempfile.mkdtemp(prefix="slope-web-")
    site = os.path.join(work, "site")
    shutil.copytree(web_dir, site)
    server = Server(site, os.path.join(work, "requests.log"))
    driver = None
    try:
        driver = start_browser(os.path.join(work, "profile"), os.path.join(work, "downloads"))
        driver.set_script_timeout(30)
        if figures:
            measure(driver, server, web_dir)
        elif pictures:
            screenshots(driver, server, os.path.abspath(args[1]))
        else:
            run = {"play": lambda: case_play(driver, server, slope, work),
                   "demo": lambda: case_demo(driver, server, demo_dir, work),
                   "gamepad": lambda: case_gamepad(driver, server, slope, work),
                   "faults": lambda: case_faults(driver, server, work),
                   "pace": lambda: case_pace(driver, server, slope, work),
                   "hints": lambda: case_hints(driver, server, work),
                   "scores": lambda: case_scores(driver, server, work),
                   "storage": lambda: case_storage(driver, server, work),
                   "quota": lambda: case_quota(driver, server, work),
                   "windows": lambda: case_windows(driver, server, work),
                   "links": lambda: case_links(driver, server, slope, work),
                   "replays": lambda: case_replays(driver, server, slope, work),
                   "offline": lambda: case_offline(driver, server, work),
                   "portrait": lambda: phone_session(driver, server, slope, work, 390, 844),
                   "landscape": lambda: phone_session(driver, server, slope, work, 844, 390),
                   "pads": lambda: case_pads(driver, server, work),
                   "tilt": lambda: case_tilt(driver, server, slope, work),
                   "board": lambda: case_board(driver, server, work),
                   "race": lambda: case_race(driver, server, slope, work)}
            for case in cases:
                run[case]()
    finally:
        if driver is not None:
            driver.quit()
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d checks failed" % len(FAILURES), file=sys.stderr)
        return 1
    print("web e2e: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
