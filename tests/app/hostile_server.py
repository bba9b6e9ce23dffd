#!/usr/bin/env python3
"""Whole sessions of the real game against a kit server that misbehaves.

A proxy stands between the game and a real kitserver serving the demo
catalogue and damages its answers in one way per case: replies cut off,
100 MB bodies, invalid UTF-8, JSON nested 10,000 deep, wrong types for every
field, 200,000 records, hanging downloads, HTTP errors, creatives that are no
pictures or videos, file links that try to leave the cache. Each session must play to its
end, log what went wrong, and write nothing outside its data folder; a 100 MB body must not
raise the game's memory much.

    hostile_server.py BUILD_DIR ASSETS_DIR [case ...]
"""
import functools
import http.client
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib

import end_to_end as e2e

# The paths a damage is applied to, one target per session.
TARGETS = {
    "project": ("/daz/fetchproject.php",),
    "placements": ("/daz/fetchadplacements.php",),
    "identifiers": ("/em/fetchServerAdIds.php",),
    "catalogue": ("/veltoads/scripts/fetchcpproject.php", "/veltoads/scripts/fetchcpadurl.php"),
    "region": ("/getconfig/pubvendors",),
    "creatives": ("/veltoads/ads/",),
}
TEXT_TARGETS = ("project", "placements", "identifiers", "catalogue", "region")
DEPTH = 10000
CROWD, CROWD_FROM = 200000, 100000
HUGE = 100 * 1024 * 1024
PEAK_MB = 200  # the game's largest resident set while it is sent HUGE bytes


@functools.cache
def crowd():
    """The JSON texts of the crowd: the project ids (without brackets, to follow the real ones) and the creative
    list. Made before the game starts: a session is over in about a second, sooner than Python builds them."""
    ids = dumps([{"Id": CROWD_FROM + n} for n in range(CROWD)])[1:-1]
    creatives = dumps({"Data": [
        {"Name": "Crowd %d" % n, "Project": CROWD_FROM + n, "AdType": 1,
         "FileLink": "%d/icon.png" % (CROWD_FROM + n), "DownloadLink": "https://store.example/%d" % n}
        for n in range(CROWD)]})
    return ids, creatives


def json_lines(body, change):
    """Applies `change` to each JSON line of a reply; other lines are kept."""
    lines = []
    for line in body.split(b"\n"):
        try:
            lines.append(change(json.loads(line)))
        except ValueError:
            lines.append(line)
    return b"\n".join(lines)


def dumps(value):
    return json.dumps(value, separators=(",", ":")).encode()


def wrong_types(value):
    """Every scalar at every depth as a value of another JSON type."""
    if isinstance(value, dict):
        return {k: wrong_types(v) for k, v in value.items()}
    if isinstance(value, list):
        return [wrong_types(v) for v in value]
    if isinstance(value, bool):
        return "yes" if value else [0]
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, str):
        return {"text": 7}
    return False


def bad_utf8(value):
    """Every text with bytes that are not UTF-8 around it (ff, then c0 af), and such a field in every object."""
    if isinstance(value, dict):
        return dict({k: bad_utf8(v) for k, v in value.items()}, **{"Note\udcff": "\udcc0\udcaf"})
    if isinstance(value, list):
        return [bad_utf8(v) for v in value]
    if isinstance(value, str):
        return "\udcff" + value + "\udcc0\udcaf"
    return value


def nested(record):
    """The record's first key holding arrays nested DEPTH deep."""
    key = next(iter(record)) if isinstance(record, dict) and record else "Data"
    return b'{"' + key.encode() + b'":' + b"[" * DEPTH + b"]" * DEPTH + b"}"


def error_status(path):
    """The status the "errors" damage answers on the path; 302 is a redirect to itself."""
    return (500, 404, 403, 503, 302)[zlib.crc32(path.encode()) % 5]


