#!/usr/bin/env python3
"""Whole sessions of the real game against a real kit server.

Each case imports the demo catalogue into a fresh kit-server database, starts
kitserver on a free loopback port (or a server that misbehaves), runs
smashrunner headless with the autopilot and checks what the player and the
publisher would see: the printed session, the save file, the creative cache.

    end_to_end.py BUILD_DIR ASSETS_DIR [case ...]
"""
import collections
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BUILD = ASSETS = None
GAME_TIMEOUT = 240  # seconds of wall clock for one session


class KitServer:
    """kitserver serving the demo catalogue, stopped on exit."""

    def __init__(self, work, region="outside", env=None):
        self.db = db = os.path.join(work, "kit.db")
        creatives = os.path.join(work, "creatives")
        subprocess.run([os.path.join(BUILD, "kitserver", "kitserver"), "import",
                        os.path.join(ASSETS, "demo-catalogue", "catalogue.json"), "--db", db,
                        "--creatives", creatives], check=True, capture_output=True)
        self.process = subprocess.Popen(
            [os.path.join(BUILD, "kitserver", "kitserver"), "serve", "--db", db, "--port", "0", "--region", region],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        line = self.process.stdout.readline()
        match = re.search(r"listening on (http\S+)", line)
        if not match:
            self.close()
            raise RuntimeError("kitserver did not start: " + line)
        self.url = match.group(1)
        # The addresses it prints next, up to the line naming its database.
        self.dashboard = None
        while line and ", creatives from " not in line:
            line = self.process.stdout.readline()
            match = re.search(r"dashboard on (http\S+)", line)
            if match:
                self.dashboard = match.group(1)
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


class HangingServer:
    """Accepts connections and never answers."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(64)
        self.url = "http://127.0.0.1:%d/" % self.socket.getsockname()[1]
        self.held = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                self.held.append(self.socket.accept()[0])
            except OSError:
                return

    def close(self):
        self.socket.close()
        for c in self.held:
            c.close()


def closed_port_url():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return "http://127.0.0.1:%d/" % port


class Session:
    def __init__(self, returncode, output):
        self.returncode, self.output = returncode, output

    def number(self, pattern):
        match = re.search(pattern, self.output)
        return int(match.group(1)) if match else None


def game_command(data, url, *extra):
    return [os.path.join(BUILD, "app", "smashrunner"), "--headless", "--seed", "1", "--data-dir", data,
            "--server", url, "--region-url", url + "getconfig/pubvendors", *extra]


def game_env():
    return dict(os.environ, SR_ASSETS_DIR=ASSETS, DISPLAY="", WAYLAND_DISPLAY="", SDL_AUDIODRIVER="dummy")


def play(data, url, *extra, timeout=GAME_TIMEOUT):
    """One whole headless session; its exit code and everything it printed."""
    done = subprocess.run(game_command(data, url, *extra), env=game_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=timeout)
    return Session(done.returncode, done.stdout)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="sr-e2e-")
        self.data = os.path.join(self.work, "data")
        self.servers = []

    def tearDown(self):
        for s in self.servers:
            s.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def server(self, make):
        s = make()
        self.servers.append(s)
        return s

    def assertCompleted(self, session):
        self.assertEqual(session.returncode, 0, session.output[-4000:])
        self.assertIn("== Session summary", session.output)
        self.assertRegex(session.output, r"Level (won|lost) at")

    def test_a_whole_session_pays_coins_and_caches_the_creatives(self):
        kit = self.server(lambda: KitServer(self.work))
        session = play(self.data, kit.url)
        self.assertCompleted(session)
        for step in ("Main menu: opening player selection.", "Player selection: back to the main menu.",
                     "Main menu: play.", "Result: back to the main menu."):
            self.assertIn(step, session.output)
        before, after = session.number(r"coins: +(\d+) before"), session.number(r"before, (\d+) after")
        self.assertGreater(after, before, "the level pays its reward")
        self.assertGreater(session.number(r"(\d+) downloaded this run"), 0)
        self.assertGreater(session.number(r"analytics: +(\d+) events sent"), 0)
        with open(os.path.join(self.data, "SavedGame.json")) as f:
            self.assertEqual(json.load(f)["Coins"], after, "the coins are saved")

    def test_a_second_launch_keeps_the_coins_and_downloads_nothing(self):
        kit = self.server(lambda: KitServer(self.work))
        first = play(self.data, kit.url)
        self.assertCompleted(first)
        second = play(self.data, kit.url)
        self.assertCompleted(second)
        self.assertEqual(second.number(r"coins: +(\d+) before"), first.number(r"before, (\d+) after"))
        self.assertEqual(second.number(r"(\d+) downloaded this run"), 0)
        self.assertEqual(second.number(r"creatives: +(\d+) in the cache"), first.number(r"creatives: +(\d+) in the cache"))
        # The first run sets the level's record; the second launch still knows it.
        distance = first.number(r"run: +(\d+) m run \(best \d+ m, a new best\)")
        self.assertGreater(distance, 0)
        self.assertGreaterEqual(second.number(r"run: +\d+ m run \(best (\d+) m"), distance)
        self.assertRegex(second.output, r"run: .*\d+ obstacles smashed, \d+ runners beaten")

    def test_the_kit_servers_report_counts_each_creative_as_the_sessions_did(self):
        kit = self.server(lambda: KitServer(self.work))
        shown, tapped = collections.Counter(), collections.Counter()
        for _ in range(2):
            session = play(self.data, kit.url)
            self.assertCompleted(session)
            for fmt, creative, n, m in re.findall(r"^    (\S+) (.+): (\d+) shown, (\d+) tapped$", session.output,
                                                 re.M):
                self.assertNotEqual(creative, "-", "each house ad names its creative file")
                shown[fmt, creative] += int(n)
                tapped[fmt, creative] += int(m)
        self.assertGreater(sum(shown.values()), 0)
        done = subprocess.run([os.path.join(BUILD, "kitserver", "kitserver"), "report", "--db", kit.db, "--since",
                               "2d", "--format", "json"], capture_output=True, text=True, check=True)
        report = json.loads(done.stdout)
        self.assertEqual(sum(day["sessions"] for day in report["days"]), 2)
        impressions, clicks = collections.Counter(), collections.Counter()
        for row in report["cross_promotion"]:
            impressions[row["format"], row["creative"]] += row["impressions"]
            clicks[row["format"], row["creative"]] += row["clicks"]
        self.assertEqual(+impressions, +shown, "every impression the games counted, once")
        self.assertEqual(+clicks, +tapped)

    def test_a_save_edited_by_hand_is_reset_with_a_warning(self):
        kit = self.server(lambda: KitServer(self.work))
        self.assertCompleted(play(self.data, kit.url))
        path = os.path.join(self.data, "SavedGame.json")
        with open(path) as f:
            save = json.load(f)
        save["Coins"] = 99999
        with open(path, "w") as f:
            json.dump(save, f, indent=4)
        session = play(self.data, kit.url)
        self.assertCompleted(session)
        self.assertIn("Save file modification detected, Resetting your progress !", session.output)
        self.assertEqual(session.number(r"coins: +(\d+) before"), 0)

    def test_without_a_kit_server_the_game_plays_with_its_shipped_settings(self):
        session = play(self.data, closed_port_url())
        self.assertCompleted(session)
        said = [line for line in session.output.splitlines() if "kit server" in line]
        self.assertEqual(len(said), 1, session.output)
        self.assertRegex(said[0], r"^warning: The kit server cannot be reached .*: the game plays on its shipped "
                                  r"settings\.$")
        self.assertEqual(session.number(r"(\d+) downloaded this run"), 0)
        self.assertEqual(session.number(r"creatives: +(\d+) in the cache"), 0)

    def test_a_save_that_is_no_file_is_reset_with_a_warning(self):
        os.makedirs(self.data)
        os.mkfifo(os.path.join(self.data, "SavedGame.json"))
        session = play(self.data, closed_port_url(), timeout=60)
        self.assertCompleted(session)
        self.assertIn("Save file modification detected, Resetting your progress !", session.output)
        self.assertTrue(os.path.isfile(os.path.join(self.data, "SavedGame.json")))

    def test_a_second_game_on_the_same_folder_says_so_and_leaves_it_to_the_first(self):
        kit = self.server(lambda: KitServer(self.work))
        self.assertCompleted(play(self.data, kit.url))
        # The first game is held at its start by a kit server that never answers.
        hanging = self.server(HangingServer)
        first = subprocess.Popen(game_command(self.data, hanging.url), env=game_env(), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        try:
            self.assertIn("opening scene", first.stdout.readline())
            second = play(self.data, kit.url, timeout=60)
        finally:
            rest = first.communicate(timeout=GAME_TIMEOUT)[0]
        self.assertNotEqual(second.returncode, 0, second.output)
        said = [line for line in second.output.splitlines() if "data folder" in line]
        self.assertEqual(len(said), 1, second.output)
        self.assertIn("already", said[0])
        self.assertNotIn("== Session summary", second.output)
        self.assertEqual(first.returncode, 0, rest[-4000:])
        with open(os.path.join(self.data, "SavedGame.json")) as f:
            self.assertEqual(json.load(f)["Coins"], Session(0, rest).number(r"before, (\d+) after"))

    def test_a_data_folder_that_is_not_the_games_is_refused(self):
        os.makedirs(os.path.join(self.data, "1999"))
        with open(os.path.join(self.data, "1999", "photo.jpg"), "w") as f:
            f.write("the player's own")
        before = sorted(os.listdir(self.data))
        session = play(self.data, closed_port_url(), timeout=60)
        self.assertNotEqual(session.returncode, 0, session.output)
        self.assertIn("is not a data folder of this game", session.output)
        self.assertNotIn("== Session summary", session.output)
        self.assertEqual(sorted(os.listdir(self.data)), before, "nothing written into it")
        # An empty folder is taken, and then it is the game's own.
        empty = os.path.join(self.work, "empty")
        os.makedirs(empty)
        self.assertCompleted(play(empty, closed_port_url()))
        self.assertCompleted(play(empty, closed_port_url()))

    def test_an_unwritable_data_folder_is_said_once_and_the_game_plays_on(self):
        # Below a regular file no folder can be made, whoever runs the test.
        blocker = os.path.join(self.work, "a-file")
        with open(blocker, "w") as f:
            f.write("not a folder")
        session = play(os.path.join(blocker, "data"), closed_port_url())
        self.assertCompleted(session)
        self.assertEqual(session.number(r"coins: +\d+ before, (\d+) after"), 10, "paid, kept in memory")
        complaints = [line for line in session.output.splitlines()
                      if line.startswith(("warning:", "error:")) and "Analytics" not in line]
        self.assertEqual(len(complaints), 2, "\n".join(complaints))
        self.assertRegex(complaints[0], r"^warning: Progress will not be kept: the data folder .* cannot be "
                                        r"written \(Not a directory\)")
        self.assertIn("the game plays on its shipped settings", complaints[1])

    def test_a_hanging_kit_server_only_delays_the_start(self):
        hanging = self.server(HangingServer)
        started = time.monotonic()
        session = play(self.data, hanging.url)
        self.assertCompleted(session)
        self.assertLess(time.monotonic() - started, GAME_TIMEOUT)

    def test_the_consent_dialogue_in_the_eea_accepted_and_closed(self):
        kit = self.server(lambda: KitServer(self.work, region="eea"))
        accepted = play(self.data, kit.url, "--consent", "accept")
        self.assertCompleted(accepted)
        self.assertIn("Consent: accepted the privacy terms.", accepted.output)
        closed = play(os.path.join(self.work, "data2"), kit.url, "--consent", "close")
        self.assertCompleted(closed)
        self.assertIn("Consent: closed the dialogue without accepting.", closed.output)

    def test_the_embedded_demo_server_makes_one_command_enough(self):
        env = dict(os.environ, SR_ASSETS_DIR=ASSETS, DISPLAY="", WAYLAND_DISPLAY="", SDL_AUDIODRIVER="dummy")
        done = subprocess.run([os.path.join(BUILD, "app", "smashrunner"), "--headless", "--seed", "1", "--data-dir",
                               self.data, "--demo-server"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=GAME_TIMEOUT)
        session = Session(done.returncode, done.stdout)
        self.assertCompleted(session)
        self.assertIn("Demo server at http://127.0.0.1:", session.output)
        self.assertGreater(session.number(r"(\d+) downloaded this run"), 0)

    def test_a_picture_is_taken_at_a_named_moment_of_the_session(self):
        env = dict(os.environ, SR_ASSETS_DIR=ASSETS, DISPLAY="", WAYLAND_DISPLAY="", SDL_AUDIODRIVER="dummy")
        picture = os.path.join(self.work, "menu.png")
        done = subprocess.run([os.path.join(BUILD, "app", "smashrunner"), "--seed", "1", "--data-dir", self.data,
                               "--demo-server", "--screenshot", picture, "--screenshot-at", "menu"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=GAME_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout[-4000:])
        self.assertIn("Player selection: back to the main menu.", done.stdout, "the second menu, with its ads")
        with open(picture, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_the_command_line_refuses_what_it_cannot_use(self):
        env = dict(os.environ, SR_ASSETS_DIR=ASSETS, DISPLAY="", WAYLAND_DISPLAY="", SDL_AUDIODRIVER="dummy")
        game = os.path.join(BUILD, "app", "smashrunner")
        missing = os.path.join(self.work, "no-such-folder")
        cases = [
            (["--seed", "-1"], "--seed: must be a whole number from 0 to 18446744073709551615"),
            (["--seed", "18446744073709551616"], "--seed: must be a whole number from 0 to 18446744073709551615"),
            (["--frames", "0"], "--frames: must be a whole number from 1 to 2147483647"),
            (["--frames", "-5"], "--frames: must be a whole number from 1 to 2147483647"),
            (["--screenshot", os.path.join(missing, "shot.png")], "--screenshot: there is no folder " + missing),
            (["--next-scene", "GamePlay"], "--next-scene needs --scene LoadingScreen"),
        ]
        for args, message in cases:
            done = subprocess.run([game, "--headless", "--data-dir", self.data, *args], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=GAME_TIMEOUT)
            self.assertNotEqual(done.returncode, 0, args)
            self.assertIn(message, done.stdout, args)
            self.assertNotIn("opening scene", done.stdout, args)
        self.assertFalse(os.path.exists(missing), "no folder is made for a picture")
        done = subprocess.run([game, "--headless", "--data-dir", self.data, "--seed", "18446744073709551615",
                               "--frames", "1"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=GAME_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout[-4000:])
        self.assertIn("seed 18446744073709551615", done.stdout)

    def test_the_loading_screen_opens_on_its_own_and_loads_the_scene_it_is_given(self):
        env = dict(os.environ, SR_ASSETS_DIR=ASSETS, DISPLAY="", WAYLAND_DISPLAY="", SDL_AUDIODRIVER="dummy")
        done = subprocess.run([os.path.join(BUILD, "app", "smashrunner"), "--headless", "--seed", "1", "--data-dir",
                               self.data, "--scene", "LoadingScreen", "--next-scene", "GamePlay", "--frames", "1500"],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=GAME_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout[-4000:])
        opened = re.findall(r'Scene "(\w+)" opened', done.stdout)
        self.assertEqual(opened[:2], ["LoadingScreen", "GamePlay"], done.stdout[-4000:])


if __name__ == "__main__":
    BUILD, ASSETS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
