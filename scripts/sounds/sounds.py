"""The game's sounds, each a function returning mono samples."""
from synth import (RATE, Track, adsr, bell, brass, clap, cymbal_swell, exp_decay, frames, hat, kick,
                   lowpass, mix, mul, new_rng, noise, note, osc, pad, pluck, scale, snare)


def chord(*names):
    return [note(n) for n in names]


def splash_sting():
    """A rising pluck run into a wide major chord with a cymbal swell."""
    rng = new_rng("splash")
    t = Track(2.8)
    run = ["C4", "E4", "G4", "C5", "E5", "G5"]
    for i, n in enumerate(run):
        t.add(pluck(note(n), 0.7, rng, 0.8), 0.07 * i, 0.5, send=0.3)
    t.add(cymbal_swell(rng, 0.45), 0.0, 0.35)
    hit = 0.45
    t.add(kick(rng, 0.6), hit, 0.9)
    t.add(pad(chord("C3", "G3", "C4", "E4", "G4", "D5"), 2.2, rng, cutoff=3200, attack=0.01, release=1.2),
          hit, 0.7, send=0.5)
    for i, n in enumerate(["C6", "G6", "E6"]):
        t.add(bell(note(n), 1.6), hit + 0.05 * i, 0.18, send=0.6)
    return t.render(room=0.86)


def _drums(t, rng, bars, beat, at=0.0, four_on_floor=True, hats=2, snare_gain=0.5, kick_gain=0.9):
    k, s, c = kick(rng), snare(rng), clap(rng)
    closed, opened = hat(rng), hat(rng, 0.2, True)
    for bar in range(bars):
        for b in range(4):
            pos = at + (bar * 4 + b) * beat
            if four_on_floor or b in (0, 2):
                t.add(k, pos, kick_gain)
            if b in (1, 3):
                t.add(s, pos, snare_gain, send=0.15)
                t.add(c, pos, snare_gain * 0.6, send=0.2)
            for h in range(hats):
                step = pos + h * beat / hats
                off = h == hats // 2 and hats > 1
                t.add(opened if off and b == 3 else closed, step, 0.22 if off else 0.14)


def menu_loop():
    """A relaxed 8-bar loop: pad, plucked arpeggio, round bass, light drums, a bell tune."""
    rng = new_rng("menu")
    bpm = 112.0
    beat = 60.0 / bpm
    bar = 4 * beat
    t = Track(8 * bar, loop=True, tail=3.0)
    progression = [chord("A3", "C4", "E4", "G4"), chord("F3", "A3", "C4", "E4"),
                   chord("C3", "E3", "G3", "B3"), chord("G3", "B3", "D4", "F4")]
    roots = ["A1", "F1", "C2", "G1"]
    for i in range(8):
        chord_notes = progression[i % 4]
        start = i * bar
        t.add(pad(chord_notes, bar + 0.3, rng, cutoff=1500, attack=0.25, release=0.4), start, 0.32, send=0.45)
        arp = chord_notes + [f * 2 for f in chord_notes[1:3]]
        for step in range(8):
            f = arp[(step * 3 + i) % len(arp)] * 2
            t.add(pluck(f, 0.6, rng, 0.45, 0.994), start + step * beat / 2, 0.22, send=0.35)
        root = note(roots[i % 4])
        for step, length in ((0, 1.5), (1.5, 0.5), (2, 1.0), (3, 0.75), (3.5, 0.5)):
            body = mix(osc(root * 2, length * beat, "sine"), scale(osc(root * 2, length * beat, "saw"), 0.25))
            body = lowpass(body, 500)
            t.add(mul(body, adsr(len(body), 0.01, 0.1, 0.8, 0.05)), start + step * beat, 0.55)
    _drums(t, rng, 8, beat, four_on_floor=False, hats=2, snare_gain=0.28, kick_gain=0.7)
    tune = [("E5", 0, 1), ("G5", 1, 0.5), ("A5", 1.5, 1.5), ("G5", 3, 1), ("E5", 4, 1.5), ("D5", 5.5, 0.5),
            ("C5", 6, 1), ("D5", 7, 1), ("E5", 8, 1), ("G5", 9, 0.5), ("A5", 9.5, 1), ("C6", 10.5, 1.5),
            ("B5", 12, 1), ("G5", 13, 1), ("A5", 14, 2)]
    for name, pos, length in tune:
        t.add(bell(note(name), 0.4 + length * beat), 4 * bar + pos * beat, 0.2, send=0.5)
    return t.render(room=0.84)


