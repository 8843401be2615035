#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""slope-board, the real server on loopback, with SQLite or with a PostgreSQL it starts itself.

Usage: board_e2e.py BOARD MAKE_RUNS SLOPE DEMO_DIR CASE

  api          the API end to end on SQLite: runs replayed and ranked as `slope --verify` plays
               them, one entry a run, the table as JSON and as a page, a day's table, the watch
               link, removal on the command line
  api-postgres the same against a PostgreSQL cluster started in a temporary folder
  hostile      every kind of link the game refuses, a link that plays forever, a zlib bomb, names
               holding markup, quotes and SQL, a huge body, a compressed body, a client that sends
               one byte a second, many connections at once, the rate of one address: each refused
               or bounded, the server answering throughout, nothing stored wrong
  kill         kill -9 under load, then a restart: every run answered 201 is in the table, as it
               was answered, and nothing else changed (kill-postgres: on PostgreSQL)
  submit       `slope --submit`: a run sent from the desktop, to the settings' board_url under the
               settings' name or --name, answered with its verified rank, or the board's refusal
  two          two boards on one PostgreSQL under load, each run sent to both: every run in the
               table once, and answered 201 by one board only

Everything it starts carries SLOPE_E2E_TAG; each case stops what it started on every way out.
Exit status 77 (skipped) where PostgreSQL is not installed.
"""

import base64
import glob
import http.client
import json
import os
import pwd
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib

FAILURES = []
DEADLINE_S = 30  # for any one state waited for, on a busy machine


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)
    return condition


def wait_until(probe, what, deadline_s=DEADLINE_S):
    """Polls `probe` (retrying one that throws) until it gives a true value."""
    end = time.monotonic() + deadline_s
    last = None
    while time.monotonic() < end:
        try:
            value = probe()
            if value:
                return value
        except (OSError, http.client.HTTPException, ValueError) as e:
            last = e
        time.sleep(0.05)
    raise AssertionError("timed out waiting for %s (%s)" % (what, last))


def link_of(demo_text):
    """The run's text of a demo's text, deflated as every writer of a link does."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = c.compress(demo_text.encode()) + c.flush()
    return "slope-run:" + base64.urlsafe_b64encode(data).decode().rstrip("=")


def raw_link(data):
    return "slope-run:" + base64.urlsafe_b64encode(data).decode().rstrip("=")


