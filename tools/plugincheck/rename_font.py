#!/usr/bin/env python3
"""Writes a copy of a font under another family name (every name record that
names the family or the face), so that a program looking for that family by name
finds it:  rename_font.py IN OUT FAMILY"""
import sys

from fontTools.ttLib import TTFont

source, out, family = sys.argv[1:]
font = TTFont(source)
# family, subfamily-qualified full name, PostScript name, unique id, typographic family
names = {1: family, 4: family, 6: family.replace(" ", ""), 3: family, 16: family}
for record in font["name"].names:
    if record.nameID in names:
        record.string = names[record.nameID]
font.save(out)
