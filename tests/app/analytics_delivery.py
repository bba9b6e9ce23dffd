#!/usr/bin/env python3
"""The game's analytics delivery, with the real game against a real kit server
and a loopback collector that checks each batch's signature and counts each
event id: a game killed with events in its outbox, and a player who said no.

    analytics_delivery.py BUILD_DIR ASSETS_DIR [case ...]
"""
import hashlib
import hmac
import http.server
import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

import end_to_end
from end_to_end import KitServer, closed_port_url, play

# The demo catalogue's analytics key of its Google build (what the game signs with).
SECRET = b"local-demo-google-gasecretkey"
OUTBOX = "analytics-outbox.jsonl"


class Collector:
    """Answers 202 to batches signed with SECRET and keeps their events."""

    def __init__(self):
        collector = self
        self.received = {}  # event id -> times it came
        self.events, self.refused = [], 0
        self.lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers["Content-Length"]))
                expected = hmac.new(SECRET, body, hashlib.sha256).hexdigest()
                with collector.lock:
                    if not hmac.compare_digest(expected, self.headers.get("X-Analytics-Signature", "")):
                        collector.refused += 1
                        self.send_response(403)
                    else:
                        for event in json.loads(body)["events"]:
                            collector.received[event["id"]] = collector.received.get(event["id"], 0) + 1
                            collector.events.append(event)
                        self.send_response(202)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/analytics/collect" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def outbox_ids(data):
    """The ids waiting in the outbox; a line a kill cut short is not an event,
    and those listed as delivered wait no more."""
    ids, delivered = [], set()
    try:
        with open(os.path.join(data, "analytics-outbox.delivered")) as f:
            delivered = set(f.read().split())
    except FileNotFoundError:
        pass
    try:
        with open(os.path.join(data, OUTBOX)) as f:
            for line in f:
                try:
                    ids.append(json.loads(line)["id"])
                except ValueError:
                    pass
    except FileNotFoundError:
        pass
    return [i for i in ids if i not in delivered]


class AnalyticsDelivery(unittest.TestCase):
    def setUp(self):
        import tempfile
        self.work = tempfile.mkdtemp(prefix="sr-analytics-")
        self.data = os.path.join(self.work, "data")
        self.kit = None

    def serve(self, region="outside"):
        self.kit = KitServer(self.work, region=region)

    def tearDown(self):
        import shutil
        if self.kit:
            self.kit.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def test_events_of_a_game_killed_before_delivery_go_out_once_at_the_next_start(self):
        self.serve()
        env = dict(os.environ, SR_ASSETS_DIR=end_to_end.ASSETS, DISPLAY="", WAYLAND_DISPLAY="",
                   SDL_AUDIODRIVER="dummy")
        # Nothing listens where the events go: they wait in the outbox until the kill.
        game = subprocess.Popen(
            [os.path.join(end_to_end.BUILD, "app", "smashrunner"), "--headless", "--seed", "1", "--data-dir",
             self.data, "--server", self.kit.url, "--region-url", self.kit.url + "getconfig/pubvendors",
             "--analytics-url", closed_port_url() + "analytics/collect"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + end_to_end.GAME_TIMEOUT
        while len(outbox_ids(self.data)) < 3 and time.monotonic() < deadline and game.poll() is None:
            time.sleep(0.01)
        game.send_signal(signal.SIGKILL)
        game.wait()
        left = outbox_ids(self.data)
        self.assertGreaterEqual(len(left), 3, "the events are on disk before they count as sent")

        collector = Collector()
        try:
            session = play(self.data, self.kit.url, "--analytics-url", collector.url)
            self.assertEqual(session.returncode, 0, session.output[-3000:])
        finally:
            collector.close()
        for event_id in left:
            self.assertEqual(collector.received.get(event_id), 1, "each event of the killed run arrives once")
        self.assertEqual(collector.refused, 0)
        self.assertTrue(all(n == 1 for n in collector.received.values()))
        # The second run's events that went out are no longer waiting; none is lost.
        waiting = set(outbox_ids(self.data))
        self.assertFalse(waiting & set(collector.received))
        sent = session.number(r"analytics: +(\d+) events sent")
        self.assertEqual(len(collector.received) + len(waiting), len(left) + sent)

    def test_a_player_who_said_no_sends_nothing_and_keeps_nothing(self):
        # In the EEA a stored answer stands; elsewhere consent is assumed.
        self.serve(region="eea")
        # A first start makes the folder the game's; then the stored answer becomes a no.
        self.assertEqual(play(self.data, self.kit.url, "--frames", "1").returncode, 0)
        prefs_file = os.path.join(self.data, "PlayerPrefs.json")
        prefs = {}
        if os.path.exists(prefs_file):
            with open(prefs_file) as f:
                prefs = json.load(f)
        prefs["ConsentGiven"] = 0
        with open(prefs_file, "w") as f:
            json.dump(prefs, f)
        collector = Collector()
        try:
            session = play(self.data, self.kit.url, "--analytics-url", collector.url)
        finally:
            collector.close()
        self.assertEqual(session.returncode, 0, session.output[-3000:])
        self.assertEqual(collector.received, {})
        self.assertEqual(collector.refused, 0)
        self.assertEqual(outbox_ids(self.data), [])
        self.assertEqual(session.number(r"analytics: +(\d+) events sent"), 0)


if __name__ == "__main__":
    end_to_end.BUILD, end_to_end.ASSETS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
