#!/usr/bin/env python3
"""The publisher's dashboard in a real browser: a kit server whose database two
headless sessions of the real game filled, and headless Chromium loading the
dashboard on its admin address. The numbers in the rendered page must be those
of `kitserver report`; without the admin token there is nothing but a 401.

    dashboard_browser.py BUILD_DIR ASSETS_DIR [case ...]
"""
import base64
import html.parser
import json
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request
from collections import defaultdict

import end_to_end
from end_to_end import KitServer, play

CHROMIUM = shutil.which("chromium")


class Tables(html.parser.HTMLParser):
    """The rows of each table with an id, each row its cells by class (the
    first class word), and each dd of the totals by class."""

    def __init__(self, dom):
        super().__init__()
        self.tables, self.totals = defaultdict(list), {}
        self.table = self.row = self.cell = None
        self.text = ""
        self.feed(dom)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "table" and attrs.get("id"):
            self.table = attrs["id"]
        elif tag == "tr" and self.table:
            self.row = {}
        elif tag in ("td", "dd") and attrs.get("class"):
            names = [c for c in attrs["class"].split() if c != "n"]
            self.cell = names[0] if names else None
            self.text = ""

    def handle_data(self, data):
        if self.cell:
            self.text += data

    def handle_endtag(self, tag):
        if tag == "td" and self.cell and self.row is not None:
            self.row[self.cell] = self.text.strip()
            self.cell = None
        elif tag == "dd" and self.cell:
            self.totals[self.cell] = self.text.strip()
            self.cell = None
        elif tag == "tr" and self.row is not None:
            if self.row:
                self.tables[self.table].append(self.row)
            self.row = None
        elif tag == "table":
            self.table = None


class DashboardInABrowser(unittest.TestCase):
    def setUp(self):
        if not CHROMIUM:
            self.skipTest("chromium is not installed: scripts/packages.txt lists it and scripts/bootstrap installs it")
        self.work = tempfile.mkdtemp(prefix="sr-dashboard-")
        self.token = secrets.token_hex(24)
        # The token from the environment, as an operator gives it; never on the command line.
        self.kit = KitServer(self.work, env=dict(os.environ, KITSERVER_ADMIN_TOKEN=self.token))
        self.assertIsNotNone(self.kit.dashboard, "serve names the dashboard's address")

    def tearDown(self):
        self.kit.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def browse(self, url):
        """What headless Chromium renders at `url` (its DOM once loaded), and what it says."""
        profile = tempfile.mkdtemp(prefix="chromium-", dir=self.work)
        done = subprocess.run(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile,
             "--dump-dom", url], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        return done.stdout, done.stderr

    def signed_in(self, path):
        # HTTP Basic in the address: Chromium signs the page in with it and its
        # stylesheet and pictures with the credentials it then holds.
        return self.kit.dashboard.replace("http://", "http://publisher:%s@" % self.token) + path

    def status(self, path, password=None):
        request = urllib.request.Request(self.kit.dashboard + path)
        if password is not None:
            request.add_header("Authorization", "Basic " + base64.b64encode(b"publisher:" + password.encode()).decode())
        try:
            with urllib.request.urlopen(request, timeout=10) as reply:
                return reply.status, reply.headers
        except urllib.error.HTTPError as error:
            return error.code, error.headers

    def report(self):
        done = subprocess.run([os.path.join(end_to_end.BUILD, "kitserver", "kitserver"), "report", "--db", self.kit.db,
                               "--format", "json"], capture_output=True, text=True, check=True)
        return json.loads(done.stdout)

    def test_the_dashboard_shows_the_numbers_of_the_report_and_nothing_without_the_token(self):
        data = os.path.join(self.work, "data")
        for _ in range(2):
            session = play(data, self.kit.url)
            self.assertEqual(session.returncode, 0, session.output[-3000:])
        report = self.report()
        project = 1  # the demo catalogue's own game
        promo = [r for r in report["cross_promotion"] if r["project"] == project]
        days = [d for d in report["days"] if d["project"] == project]
        self.assertGreater(sum(r["impressions"] for r in promo), 0, "the sessions showed cross-promotion ads")

        for path in ("", "project/1", "dashboard.css"):
            for password in (None, "", self.token[:-1], self.token + "0"):
                status, headers = self.status(path, password)
                self.assertEqual(status, 401, (path, password))
                self.assertTrue(headers["WWW-Authenticate"].startswith("Basic "))
        self.assertEqual(self.status("project/1", self.token)[0], 200)
        # Headless Chromium, which cannot ask, gives up on the page (or shows the 401's own page).
        for url in (self.kit.dashboard + "project/1",
                    self.kit.dashboard.replace("http://", "http://publisher:wrong@") + "project/1"):
            dom, said = self.browse(url)
            self.assertNotIn("Smash Runner", dom)
            self.assertEqual(Tables(dom).tables, {})
            self.assertTrue("asks for the admin token" in dom or "AUTH" in said, said[-3000:])

        # The project page: totals, each creative and each day as the report has them.
        page = Tables(self.browse(self.signed_in("project/1"))[0])
        totals = {
            "sessions": sum(d["sessions"] for d in days),
            "levels-started": sum(d["levels_started"] for d in days),
            "levels-won": sum(d["levels_won"] for d in days),
            "levels-failed": sum(d["levels_failed"] for d in days),
            "impressions": sum(r["impressions"] for r in promo),
            "clicks": sum(r["clicks"] for r in promo),
        }
        self.assertEqual({k: int(page.totals[k]) for k in totals}, totals)
        self.assertEqual(totals["sessions"], 2)

        per_creative = defaultdict(lambda: [0, 0])
        for r in promo:
            key = (r["promoted_game"], r["format"], r["creative"] or "(not named)")
            per_creative[key][0] += r["impressions"]
            per_creative[key][1] += r["clicks"]
        shown = {(row["game"], row["format"], row["creative"]): [int(row["impressions"]), int(row["clicks"])]
                 for row in page.tables["creatives"]}
        self.assertEqual(shown, dict(per_creative))
        for row in page.tables["creatives"]:
            i, c = int(row["impressions"]), int(row["clicks"])
            self.assertEqual(row["ctr"], "%.1f%%" % (100.0 * c / i if i else 0.0))

        per_day = defaultdict(lambda: defaultdict(int))
        for d in days:
            for k in ("sessions", "levels_started", "levels_won", "levels_failed"):
                per_day[d["day"]][k.replace("_", "-")] += d[k]
            per_day[d["day"]]["dropped"] += d["events_dropped_on_devices"]
        for r in promo:
            per_day[r["day"]]["impressions"] += r["impressions"]
            per_day[r["day"]]["clicks"] += r["clicks"]
        self.assertEqual({row["day"]: {k: int(v) for k, v in row.items() if k not in ("day", "ctr")}
                          for row in page.tables["days"]},
                         {day: {k: figures[k] for k in ("sessions", "levels-started", "levels-won", "levels-failed",
                                                       "dropped", "impressions", "clicks")}
                          for day, figures in per_day.items()})

        # The overview: the project's row holds the same totals.
        overview = Tables(self.browse(self.signed_in(""))[0])
        row = next(r for r in overview.tables["projects"] if r["name"] == "Smash Runner")
        self.assertEqual({k: int(row[k]) for k in totals}, totals)


if __name__ == "__main__":
    end_to_end.BUILD, end_to_end.ASSETS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
