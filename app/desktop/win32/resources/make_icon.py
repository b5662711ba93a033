#!/usr/bin/env python3
"""Makes the Windows icon file from the program's SVG icon.

    make_icon.py larkspan.svg larkspan.ico

rsvg-convert draws the SVG at each size Windows asks for (taskbar, title bar, Explorer's
views, high-DPI screens); the PNG images go into one .ico file as they are (Windows
reads PNG entries in icon files).
"""
import struct
import subprocess
import sys

source, output = sys.argv[1], sys.argv[2]
sizes = [16, 20, 24, 32, 40, 48, 64, 256]
images = [
    subprocess.run(["rsvg-convert", "-w", str(s), "-h", str(s), "-f", "png", source],
                   check=True, capture_output=True).stdout
    for s in sizes
]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, image in zip(sizes, images):
    # Width and height 0 stand for 256.
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
with open(output, "wb") as f:
    f.write(header + entries + b"".join(images))
