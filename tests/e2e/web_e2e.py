#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The web page in Debian's headless Chromium, against the desktop binary on the same inputs.

Usage: web_e2e.py WEB_DIR SLOPE_BINARY DEMO_DIR
       web_e2e.py --figures WEB_DIR

Serves a copy of WEB_DIR on 127.0.0.1 and drives the page:
  play      the question, answer N, steer with F/G/H until YOUR DEAD, a replay, Q; the screen read
            through the page's hook and through the canvas pixels; the page's recording played by
            `slope --timedemo --dump-screen` ends on the same screen and score
  demo      a desktop demo (?demo=FILE) plays in the page to the demo's own final screen, and the
            tones of its flag catch have the speaker's frequencies and lengths
  faults    a bad ?fps and a missing demo each end with their message and status
With --figures it prints, instead, the page's sizes, the time to the question, CPU use of a blank
page, and of the game idle at the question, while playing and idle at game over, and the frame
period jitter.
"""

import gzip
import math
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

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
    """python3 -m http.server on the copy of the page, ended at the end."""

    def __init__(self, folder):
        self.port = free_port()
        self.process = subprocess.Popen(
            [sys.executable, "-m", "http.server", str(self.port), "--bind", "127.0.0.1",
             "--directory", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.1).close()
                return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("the web server did not start")

    def url(self, query=""):
        return "http://127.0.0.1:%d/index.html%s" % (self.port, query)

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
    """Cells of the canvas against the screen the game holds, both read while the game sleeps:
    each cell only in its own two colours, a blank all background, a character both, equal cells
    alike; the border colour around the text area. Returns the screen."""
    dump, pixels = driver.execute_script("""
        const dump = window.slope_test.screen_dump();
        const canvas = document.getElementById('screen');
        return [dump, Array.from(canvas.getContext('2d').getImageData(0, 0, 720, 400).data)];""")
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


def case_play(driver, server, slope, work):
    driver.get(server.url("?fps=30"))
    wait_for_text(driver, QUESTION)
    # The page fetched its program and nothing else, from its own folder.
    fetched = driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name);")
    check(sorted(fetched) == [server.url("").replace("index.html", name)
                              for name in ("slope.js", "slope.wasm")],
          "the page fetched %r" % fetched)
    # The text area at 4:3 in whole pixels where that fits, centred in the page, crisp.
    stage_w, stage_h, x, y, w, h, rendering = driver.execute_script("""
        const stage = document.getElementById('stage');
        const canvas = document.getElementById('screen');
        return [stage.clientWidth, stage.clientHeight, canvas.offsetLeft, canvas.offsetTop,
                canvas.offsetWidth, canvas.offsetHeight, getComputedStyle(canvas).imageRendering];""")
    scale = min(stage_w // 720, stage_h // 540)
    check(scale >= 1 and (w, h) == (720 * scale, 540 * scale),
          "the text area is %dx%d in a page area of %dx%d" % (w, h, stage_w, stage_h))
    check((x, y) == ((stage_w - w) // 2, (stage_h - h) // 2), "the text area is not centred")
    check(rendering == "pixelated", "the text area is smoothed: %s" % rendering)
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
    # The game's keys do not reach the page: no scrolling, no browser shortcut.
    driver.execute_script("""
        window.keys_prevented = [];
        document.addEventListener('keydown', e => window.keys_prevented.push(e.defaultPrevented));""")
    type_keys(driver, "G " + Keys.ARROW_DOWN + Keys.TAB)
    prevented = driver.execute_script("return window.keys_prevented;")
    check(prevented == [True] * 4, "keys reached the page: %r" % prevented)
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
    result, desktop_screen = run_desktop(slope, demo_text, work)
    check(result.returncode == 0, "the desktop did not play the page's demo: " + result.stderr)
    check(desktop_screen == page_screen,
          "the page's demo ends on another screen on the desktop")
    # A key typed just as a tree is hit may start one more game.
    games = re.search(r"games (\d+),", result.stdout)
    check(games is not None and int(games.group(1)) >= 2,
          "the desktop did not play the page's games: " + result.stdout)
    # Play again starts afresh at the question.
    driver.find_element(By.ID, "again").click()
    wait_for_text(driver, QUESTION)
    check(not ended(driver), "the new run has ended already")


def case_demo(driver, server, demo_dir, work):
    name = "flag_catch.demo"
    shutil.copy(os.path.join(demo_dir, name), os.path.join(work, "site", name))
    driver.get(server.url("?fps=60&demo=" + name))
    # A key other than Q lets the page start its sound, and leaves the playback alone.
    wait_for(driver, lambda: driver.execute_script("return !!(window.Module && Module.slope);"),
             "the page's program")
    type_keys(driver, "x")
    end = wait_for_end(driver, timeout_s=60)
    check(end["status"] == 0, "the desktop demo ended with status %r: %s" %
          (end["status"], end["message"]))
    with open(os.path.join(demo_dir, "flag_catch.ending")) as f:
        ending = f.read().split("\n", 1)[1]
    check(screen_dump(driver) == ending, "the desktop demo ends on another screen in the page")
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
    # Held until the game has seen it, however slowly the page runs.
    driver.execute_script("window.pad.buttons[1].pressed = true;")
    wait_for(driver, lambda: "YOUR DEAD" not in screen_dump(driver)[: 81 * 25],
             "a new game from the pad's second button")
    driver.execute_script("window.pad.buttons[1].pressed = false;")
    wait_for_text(driver, "YOUR DEAD", 60)
    type_keys(driver, "Q")
    check(wait_for_end(driver)["status"] == 0, "Q did not end the run")
    demo_text = driver.execute_script("return window.slope_test.demo_text();")
    result, desktop_screen = run_desktop(slope, demo_text, work)
    check(result.returncode == 0, "the desktop did not play the pad's demo: " + result.stderr)
    check(desktop_screen == screen_dump(driver),
          "the pad's demo ends on another screen on the desktop")


def case_faults(driver, server, work):
    with open(os.path.join(work, "site", "bad.demo"), "w") as f:
        f.write("slope-demo 1\nclock 2 11:03:52\nsomething else\n")
    for query, status, message in (("?fps=500", 2, "--fps"),
                                   ("?demo=missing.demo", 2, "missing.demo"),
                                   ("?demo=bad.demo", 2, "bad.demo:3: bad line"),
                                   ("?demo=../x.demo", 2, "not the name")):
        driver.get(server.url(query))
        end = wait_for(driver, lambda: driver.find_element(By.ID, "ended").text, query, 20)
        check(message in end, "%s: the page says %r" % (query, end))
        check(("status %d" % status) in end, "%s: not status %d: %r" % (query, status, end))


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


def measure(driver, server, web_dir):
    wasm = os.path.join(web_dir, "slope.wasm")
    js = os.path.join(web_dir, "slope.js")
    plain = {p: os.path.getsize(p) for p in (wasm, js)}
    packed = {p: len(gzip.compress(open(p, "rb").read(), 9)) for p in (wasm, js)}
    print("size: wasm %d + js %d = %d bytes; gzip -9: %d + %d = %d bytes" %
          (plain[wasm], plain[js], sum(plain.values()), packed[wasm], packed[js],
           sum(packed.values())))
    driver.get("about:blank")
    time.sleep(1)
    renderer, everything = cpu_share(driver, 5)
    print("baseline, a blank page: renderer %.2f%%, all of Chromium %.2f%% of a core" %
          (100 * renderer, 100 * everything))
    loads = []
    for _ in range(5):
        driver.get(server.url())
        wait_for_text(driver, QUESTION)
        # From the start of the page's navigation to the question, on the page's clock.
        loads.append(driver.execute_script("return performance.now();"))
    print("page load to the question: median %.0f ms, worst %.0f ms (5 loads, polled every 20 ms)"
          % (statistics.median(loads), max(loads)))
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
    while "YOUR DEAD" not in screen_dump(driver)[: 81 * 25]:
        type_keys(driver, "G")
        time.sleep(0.3)
    time.sleep(1)
    renderer, everything = cpu_share(driver, 10)
    print("CPU while idle at game over: renderer %.2f%%, all of Chromium %.2f%% of a core" %
          (100 * renderer, 100 * everything))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    figures = "--figures" in sys.argv
    if len(args) != (1 if figures else 3):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    web_dir = os.path.abspath(args[0])
    slope, demo_dir = (os.path.abspath(a) for a in args[1:]) if not figures else (None, None)
    work = tempfile.mkdtemp(prefix="slope-web-")
    site = os.path.join(work, "site")
    shutil.copytree(web_dir, site)
    server = Server(site)
    driver = None
    try:
        driver = start_browser(os.path.join(work, "profile"), os.path.join(work, "downloads"))
        driver.set_script_timeout(30)
        if figures:
            measure(driver, server, web_dir)
        else:
            case_play(driver, server, slope, work)
            case_demo(driver, server, demo_dir, work)
            case_gamepad(driver, server, slope, work)
            case_faults(driver, server, work)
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
