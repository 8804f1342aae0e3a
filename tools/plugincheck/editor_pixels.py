#!/usr/bin/env python3
"""What the editor's window shows on screen, read from its pixels.

    editor_pixels.py grab X Y W H OUT.png
        saves that part of the X display (the editor, from "open X Y W H")
    editor_pixels.py check RESOURCES SHOT.png EXPECT...
        compares parts of an editor screenshot with the panel's own pictures:
          switch:Bottom=on   switch:Warm=off   the switch's picture
          fader:Bottom=0.3                     the cap where that value puts it
          badge=shown        badge=hidden      the update badge in the corner
        prints what each part shows; fails if any is not as expected.

Bounds are the editor's (source/editor/PluginEditor.cpp, resized); the switch
and cap pictures (source/editor/CustomLookAndFeel.h) are drawn unscaled at 1x."""
import sys

import numpy as np
from PIL import Image, ImageGrab

SWITCHES = {  # bounds, picture when on, picture when off
    "Bottom": ((87, 59, 83, 83), "temp4.png", "temp3.png"),
    "Warm": ((268, 59, 83, 83), "temp7.png", "temp6.png"),
}
FADERS = {"Bottom": ((89, 147, 79, 315), "temp2.png"), "Warm": ((270, 147, 79, 315), "temp5.png")}
BADGE = (408, 6, 24, 24)
SAME = 2.0  # mean difference per channel below which two pictures count as the same


def crop(image, bounds):
    x, y, w, h = bounds
    return image.crop((x, y, x + w, y + h))


def difference(a, b):
    return float(np.mean(np.abs(np.asarray(a.convert("RGB"), np.int16) - np.asarray(b.convert("RGB"), np.int16))))


def over(background, picture, dy=0):
    layer = Image.new("RGBA", background.size, (0, 0, 0, 0))
    layer.paste(picture, (0, dy))
    return Image.alpha_composite(background.convert("RGBA"), layer)


def cap_top(value):
    """The cap's top row inside the fader, as JUCE's linear slider and the cap's
    look-and-feel place it: a 12-pixel thumb radius at each end of the 315-pixel
    travel, the value line on the cap's middle row, float arithmetic."""
    f = np.float32
    radius, half_height, end = f(12), f(55), f(12 + 291)
    q = (end - half_height - radius) / (radius + end)
    position = f(12 + (1.0 - value) * 291)
    return int(q * position - radius)


def check_switch(shot, background, resources, name, expected):
    bounds, on, off = SWITCHES[name]
    seen = crop(shot, bounds)
    scores = {state: difference(seen, over(crop(background, bounds), Image.open(f"{resources}/{picture}")))
              for state, picture in (("on", on), ("off", off))}
    shows = min(scores, key=scores.get)
    ok = shows == expected and scores[shows] < SAME
    return ok, f"{name} switch shows {shows} (differences: on {scores['on']:.2f}, off {scores['off']:.2f})"


def check_fader(shot, background, resources, name, expected):
    bounds, picture = FADERS[name]
    cap = Image.open(f"{resources}/{picture}")
    seen = crop(shot, bounds)
    back = crop(background, bounds)
    scores = {dy: difference(seen, over(back, cap, dy)) for dy in range(-cap.height // 2, bounds[3] - cap.height // 2)}
    found = min(scores, key=scores.get)
    wanted = cap_top(float(expected))
    ok = abs(found - wanted) <= 1 and scores[found] < SAME
    return ok, f"{name} fader cap at row {found} (for {expected}: {wanted}; difference {scores[found]:.2f})"


def check_badge(shot, background, expected):
    seen = np.asarray(crop(shot, BADGE).convert("RGB"), np.int16)
    red = np.mean((seen[:, :, 0] > 200) & (seen[:, :, 1] < 60) & (seen[:, :, 2] < 60))
    white_mark = np.mean(seen[5:13, 11:13] > 200)  # the mark's bar, inside the disc
    plain = difference(crop(shot, BADGE), crop(background, BADGE))
    shows = "shown" if red > 0.4 and white_mark > 0.9 else "hidden" if plain < SAME else "something else"
    return shows == expected, f"badge {shows} ({red:.0%} red, difference from the panel {plain:.2f})"


def check(resources, shot_file, expectations):
    shot = Image.open(shot_file).convert("RGB")
    background = Image.open(f"{resources}/temp1.png").convert("RGB")
    failed = 0
    for expectation in expectations:
        what, _, expected = expectation.partition("=")
        kind, _, name = what.partition(":")
        if kind == "switch":
            ok, text = check_switch(shot, background, resources, name, expected)
        elif kind == "fader":
            ok, text = check_fader(shot, background, resources, name, expected)
        elif kind == "badge":
            ok, text = check_badge(shot, background, expected)
        else:
            sys.exit(f"editor_pixels.py: unknown expectation {expectation}")
        print(f"  {'' if ok else 'NOT AS EXPECTED: '}{text}")
        failed += not ok
    return 1 if failed else 0


def main():
    if len(sys.argv) == 7 and sys.argv[1] == "grab":
        x, y, w, h = map(int, sys.argv[2:6])
        ImageGrab.grab(xdisplay=None).crop((x, y, x + w, y + h)).save(sys.argv[6])
        return 0
    if len(sys.argv) >= 5 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3], sys.argv[4:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
