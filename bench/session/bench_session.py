#!/usr/bin/env python3
"""The game as a process, against a local kit server (kitserver serve with the
demo catalogue): start-up to the first main-menu frame with the splash wait
set to 0 (median of 10 starts), and the peak memory (maximum resident set) of
a whole headless session and of a windowed run (under Xvfb).

Usage: bench_session.py BUILD_DIR"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
from results import median, record  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
STARTS = 10
WINDOWED_FRAMES = 1200  # twenty seconds: the menus with their ads and the start of the level


def kit_server(build, work):
    """Starts kitserver serve with the demo catalogue; returns (process, base URL)."""
    kitserver = str(build / "kitserver" / "kitserver")
    db, creatives = work / "kit.db", work / "kit-creatives"
    subprocess.run([kitserver, "import", str(ROOT / "assets/demo-catalogue/catalogue.json"), "--db", str(db),
                    "--creatives", str(creatives)], check=True, stdout=subprocess.DEVNULL)
    server = subprocess.Popen([kitserver, "serve", "--db", str(db), "--creatives", str(creatives), "--port", "0",
                               "--access-log", "off"], stdout=subprocess.PIPE, text=True)
    for line in server.stdout:
        m = re.search(r"listening on (http://\S+/)", line)
        if m:
            return server, m.group(1)
    raise RuntimeError("the kit server did not start")


def assets_without_splash_wait(work):
    """The shipped assets, linked, with a splash scene whose wait is 0."""
    assets = work / "assets"
    (assets / "Scenes").mkdir(parents=True)
    for entry in (ROOT / "assets").iterdir():
        if entry.name != "Scenes":
            (assets / entry.name).symlink_to(entry)
    for scene in (ROOT / "assets/Scenes").iterdir():
        if scene.name != "SplashScreen.json":
            (assets / "Scenes" / scene.name).symlink_to(scene)
    text = (ROOT / "assets/Scenes/SplashScreen.json").read_text()
    splash, count = re.subn(r'"WaitTime":\s*[0-9.]+', '"WaitTime": 0', text)
    if count != 1:
        raise RuntimeError("the splash scene's WaitTime was not found")
    json.loads(splash)
    (assets / "Scenes/SplashScreen.json").write_text(splash)
    return assets


def game(build, url, data, *args):
    return [str(build / "app/smashrunner"), "--server", url, "--region-url", url + "getconfig/pubvendors",
            "--data-dir", str(data), "--seed", "1", *args]


def start_up(build, url, work, env):
    """Seconds from the process start to the first main-menu frame (the pilot's "Main menu:" line)."""
    data = work / f"start-{time.monotonic_ns()}"
    start = time.monotonic()
    proc = subprocess.Popen(game(build, url, data, "--headless"), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, env=env)
    seconds = None
    for line in proc.stdout:
        if line.startswith("Main menu:"):
            seconds = time.monotonic() - start
            break
    proc.kill()
    proc.wait()
    if seconds is None:
        raise RuntimeError("the game never showed the main menu")
    return seconds


def peak_kb(command, env):
    """Runs a command to its end; its maximum resident set in kB."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{command[0]} ended with {proc.returncode}")
    return usage.ru_maxrss  # kB on Linux


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    with tempfile.TemporaryDirectory(prefix="sr-bench-session-") as tmp:
        work = Path(tmp)
        server, url = kit_server(build, work)
        try:
            env = dict(os.environ, SR_ASSETS_DIR=str(assets_without_splash_wait(work)))
            starts = [start_up(build, url, work, env) for _ in range(STARTS)]
            record("4. start-up to the first main-menu frame (median)", 1000 * median(starts), "ms", "<=", 150)

            headless = peak_kb(game(build, url, work / "session", "--headless"), dict(os.environ))
            record("8. peak memory, headless session", headless / 1024, "MB", "<=", 80)

            display = ":97"
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(1)
                windowed = peak_kb(game(build, url, work / "windowed", "--autopilot", "--frames", str(WINDOWED_FRAMES)),
                                   dict(os.environ, DISPLAY=display))
            finally:
                xvfb.terminate()
                xvfb.wait()
            record(f"8. peak memory, windowed ({WINDOWED_FRAMES} frames)", windowed / 1024, "MB", "<=", 200)
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
