#!/usr/bin/python3
"""Draws the Murkwell editor artwork.

Writes seven PNGs into resources/ (or the folder given as the only argument),
and the same seven drawn at twice the pixel density for high-density screens
as tempN_2x.png (twice the width and height):

  temp1.png  438 x 600 RGB   panel background
  temp2.png   79 x 110 RGBA  Bottom fader cap (violet)
  temp3.png   83 x 83  RGBA  Bottom switch, off
  temp4.png   83 x 83  RGBA  Bottom switch, on
  temp5.png   79 x 110 RGBA  Warm fader cap (orange)
  temp6.png   83 x 83  RGBA  Warm switch, off
  temp7.png   83 x 83  RGBA  Warm switch, on

Everything is drawn procedurally with numpy and PIL; random textures use
fixed seeds so a rerun produces identical files.  Shapes are rendered at
SS times the final size and box-filtered down for clean anti-aliasing.

The description is written once, in the coordinates of the 1x window; the
density S (1 or 2) only sets how many pixels each unit gets.  The 2x set is
therefore drawn from the same shapes, letters, shading and blurs at full
resolution, not scaled up: the text, the scale marks, the switch pointers and
the shadows have twice the detail.  Each set has its own fine grain (noise
drawn per pixel from the same seeds).

With --icons FOLDER it draws the application icon instead, in the sizes
desktops ask for, as FOLDER/<size>x<size>/apps/murkwell.png (the layout of
the hicolor icon theme); the panel PNGs are left alone.

All coordinates are continuous: pixel (i, j) covers [i, i+1) x [j, j+1),
so the centre of pixel 41 is 41.5 (at 2x, the centre of pixel 83 is 41.75).
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

W, H = 438, 600          # editor window
SS = 4                   # supersampling factor for shapes
S = 1                    # pixels per unit of the description: 1, or 2 for the 2x set
FONT_DIR = "/usr/share/fonts/truetype/dejavu/"

# Editor layout (window coordinates) that the artwork has to line up with.
SLIDER_X = (89, 270)     # slider rectangles, 79 x 315 at y 147
SLIDER_Y, SLIDER_W, SLIDER_H = 147, 79, 315
SWITCH_X = (87, 268)     # switch rectangles, 83 x 83 at y 59
SWITCH_Y, SWITCH_SIZE = 59, 83
LINE_MAX_Y = 199.0       # value line centre with the cap at the top (rows 198-199)
LINE_MIN_Y = 417.0       # value line centre with the cap at the bottom (rows 416-417)
READOUT_X = (105, 286)   # value read-outs, 50 x 20 at y 485
PLATE = (99, 518, 240, 58)

VIOLET = (112, 73, 184)
ORANGE = (219, 112, 53)
INK = (214, 209, 198)    # light silkscreen print
INK_DIM = (150, 147, 140)

_fonts = {}


def font(name, size):
    key = (name, size, S)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(FONT_DIR + name, int(round(size * SS * S)))
    return _fonts[key]


# ---------------------------------------------------------------- helpers

class Pen:
    """ImageDraw wrapper that takes 1x coordinates and draws at SS * S scale."""

    def __init__(self, img):
        self.img = img
        self.d = ImageDraw.Draw(img)
        self.k = SS * S

    def rect(self, x0, y0, x1, y1, radius=0, fill=255):
        box = [x0 * self.k, y0 * self.k, x1 * self.k - 1, y1 * self.k - 1]
        if radius > 0:
            self.d.rounded_rectangle(box, radius=radius * self.k, fill=fill)
        else:
            self.d.rectangle(box, fill=fill)

    def circle(self, cx, cy, r, fill=255):
        self.d.ellipse([(cx - r) * self.k, (cy - r) * self.k, (cx + r) * self.k, (cy + r) * self.k], fill=fill)

    def ring(self, cx, cy, r, width, fill=255):
        self.d.ellipse([(cx - r) * self.k, (cy - r) * self.k, (cx + r) * self.k, (cy + r) * self.k],
                       outline=fill, width=max(1, int(round(width * self.k))))

    def line(self, pts, width, fill=255):
        self.d.line([(x * self.k, y * self.k) for x, y in pts], fill=fill, width=max(1, int(round(width * self.k))))

    def poly(self, pts, fill=255):
        self.d.polygon([(x * self.k, y * self.k) for x, y in pts], fill=fill)

    def text(self, x, y, s, f, anchor="mm", tracking=0.0, fill=255):
        """Text with optional letter spacing (in 1x pixels)."""
        if tracking == 0:
            self.d.text((x * self.k, y * self.k), s, font=f, anchor=anchor, fill=fill)
            return
        widths = [f.getlength(ch) for ch in s]
        total = sum(widths) + tracking * self.k * (len(s) - 1)
        start = {"l": 0, "m": total / 2, "r": total}[anchor[0]]
        cx = x * self.k - start
        for ch, w in zip(s, widths):
            self.d.text((cx, y * self.k), ch, font=f, anchor="l" + anchor[1], fill=fill)
            cx += w + tracking * self.k

    def vtext(self, x, y, s, f, tracking=0.0, fill=255):
        """Text rotated 90 degrees (reading bottom to top), centred on (x, y)."""
        widths = [f.getlength(ch) for ch in s]
        tw = int(sum(widths) + tracking * self.k * (len(s) - 1)) + 8
        th = int(f.size * 1.6)
        tmp = Image.new("L", (tw, th), 0)
        Pen(tmp).text(tw / 2 / self.k, th / 2 / self.k, s, f, "mm", tracking, fill)
        tmp = tmp.rotate(90, expand=True)
        self.img.paste(tmp, (int(x * self.k - tmp.width / 2), int(y * self.k - tmp.height / 2)), tmp)


def shape(draw, w=W, h=H):
    """Coverage mask (float 0..1, h x w) of whatever draw(pen) paints."""
    img = Image.new("L", (w * S * SS, h * S * SS), 0)
    draw(Pen(img))
    return np.asarray(img.resize((w * S, h * S), Image.BOX), np.float32) / 255.0


def gblur(a, sigma):
    """Separable gaussian blur with zero padding; sigma in units of the description."""
    sigma = sigma * S
    r = int(3 * sigma + 1)
    k = np.exp(-np.arange(-r, r + 1) ** 2 / (2.0 * sigma * sigma))
    k /= k.sum()
    for axis in (0, 1):
        pad = [(0, 0)] * a.ndim
        pad[axis] = (r, r)
        p = np.pad(a, pad)
        n = a.shape[axis]
        out = np.zeros_like(a)
        for i, wt in enumerate(k):
            out += wt * np.take(p, np.arange(i, i + n), axis=axis)
        a = out
    return a


def shift(m, dx, dy):
    """Shift by whole units of the description, with zero fill."""
    dx, dy = dx * S, dy * S
    out = np.zeros_like(m)
    h, w = m.shape[:2]
    out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        m[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return out


def paint(c, m, col, a=1.0):
    """Lay colour col over canvas c through mask m."""
    m = np.clip(m * a, 0, 1)[..., None]
    c[:] = c * (1 - m) + np.asarray(col, np.float32) * m


def light(c, m, col, a=1.0):
    """Additive light (glow) through mask m."""
    c[:] = c + (m * a)[..., None] * np.asarray(col, np.float32)


def grid(w, h, scale=1):
    """Pixel-centre coordinates, in units of the description, at the given oversampling."""
    ys, xs = np.mgrid[0:h * S * scale, 0:w * S * scale].astype(np.float32)
    return (xs + 0.5) / (scale * S), (ys + 0.5) / (scale * S)


def brushed(rng, h, w, length):
    """Horizontal brushed streaks, unit standard deviation."""
    n = rng.normal(0, 1, (h, w + length))
    cs = np.cumsum(n, axis=1)
    s = (cs[:, length:] - cs[:, :-length])[:, :w]
    s += 0.35 * rng.normal(0, 1, (h, 1)) * np.sqrt(length)   # whole-line variation
    return (s / s.std()).astype(np.float32)


def recess(c, m, depth=0.55, rim=0.10):
    """Make mask m look sunk into the surface: darker floor, shadow under the
    top-left edge, a catch of light on the bottom-right lip."""
    paint(c, m, (0, 0, 0), depth)
    inner = m * (1 - gblur(shift(m, 2, 3), 1.6))
    paint(c, inner, (0, 0, 0), 0.65)
    lip = np.clip(shift(m, 1, 1) - m, 0, 1)
    light(c, lip, (255, 255, 255), rim)
    paint(c, np.clip(shift(m, -1, -1) - m, 0, 1), (0, 0, 0), 0.45)


def engrave_text(c, draw, col, a=1.0):
    """Printed label with a faint shadow so it sits on the textured coat."""
    m = shape(draw)
    paint(c, shift(m, 0, 1), (0, 0, 0), 0.6 * a)
    paint(c, m, col, a)


def screw(c, cx, cy, r, angle):
    """Pan-head screw: countersink ring, domed metal head, cross slot."""
    seat = shape(lambda p: p.circle(cx, cy, r + 1.5))
    paint(c, gblur(shift(seat, 1, 2), 1.5), (0, 0, 0), 0.6)
    paint(c, seat, (10, 10, 11), 0.9)
    head = shape(lambda p: p.circle(cx, cy, r))
    xs, ys = grid(W, H)
    d = np.sqrt((xs - cx + r * 0.35) ** 2 + (ys - cy + r * 0.4) ** 2) / (r * 1.6)
    shade = np.clip(1.0 - d, 0, 1)[..., None]
    metal = 70 + 120 * shade
    c[:] = c * (1 - head[..., None]) + metal * head[..., None]
    for a in (0, math.pi / 2):
        dx, dy = math.cos(angle + a) * r * 0.7, math.sin(angle + a) * r * 0.7
        slot = shape(lambda p: p.line([(cx - dx, cy - dy), (cx + dx, cy + dy)], 1.6))
        light(c, shift(slot, 0, 1) * head, (255, 255, 255), 0.12)
        paint(c, slot * head, (18, 18, 19), 0.95)
    paint(c, np.clip(head - shift(head, -1, -1), 0, 1), (0, 0, 0), 0.3)


# ---------------------------------------------------------------- background

def draw_background():
    rng = np.random.default_rng(1101)
    xs, ys = grid(W, H)

    # Near-black powder coat: slightly cool, lighter towards the top,
    # a soft vignette, fine grain and a faint brushed direction.
    t = ys / H
    base = np.array([33, 34, 38], np.float32) * (1 - t[..., None]) + \
        np.array([19, 20, 22], np.float32) * t[..., None]
    vig = ((xs - W / 2) / (W * 0.75)) ** 2 + ((ys - H * 0.45) / (H * 0.8)) ** 2
    c = base * (1 - 0.35 * vig)[..., None]
    c += (1.3 * brushed(rng, H * S, W * S, 90 * S))[..., None]
    c += (2.4 * rng.normal(0, 1, (H * S, W * S)).astype(np.float32))[..., None]
    c += 0.8 * rng.normal(0, 1, (H * S, W * S, 3)).astype(np.float32)
    blot = gblur(rng.normal(0, 1, (H * S, W * S)).astype(np.float32), 14)
    c += (blot / blot.std() * 1.2)[..., None]

    # Bevelled panel edge: light catches top and left, bottom and right fall off.
    edge = lambda d: np.exp(-d / 1.3)
    light(c, edge(ys), (255, 255, 255), 0.16)
    light(c, edge(xs), (255, 255, 255), 0.10)
    paint(c, edge(H - ys), (0, 0, 0), 0.7)
    paint(c, edge(W - xs), (0, 0, 0), 0.6)

    # Corner screws (the top ones sit lower, clear of the status badge).
    for i, (sx, sy) in enumerate([(17, 46), (W - 17, 46), (17, H - 17), (W - 17, H - 17)]):
        screw(c, sx, sy, 6.5, 0.35 + 0.5 * i)

    # Thin engraved rules: one under the header, one above the name plate.
    for y in (51.5, 513.5):
        rule = shape(lambda p: p.line([(30, y), (W - 30, y)], 1))
        if y < 100:   # leave room for the switch marks
            rule *= ((np.abs(xs - 128.5) > 70) & (np.abs(xs - 309.5) > 70)).astype(np.float32)
        light(c, shift(rule, 0, 1), (255, 255, 255), 0.06)
        paint(c, rule, (0, 0, 0), 0.7)

    for i, (sx, name, accent) in enumerate(zip(SLIDER_X, ("Bottom", "Warm"), (VIOLET, ORANGE))):
        cx = sx + SLIDER_W / 2          # 128.5 / 309.5
        kx = SWITCH_X[i] + SWITCH_SIZE / 2
        ky = SWITCH_Y + SWITCH_SIZE / 2

        # Section name with a short accent bar in the cap colour.
        engrave_text(c, lambda p: p.text(kx, 24, name, font("DejaVuSans-Bold.ttf", 17), "mm", 0.8), INK)
        paint(c, shape(lambda p: p.rect(kx - 11, 35, kx + 11, 37, radius=1)), accent, 0.95)

        # Round recessed seat under the switch.
        seat = shape(lambda p: p.circle(kx, ky, 35))
        recess(c, seat, depth=0.35, rim=0.12)
        paint(c, shape(lambda p: p.ring(kx, ky, 38.5, 0.8)), (0, 0, 0), 0.5)
        light(c, shape(lambda p: p.ring(kx + 0.5, ky + 0.7, 35, 0.8)) * (xs + ys > kx + ky + 20), (255, 255, 255), 0.07)

        # OFF / ON marks at 45 degrees up-left and up-right, just outside the rectangle.
        for sgn, label, col in ((-1, "OFF", INK_DIM), (1, "ON", accent)):
            d = 61 / math.sqrt(2)
            engrave_text(c, lambda p: p.circle(kx + sgn * d, ky - d, 2.2), col)
            lx, ly = kx + sgn * 73 / math.sqrt(2), ky - 73 / math.sqrt(2)
            engrave_text(c, lambda p: p.text(lx, ly, label, font("DejaVuSansCondensed-Bold.ttf", 8.5), "mm", 0.9), INK_DIM)

        # Fader slot: a recessed well with a narrow black slit down the middle.
        well = shape(lambda p: p.rect(sx + 0.5, SLIDER_Y, sx + SLIDER_W - 0.5, SLIDER_Y + SLIDER_H, radius=6))
        recess(c, well, depth=0.6, rim=0.14)
        # faint vertical guide rails either side of the slit
        for rx in (cx - 14, cx + 14):
            rail = shape(lambda p: p.line([(rx, SLIDER_Y + 10), (rx, SLIDER_Y + SLIDER_H - 10)], 1))
            light(c, rail, (255, 255, 255), 0.025)
        slit = shape(lambda p: p.rect(cx - 3.5, SLIDER_Y + 9, cx + 3.5, SLIDER_Y + SLIDER_H - 9, radius=3.5))
        paint(c, slit, (2, 2, 3), 0.97)
        paint(c, slit * (1 - gblur(shift(slit, 1, 2), 1.0)), (0, 0, 0), 0.9)
        light(c, np.clip(shift(slit, 1, 0) - slit, 0, 1), (255, 255, 255), 0.08)

        # Travel scale 0..10 on the outer side; 10 at the top end mark.
        out = -1 if i == 0 else 1
        edge_x = sx - 2.5 if i == 0 else sx + SLIDER_W + 2.5
        for k in range(11):
            y = LINE_MIN_Y + (LINE_MAX_Y - LINE_MIN_Y) * k / 10
            major = k in (0, 5, 10)
            if major:
                y0, y1 = y - 1, y + 1                     # 2 px, on whole rows
                length = 17
            else:
                y0 = math.floor(y)
                y1 = y0 + 1                               # 1 px, crisp
                length = 9
            x0, x1 = sorted((edge_x, edge_x + out * length))
            engrave_text(c, lambda p: p.rect(x0, y0, x1, y1), INK if major else INK_DIM)
            nx = edge_x + out * 21
            engrave_text(c, lambda p: p.text(nx, (y0 + y1) / 2, str(k), font("DejaVuSansCondensed-Bold.ttf", 8),
                                             "rm" if i == 0 else "lm"), INK if major else INK_DIM)

        # Dark glass window behind the value read-out.
        rx = READOUT_X[i]
        win = shape(lambda p: p.rect(rx - 5, 481, rx + 55, 509, radius=3))
        recess(c, win, depth=0.75, rim=0.16)
        paint(c, win, (6, 7, 8), 0.6)

    # Side caption: the Warm stage is voiced for small speakers.
    cap_y = SLIDER_Y + SLIDER_H / 2
    engrave_text(c, lambda p: p.vtext(404, cap_y, "FOR MOBILE SPEAKERS",
                                      font("DejaVuSansCondensed-Bold.ttf", 8), 1.6), (205, 150, 112))
    for y0, y1 in ((SLIDER_Y + 6, cap_y - 58), (cap_y + 58, SLIDER_Y + SLIDER_H - 6)):
        paint(c, shape(lambda p: p.line([(404, y0), (404, y1)], 1)), (205, 150, 112), 0.45)

    draw_valve(c, xs, ys)
    draw_emblem(c)
    draw_plate(c, rng)
    return np.clip(c + 0.5, 0, 255).astype(np.uint8)


def draw_emblem(c):
    """Small engraved mark between the switches: a ring round a slow wave."""
    cx, cy = 219.0, 100.5
    ring = shape(lambda p: p.ring(cx, cy, 15, 1.3))
    light(c, shift(ring, 0, 1), (255, 255, 255), 0.07)
    paint(c, ring, INK_DIM, 0.8)
    pts = [(cx + u, cy - 6 * math.sin(u / 10 * math.pi) * math.exp(-abs(u) / 18))
           for u in np.linspace(-10, 10, 41)]
    wave = shape(lambda p: p.line(pts, 1.6))
    paint(c, wave, ORANGE, 0.9)


def draw_valve(c, xs, ys):
    """Centre piece: a pill-shaped window with a glowing valve behind glass."""
    cx = 219.0
    top, bot = 168.0, 442.0
    outer = shape(lambda p: p.rect(cx - 37, top, cx + 37, bot, radius=37))
    inner = shape(lambda p: p.rect(cx - 32, top + 5, cx + 32, bot - 5, radius=32))

    # warm light spilling onto the panel round the window
    spill = gblur(outer, 16)
    light(c, spill, (255, 110, 40), 0.12)
    # bezel: drop shadow, then a turned-metal ring lit from the top left
    paint(c, gblur(shift(outer, 2, 3), 2.5), (0, 0, 0), 0.75)
    ring = np.clip(outer - inner, 0, 1)
    g = np.clip((ys - top) / (bot - top), 0, 1)
    metal = (np.array([118, 116, 112], np.float32) * (1 - g)[..., None] +
             np.array([46, 45, 44], np.float32) * g[..., None])
    metal -= (8 * np.sin((xs - cx) / 37 * math.pi / 2))[..., None]   # left side a touch brighter
    c[:] = c * (1 - ring[..., None]) + metal * ring[..., None]
    light(c, ring * np.exp(-((ys - 300) / 60) ** 2), (255, 120, 40), 0.10)
    paint(c, np.clip(outer - shift(outer, 0, 1), 0, 1) * (ys > 300), (0, 0, 0), 0.6)

    # the glass: almost black with an inner shadow
    paint(c, inner, (5, 4, 4), 1.0)

    # broad glow from the heater, brightest around the plate
    def blob(x, y, sx, sy):
        return np.exp(-(((xs - x) / sx) ** 2 + ((ys - y) / sy) ** 2) / 2)
    light(c, inner * blob(cx, 300, 24, 62), (255, 92, 22), 0.55)
    light(c, inner * blob(cx, 300, 12, 44), (255, 120, 30), 0.55)

    # the valve: envelope, getter, micas, support rods, plate, bakelite base
    env = shape(lambda p: (p.rect(cx - 17, 204, cx + 17, 400, radius=17),
                           p.rect(cx - 2.5, 198, cx + 2.5, 210, radius=2.5)))
    getter = env * np.clip((226 - ys) / 4, 0, 1)
    gsh = np.clip(1 - np.abs(xs - cx + 5) / 16, 0, 1)
    paint(c, getter, (60, 60, 64), 0.75)
    light(c, getter * gsh ** 3, (255, 255, 255), 0.35)
    for rx in (cx - 13.5, cx + 13.5):
        paint(c, shape(lambda p: p.line([(rx, 230), (rx, 372)], 1.2)), (112, 104, 96), 0.9)
    for my in (234, 364):
        mica = shape(lambda p: p.rect(cx - 16, my, cx + 16, my + 4, radius=1))
        paint(c, mica, (176, 168, 150), 0.55)
    plate = shape(lambda p: p.rect(cx - 11, 244, cx + 11, 358, radius=2))
    u = np.clip((xs - cx) / 11, -1, 1)
    pl = (np.array([46, 46, 48], np.float32) *
          (0.55 + 0.6 * np.cos(u * math.pi / 2) ** 2 - 0.25 * u)[..., None])
    c[:] = c * (1 - plate[..., None]) + pl * plate[..., None]
    for sx in (cx - 5.5, cx + 5.5):   # pressed ribs in the plate
        rib = shape(lambda p: p.line([(sx, 248), (sx, 354)], 1))
        light(c, rib * plate, (255, 255, 255), 0.12)
    # heater seen through the slot in the plate and where it leaves the plate
    slot = shape(lambda p: p.rect(cx - 1, 252, cx + 1, 350))
    light(c, slot, (255, 150, 60), 0.9)
    for hy0, hy1 in ((238, 245), (357, 364)):
        for hx in (cx - 2.5, cx + 2.5):
            hw = shape(lambda p: p.line([(hx, hy0), (hx, hy1)], 1.2))
            light(c, hw, (255, 180, 90), 1.0)
            light(c, gblur(hw, 2.5), (255, 120, 30), 2.2)
    light(c, gblur(slot, 3) * inner, (255, 110, 30), 1.6)
    base_m = shape(lambda p: p.rect(cx - 19, 398, cx + 19, 424, radius=4))
    paint(c, base_m, (24, 19, 16), 1.0)
    light(c, base_m * np.exp(-np.clip(ys - 398, 0, None) / 3), (255, 200, 150), 0.12)
    light(c, base_m * blob(cx, 398, 20, 4), (255, 110, 30), 0.25)
    # glass envelope: faint rim, a tall highlight on the left, warm tint inside
    rim = env - shape(lambda p: p.rect(cx - 15.8, 205.2, cx + 15.8, 398.8, radius=15.8))
    light(c, np.clip(rim, 0, 1), (255, 190, 140), 0.22)
    light(c, env, (255, 100, 30), 0.04)
    streak = gblur(shape(lambda p: p.rect(cx - 13, 214, cx - 10, 390, radius=1.5)), 0.8)
    light(c, streak, (255, 235, 220), 0.16)

    # window glass: inner shadow and a soft diagonal reflection
    paint(c, inner * (1 - gblur(shift(inner, 2, 4), 3)), (0, 0, 0), 0.85)
    refl = inner * np.clip(1 - np.abs((xs - cx) + (ys - 230) * 0.35 + 10) / 9, 0, 1)
    light(c, refl, (255, 255, 255), 0.05)

    # two small screws holding the bezel
    screw(c, cx, 158.5, 4.2, 0.8)
    screw(c, cx, 451.5, 4.2, 2.0)


def draw_plate(c, rng):
    """Name plate: brushed gunmetal with a bevel, rivets and engraved name."""
    x, y, w, h = PLATE
    xs, ys = grid(W, H)
    pm = shape(lambda p: p.rect(x, y, x + w, y + h, radius=4))
    paint(c, gblur(shift(pm, 2, 3), 2.5), (0, 0, 0), 0.8)
    g = np.clip((ys - y) / h, 0, 1)
    metal = (np.array([132, 130, 126], np.float32) * (1 - g)[..., None] +
             np.array([86, 85, 83], np.float32) * g[..., None])
    metal += (5.0 * brushed(rng, H * S, W * S, 140 * S))[..., None]
    metal += (14 * np.exp(-((xs - x - w * 0.3) / 60) ** 2) * (1 - g))[..., None]   # sheen
    c[:] = c * (1 - pm[..., None]) + metal * pm[..., None]
    # bevel: bright top and left edge, dark bottom and right edge
    inset = shape(lambda p: p.rect(x + 1.5, y + 1.5, x + w - 1.5, y + h - 1.5, radius=3))
    edge = np.clip(pm - inset, 0, 1)
    light(c, edge * ((ys < y + 3) | (xs < x + 3)), (255, 255, 255), 0.35)
    paint(c, edge * ((ys > y + h - 3) | (xs > x + w - 3)), (0, 0, 0), 0.45)
    # rivets
    for rx, ry in ((x + 7, y + 7), (x + w - 7, y + 7), (x + 7, y + h - 7), (x + w - 7, y + h - 7)):
        r = shape(lambda p: p.circle(rx, ry, 2.2))
        paint(c, shift(r, 0, 1), (0, 0, 0), 0.5)
        paint(c, r, (70, 69, 67), 1)
        light(c, shape(lambda p: p.circle(rx - 0.6, ry - 0.6, 1.0)), (255, 255, 255), 0.35)
    # engraved name: dark cut with a bright lower wall, and a small subtitle
    def engraved(draw):
        m = shape(draw)
        light(c, shift(m, 0, 1), (255, 255, 255), 0.30)
        paint(c, shift(m, 0, -1), (0, 0, 0), 0.35)
        paint(c, m, (28, 27, 27), 0.95)
    engraved(lambda p: p.text(x + w / 2, y + 25, "Murkwell", font("DejaVuSans-Bold.ttf", 27), "mm", 1.2))
    sub, sub_font, sub_track = "LOW END ENHANCER", font("DejaVuSansCondensed-Bold.ttf", 7.5), 2.6
    engraved(lambda p: p.text(x + w / 2, y + 46, sub, sub_font, "mm", sub_track))
    half = (sub_font.getlength(sub) / (SS * S) + sub_track * (len(sub) - 1)) / 2
    for sgn in (-1, 1):   # small rules either side of the subtitle
        x0 = x + w / 2 + sgn * (half + 6)
        engraved(lambda p: p.line([(x0, y + 46), (x0 + sgn * 18, y + 46)], 0.8))


# ---------------------------------------------------------------- fader caps

CAP_W, CAP_H = 79, 110
BODY = (10, 8, 69, 101)      # x0, y0, x1, y1 (exclusive): columns 10..68, rows 8..100
LINE_ROWS = (54, 55)


def unit(i, n):
    """The pixels of unit i (negative: counted from the end) of a run of n units."""
    i = i % n
    return slice(i * S, (i + 1) * S)


def draw_cap(colour, seed):
    """Ribbed rectangular fader cap with a soft drop shadow.

    The grooves, the bevel and the value line are whole rows and columns of
    the description: at 2x each covers two pixel rows, so the ribs stay
    exactly as thick and as far apart at every density."""
    rng = np.random.default_rng(seed)
    x0, y0, x1, y1 = BODY
    bw, bh = x1 - x0, y1 - y0
    col = np.array(colour, np.float32)
    rows = np.arange(bh * S)[:, None] // S + y0                 # row of the description
    # pixel centres, measured like whole rows and columns at 1x
    fy = (np.arange(bh * S)[:, None] + 0.5) / S - 0.5
    fx = (np.arange(bw * S)[None, :] + 0.5) / S - 0.5

    # top-lit: brighter at the top, slightly rounded across its width
    v = fy / (bh - 1)
    u = fx / (bw - 1) * 2 - 1
    shade = (1.18 - 0.36 * v) * (1.0 - 0.10 * u ** 2 - 0.04 * u)
    body = col * shade[..., None]

    row = lambda r: unit(r - y0, bh)
    # horizontal grooves above and below the centre band: dark top wall, lit bottom wall
    for g in list(range(14, 48, 5)) + list(range(64, 97, 5)):
        body[row(g)] *= 0.55
        body[row(g + 1)] = body[row(g + 1)] * 1.05 + 38
        body[row(g - 1)] *= 0.92
    # centre band: shallow dish, darker at its top edge
    band = (rows >= 49) & (rows <= 60)
    dish = np.where(band, 0.88 + 0.02 * (rows - 49), 1.0)
    body *= dish[..., None]
    body[row(53)] *= 0.55
    body[row(56)] *= 0.7

    # bevelled rim: top and left catch the light, bottom and right fall into shadow
    top, left = unit(0, bh), unit(0, bw)
    body[top] = body[top] * 0.6 + 100
    body[unit(1, bh)] = body[unit(1, bh)] * 0.85 + 35
    body[:, left] = body[:, left] * 0.75 + 55
    body[:, unit(1, bw)] = body[:, unit(1, bw)] * 0.92 + 14
    body[unit(-1, bh)] *= 0.45
    body[unit(-2, bh)] *= 0.75
    body[:, unit(-1, bw)] *= 0.5
    body[:, unit(-2, bw)] *= 0.8
    body += rng.normal(0, 1.6, body.shape[:2])[..., None]      # fine satin grain

    # the value line, painted last so it stays clean; ends softened by the bevel
    for r in LINE_ROWS:
        body[row(r), :] = (246, 244, 238)
        body[row(r), left] = (226, 224, 218)
        body[row(r), unit(-1, bw)] = (205, 202, 196)

    rgb = np.zeros((CAP_H * S, CAP_W * S, 3), np.float32)
    rgb[y0 * S:y1 * S, x0 * S:x1 * S] = body
    solid = np.zeros((CAP_H * S, CAP_W * S), np.float32)
    solid[y0 * S:y1 * S, x0 * S:x1 * S] = 1
    shadow = gblur(shift(solid, 1, 3), 2.2) * 0.72
    shadow[:2 * S] = shadow[-2 * S:] = 0
    shadow[:, :2 * S] = shadow[:, -2 * S:] = 0
    return compose(rgb, solid, shadow)


def compose(rgb, solid, shadow):
    """Object over a black shadow, returned as straight-alpha RGBA."""
    a = solid + shadow * (1 - solid)
    out_rgb = np.where(a[..., None] > 0, rgb * solid[..., None] / np.maximum(a, 1e-6)[..., None], 0)
    alpha = np.round(a * 255)
    alpha = np.where(solid >= 1, 255, np.minimum(alpha, 254))
    arr = np.dstack([np.clip(out_rgb + 0.5, 0, 255), alpha]).astype(np.uint8)
    return Image.fromarray(arr, "RGBA")


# ---------------------------------------------------------------- switches

KNOB = 83
KC = 41.5                  # knob centre (centre of pixel 41)


def draw_switch(on, tint):
    """Brown pointer knob seen from above, lit from the upper left.

    Built as a height field at SS resolution (round fluted base plus a
    ridged, tapered pointer), shaded from its normals, then reduced."""
    xs, ys = grid(KNOB, KNOB, SS)
    dx, dy = xs - KC, ys - KC
    r = np.hypot(dx, dy)
    theta = np.arctan2(dy, dx)

    # base: flat-topped dome with fine flutes round the skirt
    R = 21.5
    base = np.clip(1 - (r / R) ** 4, 0, None) ** 0.5 * 6.0
    base += 0.3 * np.cos(theta * 40) * np.clip((r - 15.5) / 2, 0, 1) * np.clip((R - 1 - r) / 1.5, 0, 1)
    base_in = r < R

    # pointer along direction d: tapered, rounded tip, short blunt tail
    ang = math.radians(-45 if on else -135)          # screen y points down
    ux, uy = math.cos(ang), math.sin(ang)
    along = dx * ux + dy * uy
    across = -dx * uy + dy * ux
    tip, tail = 29.0, -15.0
    half = np.interp(along, [tail, 0, tip], [6.5, 8.0, 3.2])
    ptr_in = (np.abs(across) < half) & (along > tail) & (along < tip)
    ptr_in |= np.hypot(along - tip, across) < 3.2
    ptr_in |= (np.hypot(along - tail, across) < 6.5) & (along <= tail)
    ridge = np.clip(1 - np.abs(across) / half, 0, 1)
    ridge_tip = np.clip(1 - np.hypot(along - tip, across) / 3.2, 0, 1)
    ridge = np.where(along > tip, ridge_tip, ridge)
    ridge_tail = np.clip(1 - np.hypot(along - tail, across) / 6.5, 0, 1)
    ridge = np.where(along < tail, ridge_tail, ridge)
    ptr = 7.5 + 4.0 * ridge ** 0.6

    h = np.where(ptr_in, np.maximum(ptr, base), np.where(base_in, base, 0))
    inside = (ptr_in | base_in).astype(np.float32)

    # shading from the height field normals
    gy, gx = np.gradient(h * SS * S)
    nz = 1.0 / np.sqrt(gx * gx + gy * gy + 1)
    nx, ny = -gx * nz, -gy * nz
    L = np.array([-0.45, -0.6, 0.66]); L /= np.linalg.norm(L)
    Hv = L + np.array([0, 0, 1.0]); Hv /= np.linalg.norm(Hv)
    diff = np.clip(nx * L[0] + ny * L[1] + nz * L[2], 0, 1)
    gloss = np.clip(nx * Hv[0] + ny * Hv[1] + nz * Hv[2], 0, 1) ** 30
    brown = np.array([104, 60, 33], np.float32)
    rgb = brown * (0.28 + 0.95 * diff)[..., None] + np.asarray(tint, np.float32) * (0.38 * gloss)[..., None]
    # darker skirt seen between the flutes, a touch of depth
    rgb *= np.where(ptr_in, 1.0, 0.92 + 0.08 * np.clip(1 - (r - 14) / 8, 0, 1))[..., None]

    # cream index line along the pointer
    idx = (np.abs(across) < 0.9) & (along > 3) & (along < tip - 1.5)
    rgb = np.where(idx[..., None], np.array([236, 226, 200], np.float32) * (0.75 + 0.3 * diff)[..., None], rgb)

    # reduce to final size (premultiplied box filter)
    def down(a):
        return a.reshape(KNOB * S, SS, KNOB * S, SS, *a.shape[2:]).mean(axis=(1, 3))
    cov = down(inside)
    col = down(rgb * inside[..., None]) / np.maximum(cov, 1e-6)[..., None]
    solid = np.where(cov > 0.999, 1.0, cov)

    shadow = gblur(shift(np.clip(cov, 0, 1), 2, 3), 2.4) * 0.62
    shadow[:2 * S] = shadow[-2 * S:] = 0
    shadow[:, :2 * S] = shadow[:, -2 * S:] = 0
    return compose(col, solid, shadow)


# ---------------------------------------------------------------- application icon

ICON_SIZES = (16, 32, 48, 64, 128, 256)


def draw_icon(n):
    """Application icon, n x n RGBA: the panel's emblem (a ring round a slow
    wave) on a rounded tile of the near-black powder coat, with the valve's
    warm glow behind it.  Drawn from n alone: no randomness, so a rerun gives
    identical files.  Small sizes get thicker strokes so they stay legible."""
    xs, ys = grid(n, n)
    u = n / 64.0                       # the design is laid out on a 64 px tile
    m = max(1.0, 2 * u) if n > 16 else 0.5
    tile = shape(lambda p: p.rect(m, m, n - m, n - m, radius=11 * u), n, n)

    t = ys / n
    c = (np.array([40, 41, 46], np.float32) * (1 - t[..., None]) +
         np.array([19, 20, 22], np.float32) * t[..., None])
    cx = cy = n / 2
    glow = np.exp(-(((xs - cx) / (14 * u)) ** 2 + ((ys - cy) / (14 * u)) ** 2) / 2)
    light(c, glow, (255, 96, 24), 0.55)

    # bevel: the top edge catches the light, the bottom edge falls off
    inset = shape(lambda p: p.rect(m + max(1, u), m + max(1, u), n - m - max(1, u), n - m - max(1, u),
                                   radius=10 * u), n, n)
    edge = np.clip(tile - inset, 0, 1)
    light(c, edge * np.clip(1 - (ys - m) / (n * 0.3), 0, 1), (255, 255, 255), 0.3)
    paint(c, edge * np.clip((ys - n * 0.7) / (n * 0.3), 0, 1), (0, 0, 0), 0.5)

    ring_w = max(1.4, 3.2 * u)
    wave_w = max(1.6, 4.4 * u)
    r = 20 * u
    paint(c, shape(lambda p: p.ring(cx, cy, r, ring_w), n, n), INK, 0.95)
    pts = [(cx + v * u, cy - 10 * u * math.sin(v / 14 * math.pi) * math.exp(-abs(v) / 26))
           for v in np.linspace(-14, 14, 281)]
    # the stroke is stamped as discs along the curve, for round, smooth joints
    paint(c, shape(lambda p: [p.circle(x, y, wave_w / 2) for x, y in pts], n, n), ORANGE, 1.0)
    # a violet floor under the wave: the weight Bottom adds
    floor = shape(lambda p: p.rect(cx - 9 * u, cy + 10 * u, cx + 9 * u, cy + 10 * u + max(1.2, 3 * u),
                                   radius=1.5 * u), n, n)
    paint(c, floor, VIOLET, 1.0)

    rgb = np.clip(c + 0.5, 0, 255)
    alpha = np.round(tile * 255)
    return Image.fromarray(np.dstack([rgb, alpha]).astype(np.uint8), "RGBA")


def write_icons(folder):
    for n in ICON_SIZES:
        d = os.path.join(folder, "%dx%d" % (n, n), "apps")
        os.makedirs(d, exist_ok=True)
        save(draw_icon(n), os.path.join(d, "murkwell.png"))
    check_icons(folder)
    print("icons written to", folder)


def check_icons(folder):
    """Each icon has the size its folder names, transparent corners and an opaque middle."""
    for n in ICON_SIZES:
        im = Image.open(os.path.join(folder, "%dx%d" % (n, n), "apps", "murkwell.png"))
        assert im.size == (n, n) and im.mode == "RGBA", (n, im.size, im.mode)
        a = np.asarray(im)[..., 3]
        assert a[0, 0] == 0 and a[-1, -1] == 0, n
        assert (a[n // 4:3 * n // 4, n // 4:3 * n // 4] == 255).all(), n


# ---------------------------------------------------------------- main

def save(img, path):
    img.save(path, "PNG", optimize=True)


def file_name(n, density):
    return "temp%d.png" % n if density == 1 else "temp%d_%dx.png" % (n, density)


def check(folder, d):
    """Verify sizes, modes and the alpha layout the editor relies on, at density d."""
    bg = Image.open(os.path.join(folder, file_name(1, d)))
    assert bg.size == (W * d, H * d) and bg.mode == "RGB", (bg.size, bg.mode)
    assert not bg.info.get("interlace")
    for n in (2, 5):
        name = file_name(n, d)
        im = Image.open(os.path.join(folder, name))
        assert im.size == (CAP_W * d, CAP_H * d) and im.mode == "RGBA", (name, im.size, im.mode)
        assert not im.info.get("interlace")
        a = np.asarray(im)[..., 3]
        body = np.zeros(a.shape, bool)
        body[8 * d:101 * d, 10 * d:69 * d] = True
        assert (a[body] == 255).all(), name
        assert (a[~body] < 255).all(), name
        assert (a[0] == 0).all() and (a[-1] == 0).all() and (a[:, 0] == 0).all() and (a[:, -1] == 0).all()
        line = np.asarray(im)[54 * d:56 * d, 10 * d:69 * d, :3]
        assert line.min() >= 190, name
    for n in (3, 4, 6, 7):
        name = file_name(n, d)
        im = Image.open(os.path.join(folder, name))
        assert im.size == (KNOB * d, KNOB * d) and im.mode == "RGBA", (name, im.size, im.mode)
        assert not im.info.get("interlace")
        a = np.asarray(im)[..., 3]
        box = np.zeros(a.shape, bool)
        box[11 * d:78 * d, 17 * d:66 * d] = True
        assert (a[~box] < 255).all(), name
        assert (a == 255).sum() > 1000 * d * d, name


def write_set(folder, density):
    """The seven pictures at one density."""
    global S
    S = density
    out = lambda n: os.path.join(folder, file_name(n, density))
    save(Image.fromarray(draw_background(), "RGB"), out(1))
    save(draw_cap(VIOLET, 21), out(2))
    save(draw_cap(ORANGE, 22), out(5))
    bottom_tint, warm_tint = (236, 228, 255), (255, 232, 200)
    save(draw_switch(False, bottom_tint), out(3))
    save(draw_switch(True, bottom_tint), out(4))
    save(draw_switch(False, warm_tint), out(6))
    save(draw_switch(True, warm_tint), out(7))
    S = 1
    check(folder, density)


def main():
    args = sys.argv[1:]
    if args and args[0] == "--icons":
        if len(args) != 2:
            sys.exit("usage: make_artwork.py [FOLDER] | --icons FOLDER")
        write_icons(os.path.abspath(args[1]))
        return
    if len(args) > 1 or (args and args[0].startswith("-")):
        sys.exit("usage: make_artwork.py [FOLDER] | --icons FOLDER")
    here = os.path.dirname(os.path.abspath(__file__))
    folder = args[0] if args else os.path.join(here, "..", "..", "resources")
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)

    for density in (1, 2):
        write_set(folder, density)
    print("artwork written to", folder)


if __name__ == "__main__":
    main()
