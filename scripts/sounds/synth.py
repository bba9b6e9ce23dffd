"""A small synthesiser for the game's sounds: oscillators, envelopes, drums,
a filter, a plucked string, a reverb, and tracks that mix them (standard
library only, mono, 44.1 kHz)."""
import array
import math
import random
import wave

RATE = 44100
TWO_PI = 2.0 * math.pi


def note(name):
    """The frequency of a note such as "A4", "C#5" or "Bb3"."""
    names = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
    semis = names[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        semis += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    midi = 12 * (int(rest) + 1) + semis
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def frames(seconds):
    return max(0, int(round(seconds * RATE)))


def adsr(n, attack=0.005, decay=0.1, sustain=0.7, release=0.05, hold=None):
    """An envelope of n samples; the release starts at `hold` seconds (or
    `release` before the end)."""
    a, d, r = frames(attack), frames(decay), frames(release)
    h = n - r if hold is None else min(n, frames(hold))
    env = [0.0] * n
    level = 0.0
    for i in range(n):
        if i < h:
            if i < a:
                level = (i + 1) / a
            elif i < a + d:
                level = 1.0 - (1.0 - sustain) * (i - a) / max(1, d)
            else:
                level = sustain
            env[i] = level
        else:
            k = i - h
            env[i] = level * max(0.0, 1.0 - k / max(1, r))
    return env


def exp_decay(n, seconds):
    k = math.exp(-1.0 / max(1.0, seconds * RATE))
    out, v = [0.0] * n, 1.0
    for i in range(n):
        out[i] = v
        v *= k
    return out


def _blep(t, dt):
    if t < dt:
        t /= dt
        return t + t - t * t - 1.0
    if t > 1.0 - dt:
        t = (t - 1.0) / dt
        return t * t + t + t + 1.0
    return 0.0


def osc(freq, seconds, shape="saw", vibrato=0.0, vibrato_rate=5.5, glide_to=None, phase=0.0):
    """A band-limited oscillator; `glide_to` slides the pitch exponentially."""
    n = frames(seconds)
    out = [0.0] * n
    p = phase
    for i in range(n):
        f = freq
        if glide_to is not None:
            f = freq * (glide_to / freq) ** (i / max(1, n - 1))
        if vibrato:
            f *= 1.0 + vibrato * math.sin(TWO_PI * vibrato_rate * i / RATE)
        dt = f / RATE
        if shape == "sine":
            v = math.sin(TWO_PI * p)
        elif shape == "tri":
            v = 4.0 * abs(p - 0.5) - 1.0
        elif shape == "square":
            v = (1.0 if p < 0.5 else -1.0) + _blep(p, dt) - _blep((p + 0.5) % 1.0, dt)
        else:
            v = 2.0 * p - 1.0 - _blep(p, dt)
        out[i] = v
        p += dt
        if p >= 1.0:
            p -= 1.0
    return out


def mul(a, b):
    return [x * y for x, y in zip(a, b)]


def scale(a, g):
    return [x * g for x in a]


def mix(*parts):
    n = max(len(p) for p in parts)
    out = [0.0] * n
    for p in parts:
        for i, v in enumerate(p):
            out[i] += v
    return out


def lowpass(x, cutoff, q=0.7, mode="low"):
    """A state-variable filter; cutoff is a number or a function of the
    sample's time in seconds."""
    out = [0.0] * len(x)
    low = band = 0.0
    damp = 1.0 / max(0.5, q)
    fixed = not callable(cutoff)
    f = 2.0 * math.sin(math.pi * min(cutoff, RATE / 6.0) / RATE) if fixed else 0.0
    for i, v in enumerate(x):
        if not fixed:
            f = 2.0 * math.sin(math.pi * min(cutoff(i / RATE), RATE / 6.0) / RATE)
        low += f * band
        high = v - low - damp * band
        band += f * high
        out[i] = low if mode == "low" else band if mode == "band" else high
    return out


def noise(seconds, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(frames(seconds))]


def pluck(freq, seconds, rng, brightness=0.5, decay=0.996):
    """A plucked string (Karplus-Strong)."""
    period = max(2, int(RATE / freq))
    ring = [rng.uniform(-1.0, 1.0) for _ in range(period)]
    ring = lowpass(ring, 2000 + 8000 * brightness)
    n = frames(seconds)
    out = [0.0] * n
    idx = 0
    for i in range(n):
        cur = ring[idx]
        nxt = ring[(idx + 1) % period]
        ring[idx] = decay * 0.5 * (cur + nxt)
        out[i] = cur
        idx = (idx + 1) % period
    return out


def kick(rng, seconds=0.35, punch=1.0):
    n = frames(seconds)
    out = [0.0] * n
    p = 0.0
    for i in range(n):
        t = i / RATE
        f = 48.0 + 110.0 * math.exp(-t * 28.0)
        p += f / RATE
        out[i] = math.sin(TWO_PI * p) * math.exp(-t * 9.0)
    click = lowpass(noise(0.01, rng), 3000)
    for i, v in enumerate(click):
        out[i] += v * 0.3 * punch * (1.0 - i / len(click))
    return [math.tanh(1.6 * v) for v in out]


def snare(rng, seconds=0.22, tone=190.0):
    body = mul(osc(tone, seconds, "tri", glide_to=tone * 0.8), exp_decay(frames(seconds), 0.05))
    rattle = mul(lowpass(noise(seconds, rng), 5000, 0.8, "band"), exp_decay(frames(seconds), 0.07))
    return mix(scale(body, 0.6), scale(rattle, 1.2))


def clap(rng, seconds=0.25):
    n = frames(seconds)
    burst = lowpass(noise(seconds, rng), 1400, 1.2, "band")
    env = [0.0] * n
    for start in (0.0, 0.011, 0.022):
        s = frames(start)
        for i in range(s, n):
            env[i] = max(env[i], math.exp(-(i - s) / (0.008 * RATE)) if start < 0.02 else math.exp(-(i - s) / (0.06 * RATE)))
    return scale(mul(burst, env), 1.6)


def hat(rng, seconds=0.05, open_hat=False):
    n = frames(seconds)
    hiss = lowpass(noise(seconds, rng), 7000, 0.9, "high")
    return scale(mul(hiss, exp_decay(n, 0.09 if open_hat else 0.018)), 0.5)


def cymbal_swell(rng, seconds):
    n = frames(seconds)
    hiss = lowpass(noise(seconds, rng), lambda t: 2000 + 9000 * t / seconds, 0.8, "high")
    return [v * (i / n) ** 2.5 for i, v in enumerate(hiss)]


def pad(freqs, seconds, rng, cutoff=1800.0, attack=0.3, release=0.6, detune=0.004):
    """Detuned saws through a low-pass: the chord's notes at once."""
    voices = []
    for f in freqs:
        for d in (-detune, 0.0, detune):
            voices.append(osc(f * (1.0 + d), seconds, "saw", phase=rng.random()))
    body = lowpass(mix(*voices), cutoff, 0.8)
    env = adsr(len(body), attack, 0.2, 0.85, release)
    return scale(mul(body, env), 1.0 / len(voices) ** 0.5)


def brass(freq, seconds, vibrato=0.0, glide_to=None, bright=2500.0):
    n = frames(seconds)
    wave_ = mix(osc(freq, seconds, "saw", vibrato, glide_to=glide_to),
                scale(osc(freq * 1.003, seconds, "saw", vibrato, glide_to=glide_to and glide_to * 1.003), 0.7))
    cut = lambda t: 400.0 + bright * min(1.0, t / 0.06) * (0.75 + 0.25 * math.exp(-t * 3.0))
    return mul(lowpass(wave_, cut, 1.1), adsr(n, 0.03, 0.15, 0.8, 0.12))


def bell(freq, seconds, index=2.0, ratio=3.5):
    """A bell: one sine modulating another."""
    n = frames(seconds)
    out = [0.0] * n
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * 4.0)
        mod = index * env * math.sin(TWO_PI * freq * ratio * t)
        out[i] = math.sin(TWO_PI * freq * t + mod) * env * min(1.0, t / 0.002)
    return out