def escaping_links(project, root):
    """File links that try to leave the project's cache folder; `root` holds the data folder."""
    return [f"../escape-{project}-a.png", f"{project}/../../escape-{project}-b.png",
            f"{root}/escape-{project}-c.png", f"{project}/sub/../../../escape-{project}-d.png",
            f"{project}/../{project + 1000}/escape.png", f"{project + 1000}/escape.png", f"{project}",
            f"{project}/%2e%2e/%2e%2e/escape-{project}-e.png", f"{project}/./../../escape-{project}-f.png",
            f"~/escape-{project}-g.png", f"{project}/..", f"/{project}/escape.png"]


def sanitized():
    """Whether the build under test is instrumented by a sanitizer."""
    with open(os.path.join(e2e.BUILD, "CMakeCache.txt")) as cache:
        return "-fsanitize=" in cache.read()


class Proxy:
    """Forwards to `upstream` and damages the answers of the target's paths ("replace": answers them with `reply`,
    a status and a body). Keeps the path of every request, in order."""

    def __init__(self, upstream, damage, target, root, reply=None):
        self.upstream, self.damage, self.root, self.reply = upstream, damage, root, reply
        self.paths = TARGETS.get(target, ())
        self.requests = []
        if damage == "crowd":
            crowd()
        self.stopping = threading.Event()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                proxy.answer(self, "GET", b"")

            def do_POST(self):
                proxy.answer(self, "POST", self.rfile.read(int(self.headers.get("Content-Length", 0))))

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.server.handle_error = lambda request, address: None  # the game may hang up on any reply
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()

    def forward(self, handler, method, body):
        host, port = self.upstream.split("//")[1].rstrip("/").split(":")
        connection = http.client.HTTPConnection(host, int(port), timeout=10)
        headers = {"Content-Type": handler.headers.get("Content-Type", "")} if method == "POST" else {}
        connection.request(method, handler.path, body, headers)
        response = connection.getresponse()
        answer = response.status, response.getheader("Content-Type", "text/plain"), response.read()
        connection.close()
        return answer

    def answer(self, handler, method, body):
        self.requests.append(handler.path)
        status, content_type, reply = self.forward(handler, method, body)
        if not handler.path.startswith(self.paths):
            self.send(handler, status, content_type, reply)
            return
        damage = self.damage
        if damage == "hang":
            self.stopping.wait(60)
            handler.close_connection = True
            return
        if damage == "cut":
            self.send(handler, status, content_type, reply, cut=True)
            return
        if damage in ("huge", "huge-chunked"):
            self.send(handler, status, content_type, None, size=HUGE, chunked=damage == "huge-chunked")
            return
        if damage == "errors":
            code = error_status(handler.path)
            if code == 302:  # a redirect to itself, without end
                handler.send_response(302)
                handler.send_header("Location", handler.path)
                handler.send_header("Content-Length", "0")
                handler.end_headers()
                return
            status = code  # the body stays the real answer: it must not be used
        elif damage == "replace":
            status, reply = self.reply
        elif damage == "utf8":
            reply = json_lines(reply, lambda r: json.dumps(bad_utf8(r), ensure_ascii=False).encode(
                "utf-8", "surrogateescape"))
        elif damage == "deep":
            reply = json_lines(reply, nested)
        elif damage == "types":
            reply = json_lines(reply, lambda r: dumps(wrong_types(r)))
        elif damage == "not-media":
            reply = (b"<html>this is not a picture</html>", b"\x89PNG\r\n\x1a\n" + b"\x00" * 64,
                     b"\x1aE\xdf\xa3" + bytes(range(256)) * 16)[zlib.crc32(handler.path.encode()) % 3]
        elif damage == "crowd":
            # Valid replies of CROWD projects beyond the real ones, each with an icon the server does not have.
            if not handler.path.startswith("/veltoads/"):
                # Placements and identifiers: the first record CROWD times.
                reply = json_lines(reply, lambda r: dumps({"Data": r["Data"][:1] * CROWD}))
            elif handler.path.endswith("fetchcpproject.php"):
                ids = crowd()[0]
                reply = json_lines(reply, lambda r: dumps({"Data": r["Data"]})[:-2] + b"," + ids + b"]}"
                                   if r["Data"] and "Id" in r["Data"][0] else dumps(r))
            else:
                status, reply = 200, crowd()[1]
        elif damage == "escape" and handler.path.endswith("fetchcpadurl.php"):
            reply = json_lines(reply, lambda r: dumps({"Data": [dict(c, FileLink=link) for c in r["Data"]
                                                               for link in escaping_links(c["Project"], self.root)]}))
        self.send(handler, status, content_type, reply)

    @staticmethod
    def send(handler, status, content_type, body, size=None, cut=False, chunked=False):
        """Sends `body`, or `size` bytes of filler (`chunked`: in chunks, with no length announced); `cut`: only its
        first half, then the connection is closed."""
        length = len(body) if body is not None else size
        handler.send_response(status)
        handler.send_header("Content-Type", content_type)
        handler.send_header(*(("Transfer-Encoding", "chunked") if chunked else ("Content-Length", str(length))))
        handler.end_headers()
        try:
            if body is None:
                chunk = b" " * (1024 * 1024)
                for _ in range(size // len(chunk)):
                    handler.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk) if chunked else chunk)
                if chunked:
                    handler.wfile.write(b"0\r\n\r\n")
            else:
                handler.wfile.write(body[:length // 2] if cut else body)
            handler.wfile.flush()
        except OSError:
            pass  # the game gave up on the reply
        if cut:
            handler.close_connection = True


class HostileServer(unittest.TestCase):
    def setUp(self):
        self.kit_dir = tempfile.mkdtemp(prefix="sr-kit-")
        self.kit = e2e.KitServer(self.kit_dir)
        self.roots = []

    def tearDown(self):
        self.kit.close()
        for folder in [self.kit_dir] + self.roots:
            shutil.rmtree(folder, ignore_errors=True)

    def new_root(self):
        """A folder for the game's whole world: its data folder, home, temporary folder and working folder."""
        root = tempfile.mkdtemp(prefix="sr-hostile-")
        self.roots.append(root)
        for folder in ("home", "tmp", "cwd"):
            os.makedirs(os.path.join(root, folder))
        return root

    def play(self, damage, target, root=None, reply=None, region_url=None):
        """A whole session with the damage on the target's paths, in `root` (a new one by default); the region query
        goes to `region_url` when given. The session's `requests` are the paths the proxy was asked for."""
        root = root or self.new_root()
        proxy = Proxy(self.kit.url, damage, target, root, reply)
        try:
            env = dict(os.environ, SR_ASSETS_DIR=e2e.ASSETS, DISPLAY="", WAYLAND_DISPLAY="",
                       SDL_AUDIODRIVER="dummy", HOME=os.path.join(root, "home"), XDG_DATA_HOME="",
                       TMPDIR=os.path.join(root, "tmp"))
            command = [os.path.join(e2e.BUILD, "app", "smashrunner"), "--headless", "--seed", "1", "--logs",
                       "--data-dir", os.path.join(root, "data"), "--server", proxy.url,
                       "--region-url", region_url or proxy.url + "getconfig/pubvendors"]
            # Waited for with wait4, for the game's own peak memory.
            game = subprocess.Popen(command, env=env, cwd=os.path.join(root, "cwd"), stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            timer = threading.Timer(e2e.GAME_TIMEOUT, game.kill)
            timer.start()
            try:
                output = game.stdout.read()
            finally:
                timer.cancel()
                game.stdout.close()
                _, status, usage = os.wait4(game.pid, 0)
                game.returncode = os.waitstatus_to_exitcode(status)
        finally:
            proxy.close()
        session = e2e.Session(game.returncode, output.decode("utf-8", "replace"))
        session.peak_mb = usage.ru_maxrss / 1024  # kB on Linux
        session.requests = proxy.requests
        where = f"{damage} on {target}: "
        self.assertEqual(session.returncode, 0, where + session.output[-4000:])
        self.assertIn("== Session summary", session.output, where)
        self.assertRegex(session.output, r"Level (won|lost) at", where)
        data = os.path.join(root, "data")
        strays = [os.path.join(folder, f) for folder, _, files in os.walk(root)
                  if os.path.commonpath([folder, data]) != data for f in files]
        self.assertEqual(strays, [], where + "written outside the data folder")
        return session

    def check(self, damage, target, session):
        """What every damaged reply leads to, by the path it hit."""
        where = f"{damage} on {target}"
        out = session.output
        downloaded = session.number(r"(\d+) downloaded this run")
        if target == "project":
            self.assertNotIn("Project record fetched from server", out, where)
        if target == "placements":
            self.assertNotIn("Project ad placements fetched from server", out, where)
        if target in ("catalogue", "creatives"):
            self.assertEqual(downloaded, 0, where)
            self.assertEqual(session.number(r"creatives: +(\d+) in the cache"), 0, where)
        if target == "creatives" and damage != "hang":  # a hanging download outlasts the session
            self.assertIn("RoroVazevizez: Ads download Failed.", out, where)
        if target == "region":
            # An unreadable region answer counts as one that needs consent.
            self.assertIn("Consent: accepted the privacy terms.", out, where)

    def damage_each(self, damage, targets):
        for target in targets:
            with self.subTest(target=target):
                self.check(damage, target, self.play(damage, target))

    def test_replies_cut_off(self):
        self.damage_each("cut", TEXT_TARGETS + ("creatives",))

    def test_a_download_cut_off_is_never_cached(self):
        root = self.new_root()
        self.check("cut", "creatives", self.play("cut", "creatives", root))
        # The next launch fills the cache with whole files only.
        again = self.play("none", "", root)
        self.assertGreater(again.number(r"(\d+) downloaded this run"), 0)
        data = os.path.join(root, "data")
        cached = 0
        for folder, _, files in os.walk(data):
            if os.path.relpath(folder, data).split(os.sep)[0].isdigit():
                for name in files:
                    link = os.path.relpath(os.path.join(folder, name), data)
                    with open(os.path.join(folder, name), "rb") as got, \
                            open(os.path.join(self.kit_dir, "creatives", link), "rb") as sent:
                        self.assertTrue(got.read() == sent.read(), link + " is not the file the server sent")
                    cached += 1
        self.assertEqual(cached, again.number(r"creatives: +(\d+) in the cache"))

    def test_bodies_of_a_hundred_megabytes(self):
        # Announced with their length, or sent in chunks with none.
        for damage, targets in (("huge", TEXT_TARGETS + ("creatives",)), ("huge-chunked", ("catalogue", "creatives"))):
            for target in targets:
                with self.subTest(damage=damage, target=target):
                    session = self.play(damage, target)
                    self.check(damage, target, session)
                    self.assertIn("Reply larger than ", session.output, target)
                    if not sanitized():  # a sanitizer's own memory is not the game's
                        self.assertLess(session.peak_mb, PEAK_MB, f"{damage} on {target}")

    def test_invalid_utf8_in_every_text(self):
        self.damage_each("utf8", TEXT_TARGETS)

    def test_json_nested_ten_thousand_deep(self):
        self.damage_each("deep", TEXT_TARGETS)

    def test_wrong_types_for_every_field(self):
        self.damage_each("types", TEXT_TARGETS)

    def test_http_errors(self):
        self.damage_each("errors", TEXT_TARGETS + ("creatives",))

    def test_http_errors_are_logged_with_their_status(self):
        # The first request of each target, and the prefix its failure is logged with.
        logged = {"project": "DaviRozIda: ", "placements": "DaviRozIda: ", "catalogue": "RoroVazevizez: ",
                  "region": "RoroVazevizez: Region Status : Validate EEA region status via Google service error: "}
        for target, prefix in logged.items():
            with self.subTest(target=target):
                session = self.play("errors", target)
                code = error_status(TARGETS[target][0])
                self.assertIn(prefix + ("Maximum (32) redirects followed" if code == 302 else "HTTP/1.1 %d " % code),
                              session.output, target)

    def test_hanging_downloads_time_out(self):
        self.damage_each("hang", ("creatives",))

    def test_creatives_that_are_no_pictures_or_videos(self):
        session = self.play("not-media", "creatives")
        self.assertGreater(session.number(r"(\d+) downloaded this run"), 0)

    def test_two_hundred_thousand_records(self):
        # The project list fits the game's cap on a text reply; the creative list of so many records does not.
        session = self.play("crowd", "catalogue")
        self.assertIn("RoroVazevizez: Reply larger than ", session.output)
        self.assertEqual(session.number(r"(\d+) downloaded this run"), 0)
        for target in ("placements", "identifiers"):
            with self.subTest(target=target):
                self.play("crowd", target)

    def test_region_answers_that_tell_nothing_ask_before_anything_starts(self):
        # Only an object with a boolean answer tells the region; for anything else the player is asked, and the
        # identifiers are fetched and the network started only once the dialogue is answered.
        answers = [("empty object", "replace", (200, b"{}")),
                   ("error object", "replace", (200, b'{"error":"quota exceeded"}')),
                   ("null", "replace", (200, b"null")),
                   ("array", "replace", (200, b"[]")),
                   ("answer as text", "replace", (200, b'{"is_request_in_eea_or_unknown":"false"}')),
                   ("answer as number", "replace", (200, b'{"is_request_in_eea_or_unknown":0}')),
                   ("empty body", "replace", (200, b"")),
                   ("HTTP error", "replace", (500, b'{"is_request_in_eea_or_unknown":false}')),
                   ("connection refused", "none", None),
                   ("timeout", "hang", None)]
        for name, damage, reply in answers:
            with self.subTest(answer=name):
                root = self.new_root()
                region_url = e2e.closed_port_url() + "getconfig/pubvendors" if name == "connection refused" else None
                session = self.play(damage, "region", root, reply=reply, region_url=region_url)
                out = session.output
                with open(os.path.join(root, "data", "PlayerPrefs.json")) as f:
                    stored = json.load(f).get("ConsentGiven")
                fetches = session.requests.count("/em/fetchServerAdIds.php")
                started = out.find("Ad mediation (desktop): started")
                if name == "timeout":
                    # The session ends before the query gives up: it never asks, records or starts anything.
                    self.assertNotIn("Consent: ", out)
                    self.assertEqual((stored, fetches, started), (2, 0, -1))
                    continue
                self.assertIn("RoroVazevizez: Region Status : Validate EEA region status via Google service error: ",
                              out, name)
                # The autopilot prints a press once it is done: the fetch starts inside the accept press.
                asked, answered = out.find("Consent: read the privacy terms."), out.find(
                    "Consent: accepted the privacy terms.")
                self.assertGreaterEqual(asked, 0, name + ": the dialogue asks")
                self.assertGreater(out.find("RoroVazevizez: Fetching mediation data from server !"), asked, name)
                self.assertGreater(started, answered, name)
                self.assertGreater(answered, asked, name)
                self.assertEqual((stored, fetches), (1, 1), name)

    def test_file_links_that_try_to_leave_the_cache(self):
        session = self.play("escape", "catalogue")
        self.assertIn("RoroVazevizez: Ads download refused, the file would leave the project's folder: ",
                      session.output)
        self.assertEqual(session.number(r"(\d+) downloaded this run"), 0)


if __name__ == "__main__":
    e2e.BUILD, e2e.ASSETS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