def gameplay_loop():
    """A driving 8-bar loop at 140 bpm: four-on-the-floor, pulsing bass, stabs and a square lead."""
    rng = new_rng("gameplay")
    bpm = 140.0
    beat = 60.0 / bpm
    bar = 4 * beat
    t = Track(8 * bar, loop=True, tail=2.0)
    roots = ["E1", "C2", "G1", "D2"]
    stabs = [chord("E4", "G4", "B4"), chord("C4", "E4", "G4"), chord("D4", "G4", "B4"), chord("D4", "F#4", "A4")]
    for i in range(8):
        start = i * bar
        root = note(roots[i % 4])
        for step in range(16):
            length = beat / 4
            f = root * (2 if step % 4 == 2 else 1) * 2
            body = mix(osc(f, length, "saw"), scale(osc(f * 0.5, length, "square"), 0.5))
            body = lowpass(body, lambda s: 300 + 1600 * max(0.0, 1.0 - s / 0.09), 1.6)
            t.add(mul(body, adsr(len(body), 0.003, 0.05, 0.6, 0.02)), start + step * length, 0.42)
        for pos in (0.0, 1.5, 2.5):
            st = pad(stabs[i % 4], 0.22, rng, cutoff=3500, attack=0.005, release=0.08, detune=0.007)
            t.add(st, start + pos * beat, 0.3, send=0.3)
    _drums(t, rng, 8, beat, four_on_floor=True, hats=4, snare_gain=0.5, kick_gain=1.0)
    riff = [("B4", 0, 0.5), ("E5", 0.5, 0.5), ("G5", 1, 0.5), ("F#5", 1.5, 0.5), ("E5", 2, 0.75),
            ("D5", 2.75, 0.25), ("B4", 3, 1), ("C5", 4, 0.5), ("E5", 4.5, 0.5), ("G5", 5, 0.5), ("A5", 5.5, 0.5),
            ("G5", 6, 1), ("E5", 7, 1), ("D5", 8, 0.5), ("G5", 8.5, 0.5), ("B5", 9, 1), ("A5", 10, 0.5),
            ("G5", 10.5, 0.5), ("F#5", 11, 1), ("D5", 12, 0.5), ("F#5", 12.5, 0.5), ("A5", 13, 1),
            ("B5", 14, 1), ("F#5", 15, 1)]
    for half in (0, 1):
        for name, pos, length in riff:
            if half == 0 and pos >= 8:
                continue  # the lead answers itself only the second time round
            n = osc(note(name), length * beat * 0.9, "square", vibrato=0.003)
            n = lowpass(n, 2600, 0.9)
            t.add(mul(n, adsr(len(n), 0.005, 0.08, 0.6, 0.04)), (half * 16 + pos) * beat, 0.16, send=0.25)
    t.add(cymbal_swell(rng, bar), 7 * bar, 0.25)
    return t.render(room=0.78)


