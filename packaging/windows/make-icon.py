#!/usr/bin/env python3
"""Makes the installer's icon from the panel's own Bottom switch picture (the 2x
one, for the larger sizes):  make-icon.py SWITCH_2X_PNG OUT_ICO"""
import sys

from PIL import Image

source, out = sys.argv[1:]
Image.open(source).convert("RGBA").save(out, sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128)])