class Board:
    """One slope-board process on 127.0.0.1, on a free port."""

    def __init__(self, binary, store_args, extra=()):
        self.binary = binary
        self.store_args = list(store_args)
        self.args = [binary, "--port", "0"] + self.store_args + list(extra)
        self.proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
        line = wait_until(self._first_line, "the board's address")
        match = re.search(r"serving http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.stop()
            raise AssertionError("no address in %r" % line)
        self.port = int(match.group(1))
        wait_until(lambda: self.get("/healthz")[0] == 200, "the board to answer")

    def _first_line(self):
        if self.proc.poll() is not None:
            raise AssertionError("the board ended: %s" % self.proc.stderr.read())
        return self.proc.stdout.readline()

    def request(self, method, path, body=None, headers=None, timeout=60, source="127.0.0.1"):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout,
                                          source_address=(source, 0))
        try:
            if isinstance(body, (dict, list)):
                body = json.dumps(body)
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            data = r.read()
            return r.status, dict(r.getheaders()), data
        finally:
            conn.close()

    def get(self, path):
        status, headers, data = self.request("GET", path)
        return status, headers, data

    def json(self, method, path, body=None):
        status, headers, data = self.request(method, path, body,
                                             {"Content-Type": "application/json"})
        try:
            return status, json.loads(data) if data else None, headers
        except ValueError:
            return status, {"unparsed": data.decode(errors="replace")}, headers

    def post_run(self, name, run):
        return self.json("POST", "/api/runs", {"name": name, "run": run})

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.proc.returncode

    def kill9(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


class Postgres:
    """A throw-away cluster in a temporary folder, on a Unix socket there; as the `postgres` user
    when this runs as root, since initdb refuses root."""

    def __init__(self):
        bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not bins:
            print("board_e2e: PostgreSQL is not installed (no initdb): skipped")
            sys.exit(77)
        self.bin = os.path.dirname(bins[-1])
        self.dir = tempfile.mkdtemp(prefix="slope-board-pg-")
        self.as_user = []
        if os.getuid() == 0:
            pw = pwd.getpwnam("postgres")
            os.chown(self.dir, pw.pw_uid, pw.pw_gid)
            self.as_user = ["runuser", "-u", "postgres", "--"]
        self.data = os.path.join(self.dir, "data")
        self.port = 5432
        self.started = False
        try:
            self._run("initdb", "-D", self.data, "-A", "trust", "-U", "board", "--no-sync",
                      "-E", "UTF8")
            self._run("pg_ctl", "-D", self.data, "-w", "-t", "60", "-l",
                      os.path.join(self.dir, "log"), "-o",
                      "-k %s -c listen_addresses='' -p %d -c fsync=on" % (self.dir, self.port),
                      "start")
            self.started = True
        except BaseException:
            self.remove()
            raise
        self.conninfo = "host=%s port=%d user=board dbname=postgres" % (self.dir, self.port)

    def _run(self, tool, *args):
        r = subprocess.run(self.as_user + [os.path.join(self.bin, tool)] + list(args),
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            raise AssertionError("%s failed: %s%s" % (tool, r.stdout, r.stderr))

    def remove(self):
        if self.started:
            subprocess.run(self.as_user + [os.path.join(self.bin, "pg_ctl"), "-D", self.data,
                                           "-m", "immediate", "-w", "stop"],
                           capture_output=True, timeout=120)
            self.started = False
        shutil.rmtree(self.dir, ignore_errors=True)


class Setup:
    def __init__(self, argv):
        self.board, self.make_runs, self.slope, self.demo_dir = argv[:4]
        self.tmp = tempfile.mkdtemp(prefix="slope-board-e2e-")
        self.seed = 1 + (os.getpid() % 1000) * 50

    def runs(self, count, min_frames, max_frames, day=None):
        """Real runs of the scripted player; with `day`, of that day's slope."""
        out = subprocess.run([self.make_runs] + (["--daily", day] if day else []) +
                             [str(count), str(min_frames), str(max_frames), str(self.seed)],
                             capture_output=True, text=True, check=True,
                             timeout=300).stdout.split()
        self.seed += count
        assert len(out) == count
        return out

    def verified_best(self, run):
        """The best game `slope --verify` gives: (score, frames, game number)."""
        out = subprocess.run([self.slope, "--verify", run], capture_output=True, text=True,
                             timeout=60).stdout
        games = [(int(m.group(2)), int(m.group(3)), int(m.group(1))) for m in
                 re.finditer(r"^game (\d+): score (\d+), (\d+) frames", out, re.M)]
        best = max(games, key=lambda g: (g[0], -g[2]))
        return best

    def demo(self, name):
        with open(os.path.join(self.demo_dir, name + ".demo")) as f:
            return f.read()

    def cleanup(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


def case_api(s, store_args, remove_args):
    board = Board(s.board, store_args, ["--rate", "0"])
    try:
        runs = s.runs(6, 200, 900)
        ids = {}
        for i, run in enumerate(runs):
            status, answer, headers = board.post_run("player %d" % i, run)
            check(status == 201, "a new run is answered 201: %s %s" % (status, answer))
            score, frames, game = s.verified_best(run)
            check(answer["score"] == score and answer["frames"] == frames and
                  answer["game"] == game,
                  "the board's score is the replay's: %s against %s" % (answer, (score, frames)))
            check(answer["created"] is True and headers.get("Location") ==
                  "/api/runs/%d" % answer["id"], "a new entry says where it is")
            ids[run] = answer["id"]
        # The same run again, under another name or in a whole link, is the entry it has.
        status, again, _ = board.post_run("someone else", runs[0])
        check(status == 200 and again["id"] == ids[runs[0]] and again["name"] == "player 0" and
              again["created"] is False, "a run sent again is its entry: %s" % again)
        status, again, _ = board.post_run("player 0", "https://a.example/x.html#run=" + runs[1])
        check(status == 200 and again["id"] == ids[runs[1]], "a whole link is its run's entry")

        status, table, headers = board.json("GET", "/api/runs")
        check(status == 200 and headers.get("Access-Control-Allow-Origin") == "*",
              "the table is open to any page")
        listed = table["runs"]
        check(len(listed) == len(runs), "every run listed once: %d" % len(listed))
        scores = [e["score"] for e in listed]
        check(scores == sorted(scores, reverse=True), "ranked by score: %s" % scores)
        check([e["rank"] for e in listed] == list(range(1, len(listed) + 1)), "ranks 1 to n")
        check("today" not in table, "no day's table without a daily run")
        check(len(board.json("GET", "/api/runs?limit=2")[1]["runs"]) == 2, "limit=2 gives two")

        entry_id = ids[runs[2]]
        status, entry, _ = board.json("GET", "/api/runs/%d" % entry_id)
        check(status == 200 and entry["run"] == runs[2] and entry["watch"].endswith(
            "#run=" + runs[2]), "an entry holds its run and where to watch it")
        status, headers, _ = board.get("/watch/%d" % entry_id)
        check(status == 303 and headers["Location"].endswith("#run=" + runs[2]),
              "watching goes to the page at the run: %s" % status)
        status, headers, _ = board.get("/race/%d" % entry_id)
        check(status == 303 and headers["Location"] == entry["race"] and
              headers["Location"].endswith("?game=%d#race=%s" % (entry["game"], runs[2])),
              "racing goes to the page racing the ranked game: %s" % status)
        status, _, _ = board.get("/race/999999")
        check(status == 404, "racing no entry is 404: %s" % status)
        status, headers, page = board.get("/")
        page = page.decode()
        check(status == 200 and all("player %d" % i in page for i in range(len(runs))),
              "the page shows every entry")

        # A run of today's slope has a table of its own beside the all-time one.
        today = time.strftime("%Y-%m-%d", time.gmtime())
        daily = s.runs(1, 100, 200, today)[0]
        status, answer, _ = board.post_run("daily", daily)
        check(status == 201 and answer["day"] == today and answer["day_rank"] == 1,
              "a daily run is of its day: %s" % answer)
        status, table, _ = board.json("GET", "/api/runs")
        check(table.get("today", {}).get("day") == today and
              [e["name"] for e in table["today"]["runs"]] == ["daily"],
              "the table has today's slope: %s" % table.get("today"))
        status, day, _ = board.json("GET", "/api/runs?day=" + today)
        check(status == 200 and [e["name"] for e in day["runs"]] == ["daily"], "?day= is that day")
        check(board.json("GET", "/api/runs?day=2025-02-30")[0] == 400, "a day that is not, 400")
        check(board.json("GET", "/api/runs?limit=0")[0] == 400, "limit=0 is 400")
        check(board.json("GET", "/api/runs/999999")[0] == 404, "an unknown entry is 404")
        check(board.json("DELETE", "/api/runs/%d" % entry_id)[0] in (404, 405),
              "no endpoint removes an entry")

        # Removing is a command on the database.
        r = subprocess.run([s.board, "remove", str(entry_id)] + remove_args,
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, "remove: %s" % r.stderr)
        check(wait_until(lambda: board.json("GET", "/api/runs/%d" % entry_id)[0] == 404,
                         "the entry to be gone"), "a removed entry is gone")
        r = subprocess.run([s.board, "remove", str(entry_id)] + remove_args,
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 1 and "no entry %d" % entry_id in r.stderr,
              "removing it again says there is none: %s" % r.stderr)
        status, health, _ = board.json("GET", "/healthz")
        check(status == 200 and health["schema"] == 1, "healthz: %s" % health)
        # A port in use is refused, never shared with the board there; a bad option is status 2.
        r = subprocess.run([s.board, "--port", str(board.port)] + store_args, capture_output=True,
                           text=True, timeout=60)
        check(r.returncode == 1 and "cannot listen" in r.stderr, "a port in use: %r" % r.stderr)
        r = subprocess.run([s.board, "--colour", "x"], capture_output=True, text=True, timeout=60)
        check(r.returncode == 2 and "unknown option --colour" in r.stderr, "a bad option")
        for value in ["0", "3601", "two"]:
            r = subprocess.run([s.board, "--verify-seconds", value], capture_output=True,
                               text=True, timeout=60)
            check(r.returncode == 2 and
                  r.stderr.startswith('slope-board: --verify-seconds: "%s" is not' % value),
                  "--verify-seconds %s: %r" % (value, r.stderr))
    finally:
        check(board.stop() == 0, "the board ends with status 0 on SIGTERM")


def body_of(status, answer):
    return isinstance(answer, dict) and isinstance(answer.get("error"), str) and \
        "\n" not in answer["error"] and 400 <= status < 600


def send_slowly(port, data, interval_s, closed):
    """Sends `data` a byte at a time; sets `closed` once the server closes the connection."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=DEADLINE_S)
    try:
        for b in data:
            sock.sendall(bytes([b]))
            time.sleep(interval_s)
    except OSError:
        closed.set()
    finally:
        sock.close()


def flood(s):
    """Many connections at once from one address: the ones past its bound are refused at once,
    the ones let in are served, and another address is answered meanwhile. Which 64 are let in is
    the board's threads' to say, not the order they were opened in: the refused are told apart by
    their 503. The connections let in wait longer than the flood takes, however busy the
    machine."""
    board = Board(s.board, ["--db", os.path.join(s.tmp, "flood.db")],
                  ["--per-address", "64", "--request-seconds", "120"])
    socks = []
    try:
        for _ in range(300):
            c = socket.socket()
            c.settimeout(DEADLINE_S)
            c.bind(("127.0.0.2", 0))
            c.connect(("127.0.0.1", board.port))
            socks.append(c)
        check(board.get("/healthz")[0] == 200, "answering beside 300 idle connections")
        # Each refusal is a 503 sent at once; a connection let in hears nothing until it asks.
        heard = {}
        end = time.monotonic() + DEADLINE_S
        while len(heard) < 300 - 64 and time.monotonic() < end:
            ready, _, _ = select.select([c for c in socks if c not in heard], [], [], 0.1)
            for c in ready:
                try:
                    heard[c] = c.recv(64)
                except OSError as e:
                    heard[c] = repr(e).encode()
        refused = [c for c in heard if heard[c].startswith(b"HTTP/1.1 503")]
        check(len(refused) == 300 - 64 and len(heard) == len(refused),
              "connections past the bound are refused: %d of %d heard, %r" %
              (len(refused), len(heard), sorted({h[:12] for h in heard.values()})))
        let_in = [c for c in socks if c not in heard]
        served = 0
        for c in let_in:
            try:
                c.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                served += int(c.recv(64).startswith(b"HTTP/1.1 200"))
            except OSError:
                pass
        check(served == 64, "the connections let in are served: %d of %d" % (served, len(let_in)))
    finally:
        for c in socks:
            c.close()
    try:
        check(wait_until(lambda: board.get("/healthz")[0] == 200, "the board after the flood"),
              "still answering after the flood")
    finally:
        check(board.stop() == 0, "the flooded board ends with status 0")


def case_hostile(s):
    db = os.path.join(s.tmp, "board.db")
    # Time enough for the slowest build on the busiest machine: each run refused here meets one of
    # its own limits (frames, reads), which are the same everywhere, before the board's time.
    board = Board(s.board, ["--db", db],
                  ["--rate", "0", "--request-seconds", "3", "--verify-seconds", "600"])
    accepted = {}
    try:
        good = s.runs(2, 200, 400)
        payload = good[0][len("slope-run:"):]
        endless = "slope-demo 1\nclock 2 12:00:00\n" + "line 999999999 A\n" * 50000
        bomb = zlib.compressobj(9, zlib.DEFLATED, -15)
        bomb = bomb.compress(b"\0" * (80 << 20)) + bomb.flush()
        played = s.demo("keyboard_three_games")
        end = played.rindex("end ")
        played = played[:end] + "poll 3 F\nend %d\n" % (int(played[end + 4:]) + 3)
        refused = [
            ("empty", ""),
            ("a word", "hello"),
            ("no payload", "slope-run:"),
            ("cut short", good[0][:len(good[0]) // 2]),
            ("one character of five", "slope-run:" + payload[:5]),
            ("not base64url", "slope-run:abc$def"),
            ("padding", good[0] + "=="),
            ("damaged", "slope-run:" + ("B" if payload[0] == "A" else "A") + payload[1:]),
            ("bytes after its end", good[0] + "AAAA"),
            ("too long", "slope-run:" + "A" * 120001),
            ("a zlib bomb", raw_link(bomb)),
            ("not a demo", link_of("hello\n")),
            ("a newer version", link_of("slope-demo 99\nend 0\n")),
            ("damaged inside", link_of(s.demo("flag_catch").replace("end ", "end 1"))),
            ("does not fit the game", link_of(played)),
            ("plays forever", link_of(endless)),
            ("no game", link_of("slope-demo 1\nclock 2 12:00:00\nline N\n")),
        ]
        for what, link in refused:
            started = time.monotonic()
            status, answer, _ = board.post_run("mallory", link)
            check(status in (400, 422) and body_of(status, answer),
                  "%s is refused in one line: %s %s" % (what, status, answer))
            check(time.monotonic() - started < DEADLINE_S, "%s is refused quickly" % what)

        # Names: markup, quotes and SQL are kept and shown escaped; what cannot be seen is refused.
        for name, run in zip(["<img src=x>", "x');DROP TABLE runs"], good):
            status, answer, _ = board.post_run(name, run)
            check(status == 201 and answer["name"] == name, "the name %r is kept" % name)
            accepted[answer["id"]] = name
        for name in ["", "x" * 21, "bell\a", "abc\u202eolleh", "zero\u200bwidth", " ann", 7, None]:
            status, answer, _ = board.post_run(name, good[0])
            check(status == 400 and body_of(status, answer), "the name %r is refused" % (name,))
        for body in ["not json", "[1, 2]", '{"name": "a"}', '{"run": "x"}', "[" * 100000,
                     '{"name": "a", "run": 5}']:
            status, answer, _ = board.json("POST", "/api/runs", body)
            check(status == 400 and body_of(status, answer), "the body %r is refused" % body[:20])
        page = board.get("/")[2].decode()
        check("<img" not in page and "&lt;img src=x&gt;" in page, "markup reaches no page")
        check("x&#39;);DROP TABLE runs" in page, "quotes are escaped")

        # A body past the cap, said in advance or sent in chunks, and a compressed one.
        status, answer, _ = board.json("POST", "/api/runs", "x" * (2 << 20))
        check(status == 413, "a huge body is 413: %s" % status)
        sock = socket.create_connection(("127.0.0.1", board.port), timeout=DEADLINE_S)
        sock.sendall(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
        answer = b""
        try:
            chunk = b"10000\r\n" + b"x" * 0x10000 + b"\r\n"
            for _ in range(64):
                sock.sendall(chunk)
        except OSError:
            pass
        try:
            answer = sock.recv(4096)
        except OSError:
            pass
        sock.close()
        check(answer.startswith(b"HTTP/1.1 413") or answer == b"",
              "a huge chunked body is refused: %r" % answer[:40])
        gz = zlib.compressobj(9, zlib.DEFLATED, 31)
        gz = gz.compress(json.dumps({"name": "a", "run": good[0]}).encode()) + gz.flush()
        status, _, _ = board.request("POST", "/api/runs", gz, {"Content-Encoding": "gzip"})
        check(status == 415, "a compressed body is refused: %s" % status)

        # One byte a second: cut off at the time a request may take, while others are answered.
        closed = threading.Event()
        request = ("POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" +
                   "x" * 100).encode()
        slow = threading.Thread(target=send_slowly, args=(board.port, request, 1.0, closed))
        slow.start()
        started = time.monotonic()
        check(board.get("/healthz")[0] == 200, "answering beside a slow client")
        slow.join(DEADLINE_S + 10)
        check(closed.is_set() and time.monotonic() - started < len(request) / 2,
              "a slow client is cut off well before it is through")

        # Nothing stored wrong: the two runs accepted, under their names, and no other.
        _, table, _ = board.json("GET", "/api/runs")
        check(sorted((e["id"], e["name"]) for e in table["runs"]) == sorted(accepted.items()),
              "the table holds the accepted runs only: %s" % table["runs"])
    finally:
        check(board.stop() == 0, "the board ends with status 0")

    flood(s)

    # One address's rate: a burst, then 429 with the time to wait.
    rated = Board(s.board, ["--db", os.path.join(s.tmp, "rated.db")], ["--rate", "0.2",
                                                                          "--burst", "3"])
    try:
        statuses = [rated.post_run("r", good[i % 2])[0] for i in range(5)]
        check(statuses[:3] == [201, 201, 200] and statuses[3:] == [429, 429],
              "the rate of one address: %s" % statuses)
        _, headers, _ = rated.request("POST", "/api/runs", "{}")
        check(int(headers.get("Retry-After", "0")) >= 1, "429 says when to try again")
    finally:
        rated.stop()


def send_until_taken(board, name, run, tries=200):
    """Posts a run as a client should: a 503 (the board busy, its verifiers all at work or a replay
    out of its time on a loaded machine) is sent again after its Retry-After, a bounded number of
    times; any other answer is the board's word on the run."""
    for _ in range(tries - 1):
        status, answer, headers = board.post_run(name, run)
        if status != 503:
            return status, answer, headers
        time.sleep(min(float(headers.get("Retry-After", "1")), 1.0) / 10)
    return board.post_run(name, run)


def load(boards, runs, threads, stop_after=None, names=None):
    """Sends every run (to each board in turn, from `threads` threads) and notes each answer."""
    answered = []  # (board index, status, answer, run)
    unanswered = []
    lock = threading.Lock()
    queue = list(enumerate(runs))
    stopped = threading.Event()

    def worker():
        while not stopped.is_set():
            with lock:
                if not queue:
                    return
                i, run = queue.pop()
            for k in range(len(boards)):
                b = boards[(i + k) % len(boards)]
                try:
                    status, answer, _ = send_until_taken(b, (names or "p%d") % i, run)
                except (OSError, http.client.HTTPException):
                    with lock:
                        unanswered.append(run)
                    continue
                with lock:
                    answered.append((boards.index(b), status, answer, run))
                    if stop_after and sum(1 for a in answered if a[1] == 201) >= stop_after:
                        stopped.set()

    pool = [threading.Thread(target=worker) for _ in range(threads)]
    for t in pool:
        t.start()
    return pool, answered, unanswered, stopped


def case_kill(s, store_args):
    runs = s.runs(900, 150, 600)
    before = s.runs(3, 150, 300)
    board = Board(s.board, store_args, ["--rate", "0"])
    try:
        kept = {}
        for i, run in enumerate(before):
            status, answer, _ = board.post_run("before %d" % i, run)
            kept[answer["id"]] = answer
        pool, answered, unanswered, stopped = load([board], runs, 64)
        wait_until(lambda: sum(1 for a in answered if a[1] == 201) >= 200, "200 runs answered",
                   deadline_s=120)
        board.kill9()
        stopped.set()
        for t in pool:
            t.join(DEADLINE_S)
    finally:
        if board.proc.poll() is None:
            board.kill9()
    created = {a[2]["id"]: a for a in answered if a[1] == 201}
    check(len(created) >= 200, "%d runs answered 201 before the kill" % len(created))
    again = Board(s.board, store_args, ["--rate", "0"])
    try:
        _, table, _ = again.json("GET", "/api/runs?limit=1000")
        listed = {e["id"]: e for e in table["runs"]}
        missing = [i for i in created if i not in listed]
        check(not missing, "every run answered 201 is in the table: %d missing" % len(missing))
        for i, (_, _, answer, _) in created.items():
            if i in listed:
                check(listed[i]["score"] == answer["score"] and listed[i]["name"] == answer["name"],
                      "entry %d as it was answered" % i)
        for i, answer in kept.items():
            check(listed.get(i, {}).get("name") == answer["name"] and
                  listed[i]["score"] == answer["score"], "entry %d from before is as it was" % i)
        # Anything else must have been on its way when the board was killed: sent, not answered.
        extra = set(listed) - set(created) - set(kept)
        check(len(extra) <= len(unanswered),
              "no entry but those answered or on their way: %d extra, %d on their way" %
              (len(extra), len(unanswered)))
        if store_args[0] == "--db" and shutil.which("sqlite3"):
            r = subprocess.run(["sqlite3", store_args[1], "PRAGMA integrity_check"],
                               capture_output=True, text=True, timeout=60)
            check(r.stdout.strip() == "ok", "the database is whole: %s" % r.stdout)
    finally:
        again.stop()


def case_two(s, pg):
    runs = s.runs(800, 150, 600)
    store = ["--postgres", pg.conninfo]
    one = Board(s.board, store, ["--rate", "0"])
    two = Board(s.board, store, ["--rate", "0"])
    try:
        # 64 clients at once, as in the benchmark.
        pool, answered, unanswered, _ = load([one, two], runs, 64)
        for t in pool:
            t.join(300)
        check(not unanswered, "every submission answered: %d were not" % len(unanswered))
        by_run = {}
        for board, status, answer, run in answered:
            by_run.setdefault(run, []).append((board, status, (answer or {}).get("id")))
        once = all(sorted(st for _, st, _ in v) == [200, 201] and len({i for _, _, i in v}) == 1
                   for v in by_run.values())
        check(len(by_run) == len(runs) and once,
              "each run answered 201 by one board and 200 by the other, as one entry")
        for b in (one, two):
            def listed():
                _, table, _ = b.json("GET", "/api/runs?limit=1000")
                return table["runs"] if len(table["runs"]) == len(runs) else None
            entries = wait_until(listed, "the whole table on each board")
            check(len({e["id"] for e in entries}) == len(runs), "every run in the table once")
    finally:
        one.stop()
        two.stop()


def not_a_board(answer):
    """A server on loopback that answers every request 201 with `answer`, in a thread of its own."""
    import http.server

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.send_response(201)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def case_submit(s):
    board = Board(s.board, ["--db", os.path.join(s.tmp, "board.db")], ["--rate", "0"])
    config = os.path.join(s.tmp, "config")
    os.makedirs(os.path.join(config, "slope"))
    with open(os.path.join(config, "slope", "slope.conf"), "w") as f:
        f.write("board_url = http://127.0.0.1:%d/\nname = Tester\n" % board.port)
    env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(s.tmp, "data"))

    def submit(*args, environment=env):
        r = subprocess.run([s.slope, "--submit"] + list(args), capture_output=True, text=True,
                           env=environment, timeout=60)
        return r.returncode, r.stdout, r.stderr

    demo = os.path.join(s.demo_dir, "flag_catch.demo")
    try:
        status, out, err = submit(demo)
        check(status == 0 and out == demo + ": rank 1 on the board, score 660, 326 frames\n",
              "--submit prints the verified rank: %r %r" % (out, err))
        _, table, _ = board.json("GET", "/api/runs")
        check([(e["name"], e["score"]) for e in table["runs"]] == [("Tester", 660)],
              "the run is on the board under the settings' name: %s" % table)
        status, out, _ = submit(demo, "--name", "Other")
        check(status == 0 and out.endswith("(it was there already)\n"), "sent again: %r" % out)
        link = subprocess.run([s.slope, "--share", os.path.join(s.demo_dir, "ten_trees.demo")],
                              capture_output=True, text=True, env=env, timeout=60).stdout.strip()
        status, out, _ = submit(link, "--name", "Linked")
        check(status == 0 and "rank 1 on the board, score 760" in out, "a link: %r" % out)
        status, out, err = submit(os.path.join(s.demo_dir, "joystick_buttons.demo"), "--name",
                                  "bell\a")
        check(status == 1 and out == "" and err.count("\n") == 1 and
              "the name holds a control or invisible character" in err,
              "the board's refusal in one line, status 1: %r" % err)
        status, _, err = submit(demo, environment=dict(env, XDG_CONFIG_HOME=s.tmp))
        check(status == 2 and "--submit needs a board" in err, "no board_url: %r" % err)
        status, _, err = submit(os.path.join(s.tmp, "none.demo"))
        check(status == 2 and err.count("\n") == 1, "a run that cannot be read: %r" % err)
    finally:
        board.stop()
    status, _, err = submit(demo)
    check(status == 1 and "Couldn't connect" in err, "a board that is gone: %r" % err)
    # Something else at board_url that answers 201: whatever it sends is not a board's answer.
    answers = [b'{"rank": "1", "score": 660, "frames": 326}', b'{"rank": 1.5, "score": 660}',
               b'[1, 660, 326]', b'not json']
    for answer in answers:
        stranger = not_a_board(answer)
        try:
            with open(os.path.join(config, "slope", "slope.conf"), "w") as f:
                f.write("board_url = http://127.0.0.1:%d/\nname = Tester\n"
                        % stranger.server_address[1])
            status, out, err = submit(demo)
            check(status == 1 and out == "" and err.count("\n") == 1 and
                  err.endswith(": not a board's answer\n"),
                  "%r is not a board's answer, status 1: %d %r" % (answer, status, err))
        finally:
            stranger.shutdown()
            stranger.server_close()


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    s = Setup(sys.argv[1:5])
    case = sys.argv[5]
    pg = None
    try:
        if case in ("api-postgres", "kill-postgres", "two"):
            pg = Postgres()
        if case == "api":
            db = os.path.join(s.tmp, "board.db")
            case_api(s, ["--db", db], ["--db", db])
        elif case == "api-postgres":
            case_api(s, ["--postgres", pg.conninfo], ["--postgres", pg.conninfo])
        elif case == "hostile":
            case_hostile(s)
        elif case == "kill":
            case_kill(s, ["--db", os.path.join(s.tmp, "board.db")])
        elif case == "kill-postgres":
            case_kill(s, ["--postgres", pg.conninfo])
        elif case == "two":
            case_two(s, pg)
        elif case == "submit":
            case_submit(s)
        else:
            print("board_e2e: no case %r" % case, file=sys.stderr)
            return 2
    finally:
        if pg:
            pg.remove()
        s.cleanup()
    if FAILURES:
        print("board_e2e %s: %d failed" % (case, len(FAILURES)), file=sys.stderr)
        return 1
    print("board_e2e %s: passed" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