def level_complete():
    """A bright brass fanfare ending on a held major chord with bells."""
    rng = new_rng("complete")
    t = Track(3.0)
    for i, n in enumerate(["G4", "C5", "E5"]):
        t.add(brass(note(n), 0.16), 0.12 * i, 0.45, send=0.3)
    hold = 0.36
    for n in ("C5", "E5", "G5", "C6"):
        t.add(brass(note(n), 1.4, vibrato=0.004, bright=3200), hold, 0.32, send=0.4)
    t.add(kick(rng, 0.5), hold, 0.6)
    t.add(cymbal_swell(rng, 0.35), 0.0, 0.25)
    crash = mul(lowpass(noise(1.6, rng), 6000, 0.8, "high"), exp_decay(frames(1.6), 0.35))
    t.add(crash, hold, 0.25, send=0.3)
    for i, n in enumerate(["C6", "E6", "G6", "C7"]):
        t.add(bell(note(n), 1.2), hold + 0.1 + 0.08 * i, 0.12, send=0.6)
    return t.render(room=0.8)


def level_failed():
    """A sad trombone: three falling notes, then a long wobbling one."""
    t = Track(3.2)
    steps = [("G3", 0.0, 0.32), ("F#3", 0.36, 0.32), ("F3", 0.72, 0.36)]
    for name, at, length in steps:
        t.add(brass(note(name), length, bright=1500), at, 0.5, send=0.25)
    t.add(brass(note("E3"), 1.5, vibrato=0.02, glide_to=note("D#3"), bright=1300), 1.12, 0.55, send=0.3)
    return t.render(room=0.7)


def button():
    """A short soft click."""
    rng = new_rng("button")
    n = frames(0.07)
    blip = mul(osc(1500, 0.07, "sine", glide_to=700), exp_decay(n, 0.015))
    tick = mul(lowpass(noise(0.07, rng), 4000, 0.9, "band"), exp_decay(n, 0.003))
    t = Track(0.1)
    t.add(mix(blip, scale(tick, 0.5)), 0.0)
    return t.render(peak=0.6)


def count_down():
    """One beep of the 3-2-1 count."""
    n = frames(0.28)
    tone = mix(osc(note("A5"), 0.28, "sine"), scale(lowpass(osc(note("A5"), 0.28, "square"), 3000), 0.25))
    t = Track(0.4)
    t.add(mul(tone, adsr(n, 0.004, 0.06, 0.55, 0.12)), 0.0)
    return t.render(peak=0.7)


def purchase():
    """A coin: two quick high notes and a sparkle."""
    rng = new_rng("purchase")
    t = Track(1.0)
    for name, at, length in (("B5", 0.0, 0.08), ("E6", 0.075, 0.5)):
        n = frames(length)
        tone = mix(scale(osc(note(name), length, "square"), 0.5), osc(note(name), length, "sine"))
        t.add(mul(lowpass(tone, 6000), adsr(n, 0.002, 0.05, 0.6, length * 0.6)), at, 0.5, send=0.3)
    for i in range(6):
        f = note("E7") * rng.uniform(0.9, 1.4)
        t.add(bell(f, 0.3, index=1.0), 0.1 + 0.04 * i, 0.08, send=0.5)
    return t.render(room=0.7, peak=0.75)


def swoosh():
    """Air rushing past: noise through a sweeping band-pass."""
    rng = new_rng("swoosh")
    seconds = 0.42
    n = frames(seconds)
    sweep = lambda s: 500 + 3800 * (s / seconds) ** 0.6 * (1.2 - s / seconds)
    air = lowpass(noise(seconds, rng), sweep, 1.8, "band")
    env = [((i / n) ** 0.7) * (1 - i / n) ** 1.5 * 3.0 for i in range(n)]
    t = Track(0.6)
    t.add(mul(air, env), 0.0, 1.0, send=0.15)
    return t.render(room=0.5, peak=0.7)


# The file each sound is written to under assets/Audio, with its maker.
SOUNDS = {
    "SplashSting": splash_sting,
    "MenuLoop": menu_loop,
    "GamePlayLoop": gameplay_loop,
    "LevelComplete": level_complete,
    "LevelFailed": level_failed,
    "ButtonPress": button,
    "CountDown": count_down,
    "Purchase": purchase,
    "Swoosh": swoosh,
}