class Track:
    """A mono mix of `seconds`; a looping track folds whatever sounds past
    its end back onto its start, so it repeats without a seam."""

    def __init__(self, seconds, loop=False, tail=2.0):
        self.length = frames(seconds)
        self.loop = loop
        self.dry = array.array("d", bytes(8 * (self.length + frames(tail))))
        self.wet = array.array("d", bytes(8 * len(self.dry)))

    def add(self, samples, at, gain=1.0, send=0.0):
        start = frames(at)
        for i, v in enumerate(samples):
            j = start + i
            if j >= len(self.dry):
                if not self.loop:
                    break
                j -= self.length
            self.dry[j] += v * gain
            if send:
                self.wet[j] += v * gain * send

    def render(self, room=0.82, damping=0.35, peak=0.89):
        out = list(self.dry)
        wet = reverb(self.wet, room, damping)
        for i in range(len(out)):
            out[i] += wet[i]
        if self.loop:
            for i in range(len(out) - self.length):
                out[i % self.length] += out[self.length + i]
            out = out[: self.length]
        else:
            while len(out) > 1 and abs(out[-1]) < 1e-4:
                out.pop()
            fade = min(len(out), frames(0.01))
            for i in range(fade):
                out[len(out) - 1 - i] *= i / fade
        top = max(1e-9, max(abs(v) for v in out))
        # A gentle saturation keeps the loudest hits from clipping.
        return [math.tanh(1.2 * v / top) / math.tanh(1.2) * peak for v in out]


def reverb(x, room, damping):
    """A Schroeder reverb: parallel damped combs, then two all-passes."""
    n = len(x)
    acc = [0.0] * n
    for delay in (1557, 1617, 1491, 1422):
        buf = [0.0] * delay
        idx, store = 0, 0.0
        for i in range(n):
            y = buf[idx]
            store = y * (1.0 - damping) + store * damping
            buf[idx] = x[i] + store * room
            acc[i] += y
            idx += 1
            if idx == delay:
                idx = 0
    for delay in (556, 441):
        buf = [0.0] * delay
        idx = 0
        for i in range(n):
            b = buf[idx]
            y = -acc[i] + b
            buf[idx] = acc[i] + b * 0.5
            acc[i] = y
            idx += 1
            if idx == delay:
                idx = 0
    return [v * 0.25 for v in acc]


def write_wav(path, samples):
    data = array.array("h", (int(max(-1.0, min(1.0, v)) * 32767) for v in samples))
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def new_rng(name):
    return random.Random(name)
