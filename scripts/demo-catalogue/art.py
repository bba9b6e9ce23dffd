"""Promotional art of the demo catalogue's games: icons, full-screen images
and the frames of short videos, each drawn from a scene of the game's own
theme with its name as a title."""

import math
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_CONDENSED = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"


def font(size, condensed=False):
    return ImageFont.truetype(FONT_CONDENSED if condensed else FONT_BOLD, max(8, int(size)))


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


def vertical_gradient(size, stops):
    """stops: [(position 0..1, rgb), ...] from top to bottom."""
    w, h = size
    column = Image.new("RGB", (1, h))
    px = column.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                px[0, y] = mix(c0, c1, (t - p0) / max(1e-6, p1 - p0))
                break
    return column.resize((w, h))


def glow(img, center, radius, color, strength=0.8):
    """Adds a soft round light."""
    w, h = img.size
    layer = Image.new("RGB", (w, h), (0, 0, 0))
    mask = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(mask)
    cx, cy = center
    for i in range(12, 0, -1):
        r = radius * i / 12
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=int(255 * strength * (1 - i / 13)))
    mask = mask.filter(ImageFilter.GaussianBlur(radius / 6))
    layer.paste(color, (0, 0, w, h))
    return Image.composite(layer, img, mask)


def title(img, text, box, colors=((255, 240, 120), (255, 140, 20)), outline=(40, 10, 0), tagline=None,
          tag_color=(255, 255, 255)):
    """Draws a big gradient title with outline and drop shadow, centred in box."""
    x0, y0, x1, y1 = box
    w = x1 - x0
    size = (y1 - y0) * (0.62 if tagline else 0.9)
    f = font(size)
    d = ImageDraw.Draw(img)
    while d.textlength(text, font=f) > w * 0.94 and size > 10:
        size *= 0.92
        f = font(size)
    tw = d.textlength(text, font=f)
    tx = x0 + (w - tw) / 2
    ty = y0
    stroke = max(2, int(size / 12))
    # Shadow.
    shadow = Image.new("L", img.size, 0)
    ImageDraw.Draw(shadow).text((tx + stroke * 1.5, ty + stroke * 2), text, font=f, fill=160, stroke_width=stroke)
    shadow = shadow.filter(ImageFilter.GaussianBlur(stroke))
    img.paste((0, 0, 0), (0, 0) + img.size, shadow)
    # Outline, then the gradient face through the text mask.
    d.text((tx, ty), text, font=f, fill=outline, stroke_width=stroke, stroke_fill=outline)
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).text((tx, ty), text, font=f, fill=255)
    asc, desc = f.getmetrics()
    face = vertical_gradient((img.size[0], int(asc + desc)), [(0, colors[0]), (1, colors[1])])
    full = Image.new("RGB", img.size)
    full.paste(face, (0, int(ty)))
    img.paste(full, (0, 0), mask)
    # Shine on the upper half of the letters.
    shine = Image.new("L", img.size, 0)
    ImageDraw.Draw(shine).rectangle((0, ty, img.size[0], ty + (asc + desc) * 0.42), fill=70)
    shine = Image.composite(shine, Image.new("L", img.size, 0), mask)
    img.paste((255, 255, 255), (0, 0) + img.size, shine)
    if tagline:
        tf = font(size * 0.34, condensed=True)
        tw2 = d.textlength(tagline, font=tf)
        ty2 = ty + size * 1.12
        d.text((x0 + (w - tw2) / 2, ty2), tagline, font=tf, fill=tag_color, stroke_width=max(1, stroke // 2),
               stroke_fill=(0, 0, 0))


def button(img, center, height, label="PLAY NOW", color=(60, 200, 80)):
    d = ImageDraw.Draw(img)
    f = font(height * 0.5)
    tw = d.textlength(label, font=f)
    w = tw + height * 1.4
    cx, cy = center
    box = (cx - w / 2, cy - height / 2, cx + w / 2, cy + height / 2)
    r = height / 2
    d.rounded_rectangle((box[0] + 4, box[1] + 6, box[2] + 4, box[3] + 6), r, fill=(0, 0, 0))
    d.rounded_rectangle(box, r, fill=mix(color, (0, 0, 0), 0.35))
    d.rounded_rectangle((box[0], box[1], box[2], box[3] - height * 0.12), r, fill=color)
    d.rounded_rectangle((box[0] + r * 0.5, box[1] + height * 0.1, box[2] - r * 0.5, box[1] + height * 0.38), r * 0.4,
                        fill=mix(color, (255, 255, 255), 0.4))
    d.text((cx - tw / 2, cy - height * 0.34), label, font=f, fill=(255, 255, 255), stroke_width=2,
           stroke_fill=mix(color, (0, 0, 0), 0.6))


def stars(d, w, h, rng, count, top_fraction=0.6):
    for _ in range(count):
        x, y = rng.uniform(0, w), rng.uniform(0, h * top_fraction)
        r = rng.choice((1, 1, 1, 2, 2, 3)) * w / 1000
        d.ellipse((x - r, y - r, x + r, y + r), fill=(255, 255, mix((200,), (255,), rng.random())[0]))


# ---------------------------------------------------------------- scenes
# Each scene draws a whole frame of size (w, h); t in [0, 1) animates it and
# `variant` changes the composition between the images of one game.

def scene_city_run(w, h, t, variant, rng):
    img = vertical_gradient((w, h), [(0, (40, 20, 80)), (0.45, (230, 90, 60)), (0.62, (255, 190, 90)),
                                     (1, (255, 200, 120))])
    img = glow(img, (w * (0.7 if variant % 2 else 0.3), h * 0.55), h * 0.45, (255, 230, 150), 0.7)
    d = ImageDraw.Draw(img)
    horizon = h * 0.58
    # Skyline with lit windows.
    x = -w * 0.02
    while x < w:
        bw = rng.uniform(w * 0.04, w * 0.09)
        bh = rng.uniform(h * 0.12, h * 0.34)
        d.rectangle((x, horizon - bh, x + bw, horizon), fill=(45, 30, 70))
        for wy in range(int(horizon - bh + h * 0.02), int(horizon - h * 0.01), max(3, int(h * 0.03))):
            for wx in range(int(x + bw * 0.15), int(x + bw * 0.85), max(3, int(w * 0.012))):
                if rng.random() < 0.45:
                    d.rectangle((wx, wy, wx + w * 0.005, wy + h * 0.012), fill=(255, 210, 120))
        x += bw + w * 0.004
    # Road in perspective with five lanes.
    vx = w * 0.5
    d.polygon([(vx - w * 0.04, horizon), (vx + w * 0.04, horizon), (w * 1.1, h), (-w * 0.1, h)], fill=(60, 60, 75))
    for k in range(1, 5):
        bottom = -w * 0.1 + (w * 1.2) * k / 5
        top = vx - w * 0.04 + (w * 0.08) * k / 5
        for s in range(12):
            a = ((s + t * 2) % 12) / 12
            b = a + 0.04
            ya, yb = horizon + (h - horizon) * a * a, horizon + (h - horizon) * b * b
            xa, xb = lerp(top, bottom, a * a), lerp(top, bottom, b * b)
            d.line((xa, ya, xb, yb), fill=(250, 240, 200), width=max(1, int(w * 0.006 * b)))
    # Cars ahead on the lanes.
    for lane, depth in ((1, 0.35 + 0.2 * t), (3, 0.55 + 0.1 * t), (4, 0.25)):
        yy = horizon + (h - horizon) * depth * depth
        xx = lerp(vx - w * 0.04 + w * 0.08 * (lane + 0.5) / 5, -w * 0.1 + w * 1.2 * (lane + 0.5) / 5, depth * depth)
        s = w * 0.08 * depth * depth + w * 0.01
        color = (200, 40, 40) if lane == 1 else (40, 120, 220) if lane == 3 else (240, 200, 40)
        d.rounded_rectangle((xx - s, yy - s * 0.7, xx + s, yy), s * 0.2, fill=color)
        d.rectangle((xx - s * 0.7, yy - s * 0.62, xx + s * 0.7, yy - s * 0.35), fill=(180, 220, 255))
    # The hero: a hulking runner seen from behind, fists raised.
    hx = w * (0.5 + 0.08 * math.sin(t * math.tau)) if variant != 1 else w * 0.32
    hy = h * 0.96
    s = min(w, h) * 0.34
    skin = (70, 170, 70)
    d.ellipse((hx - s * 0.55, hy - s * 1.25, hx + s * 0.55, hy - s * 0.35), fill=skin)  # back
    d.ellipse((hx - s * 0.2, hy - s * 1.5, hx + s * 0.2, hy - s * 1.1), fill=skin)  # head
    d.rectangle((hx - s * 0.35, hy - s * 0.5, hx + s * 0.35, hy - s * 0.1), fill=(60, 50, 120))  # shorts
    d.polygon([(hx - s * 0.5, hy - s * 1.1), (hx - s * 0.95, hy - s * 1.45), (hx - s * 0.8, hy - s * 1.6),
               (hx - s * 0.35, hy - s * 1.25)], fill=skin)
    d.polygon([(hx + s * 0.5, hy - s * 1.1), (hx + s * 0.95, hy - s * 1.45), (hx + s * 0.8, hy - s * 1.6),
               (hx + s * 0.35, hy - s * 1.25)], fill=skin)
    for sx in (-1, 1):
        d.ellipse((hx + sx * s * 0.88 - s * 0.17, hy - s * 1.72, hx + sx * s * 0.88 + s * 0.17, hy - s * 1.4),
                  fill=(90, 190, 90))
    # Flying debris.
    for _ in range(9):
        px_, py_ = rng.uniform(w * 0.1, w * 0.9), rng.uniform(h * 0.25, h * 0.7)
        r = rng.uniform(w * 0.008, w * 0.02)
        ang = rng.uniform(0, math.tau) + t * 3
        pts = [(px_ + r * math.cos(ang + k * 2.1), py_ + r * math.sin(ang + k * 2.1)) for k in range(3)]
        d.polygon(pts, fill=rng.choice([(200, 40, 40), (120, 120, 130), (240, 200, 40)]))
    return img


def scene_racing(w, h, t, variant, rng):
    img = vertical_gradient((w, h), [(0, (60, 140, 230)), (0.5, (170, 220, 255)), (0.52, (90, 170, 80)),
                                     (1, (40, 120, 50))])
    d = ImageDraw.Draw(img)
    # Hills.
    for layer, color in ((0, (110, 180, 100)), (1, (80, 150, 70))):
        pts = [(0, h)]
        for i in range(41):
            x = w * i / 40
            pts.append((x, h * (0.5 + 0.05 * layer) - h * 0.06 * math.sin(i * 0.5 + layer * 2 + variant)))
        pts.append((w, h))
        d.polygon(pts, fill=color)
    # Curving track.
    cx = w * (0.55 + 0.1 * math.sin(variant))
    track = []
    for i in range(31):
        a = i / 30
        track.append((cx + w * 0.35 * math.sin(a * 2.2 + t * 0.3) * (1 - a * 0.5), h * 0.55 + a * h * 0.45))
    for width, color in ((0.16, (230, 230, 230)), (0.14, (200, 40, 40)), (0.12, (70, 70, 80))):
        left = [(x - w * width * (0.2 + (y - h * 0.55) / h * 1.6), y) for x, y in track]
        right = [(x + w * width * (0.2 + (y - h * 0.55) / h * 1.6), y) for x, y in track]
        d.polygon(left + right[::-1], fill=color)
    # Cars.
    for k, color in enumerate(((230, 50, 40), (40, 90, 220), (250, 200, 30))):
        a = (0.3 + 0.22 * k + 0.4 * t) % 1
        x, y = track[int(a * 30)]
        s = w * (0.02 + 0.07 * a)
        d.rounded_rectangle((x - s, y - s * 0.5, x + s, y + s * 0.1), s * 0.25, fill=color)
        d.rounded_rectangle((x - s * 0.5, y - s * 0.85, x + s * 0.45, y - s * 0.4), s * 0.2,
                            fill=mix(color, (0, 0, 0), 0.3))
        for wx in (-0.65, 0.65):
            d.ellipse((x + wx * s - s * 0.22, y - s * 0.05, x + wx * s + s * 0.22, y + s * 0.35), fill=(20, 20, 20))
    # Speed lines.
    for _ in range(14):
        y = rng.uniform(h * 0.1, h * 0.9)
        x = (rng.uniform(0, w) + t * w) % w
        d.line((x, y, x + w * 0.12, y), fill=(255, 255, 255), width=max(1, int(h * 0.006)))
    return img


def scene_ocean(w, h, t, variant, rng):
    img = vertical_gradient((w, h), [(0, (10, 15, 50)), (0.55, (60, 60, 140)), (0.56, (20, 70, 120)),
                                     (1, (5, 30, 60))])
    d = ImageDraw.Draw(img)
    stars(d, w, h, rng, 120, 0.5)
    mx, my = w * (0.78 if variant % 2 == 0 else 0.22), h * 0.2
    img = glow(img, (mx, my), h * 0.3, (200, 210, 255), 0.5)
    d = ImageDraw.Draw(img)
    d.ellipse((mx - h * 0.07, my - h * 0.07, mx + h * 0.07, my + h * 0.07), fill=(250, 250, 225))
    # Island with a palm.
    ix = w * (0.15 if variant % 2 == 0 else 0.82)
    d.ellipse((ix - w * 0.12, h * 0.5, ix + w * 0.12, h * 0.64), fill=(200, 170, 100))
    d.line((ix, h * 0.56, ix + w * 0.02, h * 0.36), fill=(90, 60, 30), width=max(2, int(w * 0.008)))
    for a in range(6):
        ang = math.pi + a * math.pi / 5
        d.line((ix + w * 0.02, h * 0.36, ix + w * 0.02 + w * 0.06 * math.cos(ang),
                h * 0.36 + h * 0.06 * math.sin(ang) + h * 0.04),
               fill=(40, 140, 60), width=max(2, int(w * 0.01)))
    # The ship, rocking.
    sx, sy = w * 0.52, h * 0.66 + h * 0.015 * math.sin(t * math.tau)
    s = h * 0.22
    d.polygon([(sx - s * 1.3, sy - s * 0.25), (sx + s * 1.4, sy - s * 0.3), (sx + s * 1.0, sy + s * 0.2),
               (sx - s * 1.0, sy + s * 0.2)], fill=(100, 50, 25))
    d.rectangle((sx - s * 1.2, sy - s * 0.3, sx + s * 1.3, sy - s * 0.22), fill=(200, 160, 60))
    for mxo, height in ((-0.5, 1.5), (0.3, 1.9)):
        d.line((sx + mxo * s, sy - s * 0.25, sx + mxo * s, sy - s * height), fill=(70, 40, 20),
               width=max(2, int(s * 0.05)))
        d.polygon([(sx + mxo * s + s * 0.04, sy - s * (height - 0.1)), (sx + mxo * s + s * 0.04, sy - s * 0.45),
                   (sx + mxo * s + s * 0.7, sy - s * 0.6)], fill=(240, 230, 210))
    d.polygon([(sx + 0.3 * s, sy - s * 1.9), (sx + 0.3 * s + s * 0.35, sy - s * 1.8), (sx + 0.3 * s, sy - s * 1.7)],
              fill=(20, 20, 20))
    # Waves.
    for row in range(7):
        y0 = h * 0.6 + row * h * 0.06
        pts = []
        for i in range(61):
            x = w * i / 60
            pts.append((x, y0 + h * 0.012 * math.sin(i * 0.6 + row + t * math.tau)))
        d.line(pts, fill=mix((80, 150, 200), (30, 90, 150), row / 7), width=max(1, int(h * 0.006)))
    # Treasure glint.
    d.ellipse((ix - w * 0.02, h * 0.53, ix + w * 0.02, h * 0.56), fill=(255, 210, 40))
    return img


def scene_bricks(w, h, t, variant, rng):
    img = vertical_gradient((w, h), [(0, (10, 5, 30)), (1, (40, 10, 70))])
    d = ImageDraw.Draw(img)
    for i in range(0, 21):  # neon floor grid
        x = w * i / 20
        d.line((w / 2 + (x - w / 2) * 0.3, h * 0.6, x, h), fill=(120, 40, 160), width=1)
    for j in range(8):
        y = h * 0.6 + (h * 0.4) * (j / 8) ** 1.6
        d.line((0, y, w, y), fill=(120, 40, 160), width=1)
    colors = [(240, 60, 80), (250, 150, 40), (250, 220, 60), (80, 210, 90), (60, 160, 240), (170, 90, 240)]
    cols, rows = 12, 6
    bw, bh = w * 0.8 / cols, h * 0.05
    ox, oy = w * 0.1, h * (0.36 if variant != 1 else 0.32)
    gone = {(rng.randrange(cols), rng.randrange(rows)) for _ in range(10 + variant * 4)}
    for r in range(rows):
        for c in range(cols):
            if (c, r) in gone:
                continue
            if oy + r * bh > h * 0.62:
                continue
            x0, y0 = ox + c * bw, oy + r * bh
            col = colors[r % len(colors)]
            d.rectangle((x0 + 1, y0 + 1, x0 + bw - 1, y0 + bh - 1), fill=col)
            d.rectangle((x0 + 2, y0 + 2, x0 + bw - 2, y0 + bh * 0.35), fill=mix(col, (255, 255, 255), 0.45))
    # Ball with a trail, paddle.
    bx = w * (0.3 + 0.4 * abs(math.sin(t * math.pi)))
    by = h * (0.75 - 0.35 * abs(math.sin(t * math.tau)))
    for k in range(8, 0, -1):
        r = h * 0.02 * (1 - k / 10)
        tx, ty = bx - k * w * 0.012, by + k * h * 0.01
        d.ellipse((tx - r, ty - r, tx + r, ty + r), fill=mix((40, 10, 70), (120, 220, 255), 1 - k / 9))
    img = glow(img, (bx, by), h * 0.08, (150, 230, 255), 0.6)
    d = ImageDraw.Draw(img)
    d.ellipse((bx - h * 0.022, by - h * 0.022, bx + h * 0.022, by + h * 0.022), fill=(255, 255, 255))
    px_ = w * (0.45 + 0.1 * math.sin(t * math.tau))
    d.rounded_rectangle((px_ - w * 0.08, h * 0.86, px_ + w * 0.08, h * 0.89), h * 0.015, fill=(220, 220, 255))
    # Sparks where a brick broke.
    for _ in range(16):
        a = rng.uniform(0, math.tau)
        r = rng.uniform(h * 0.02, h * 0.08)
        cx, cy = ox + bw * 6, oy + bh * 6
        d.line((cx, cy, cx + r * math.cos(a), cy + r * math.sin(a)), fill=(255, 230, 120), width=2)
    return img


def gem(d, cx, cy, r, color):
    pts = [(cx + r * math.cos(a * math.tau / 6 + math.pi / 6), cy + r * math.sin(a * math.tau / 6 + math.pi / 6))
           for a in range(6)]
    d.polygon(pts, fill=mix(color, (0, 0, 0), 0.25))
    inner = [(cx + (x - cx) * 0.6, cy + (y - cy) * 0.6) for x, y in pts]
    d.polygon(inner, fill=color)
    d.polygon([inner[3], inner[4], (cx, cy)], fill=mix(color, (255, 255, 255), 0.5))
    d.ellipse((cx - r * 0.35, cy - r * 0.5, cx - r * 0.1, cy - r * 0.28), fill=(255, 255, 255))


def scene_gems(w, h, t, variant, rng):
    img = vertical_gradient((w, h), [(0, (120, 200, 240)), (0.5, (200, 240, 200)), (1, (70, 160, 80))])
    d = ImageDraw.Draw(img)
    # Flowers around the board.
    for _ in range(40):
        x, y = rng.uniform(0, w), rng.uniform(h * 0.55, h)
        r = rng.uniform(w * 0.008, w * 0.018)
        petal = rng.choice([(250, 120, 160), (255, 230, 90), (250, 250, 250), (200, 120, 240)])
        for k in range(5):
            a = k * math.tau / 5
            d.ellipse((x + r * math.cos(a) - r * 0.7, y + r * math.sin(a) - r * 0.7, x + r * math.cos(a) + r * 0.7,
                       y + r * math.sin(a) + r * 0.7), fill=petal)
        d.ellipse((x - r * 0.5, y - r * 0.5, x + r * 0.5, y + r * 0.5), fill=(250, 190, 40))
    cols, rows = 7, 4
    cell = min(w * 0.62 / cols, h * 0.38 / rows)
    ox = (w - cell * cols) / 2 + (w * 0.12 if variant == 1 else 0)
    oy = h * 0.36
    d.rounded_rectangle((ox - cell * 0.2, oy - cell * 0.2, ox + cell * (cols + 0.2), oy + cell * (rows + 0.2)),
                        cell * 0.3, fill=(90, 60, 40))
    d.rounded_rectangle((ox - cell * 0.1, oy - cell * 0.1, ox + cell * (cols + 0.1), oy + cell * (rows + 0.1)),
                        cell * 0.25, fill=(60, 110, 70))
    palette = [(230, 40, 60), (40, 120, 230), (60, 200, 90), (250, 200, 30), (180, 70, 220)]
    for r in range(rows):
        for c in range(cols):
            lift = cell * 0.25 * max(0.0, math.sin((t + c / cols) * math.tau)) if r == 1 else 0
            gem(d, ox + cell * (c + 0.5), oy + cell * (r + 0.5) - lift, cell * 0.42,
                palette[(c * 3 + r * 2 + variant) % 5])
    return img


THEMES = {
    "city_run": scene_city_run,
    "racing": scene_racing,
    "ocean": scene_ocean,
    "bricks": scene_bricks,
    "gems": scene_gems,
}


def render(theme, size, t=0.0, variant=0, seed=0, name=None, tagline=None, colors=None, with_button=False,
           supersample=2):
    """One finished picture of the scene with its title and button."""
    w, h = size
    rng = random.Random(seed * 7919 + variant)
    img = THEMES[theme](w * supersample, h * supersample, t, variant, rng)
    W, H = img.size
    if name:
        portrait = h > w
        band = (W * 0.06, H * (0.06 if not portrait else 0.1), W * 0.94, H * (0.3 if not portrait else 0.24))
        kwargs = {"colors": colors} if colors else {}
        title(img, name, band, tagline=tagline, **kwargs)
    if with_button:
        button(img, (W / 2, H * (0.86 if h <= w else 0.88)), H * (0.1 if h <= w else 0.06))
    return img.resize(size, Image.LANCZOS)


def icon(theme, seed, name, colors=None, size=256):
    """A rounded app icon: the scene cropped square with the game's initials."""
    big = render(theme, (size * 2, size * 2), t=0.3, variant=3, seed=seed, supersample=1)
    initials = "".join(word[0] for word in name.split()[:2]).upper()
    d = ImageDraw.Draw(big)
    f = font(size * 0.9)
    tw = d.textlength(initials, font=f)
    fill = colors[0] if colors else (255, 240, 120)
    d.text(((size * 2 - tw) / 2, size * 0.45), initials, font=f, fill=fill, stroke_width=int(size * 0.06),
           stroke_fill=(30, 10, 0))
    mask = Image.new("L", big.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size * 2 - 1, size * 2 - 1), size * 0.36, fill=255)
    out = Image.new("RGBA", big.size, (0, 0, 0, 0))
    out.paste(big, (0, 0), mask)
    return out.resize((size, size), Image.LANCZOS)


def ease_out_back(x):
    c1, c3 = 1.70158, 2.70158
    return 1 + c3 * (x - 1) ** 3 + c1 * (x - 1) ** 2


def video_frame(theme, size, t, seed, name, tagline, colors, variant):
    """A frame of the video: the scene moves, the title pops in, the button
    appears for the last third."""
    w, h = size
    rng = random.Random(seed * 7919 + variant)
    img = THEMES[theme](w * 2, h * 2, t, variant, rng)
    W, H = img.size
    pop = ease_out_back(min(1.0, t * 3))
    if pop > 0.05:
        layer = Image.new("RGB", (W, H))
        layer.paste(img)
        band_h = H * 0.24 * pop
        band = (W * 0.06, H * 0.08, W * 0.94, H * 0.08 + band_h)
        title(layer, name, band, tagline=tagline if t > 0.4 else None, colors=colors)
        img = layer
    if t > 0.66:
        button(img, (W / 2, H * 0.85), H * 0.1)
    return img.resize(size, Image.LANCZOS)
