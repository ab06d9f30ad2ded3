#!/usr/bin/env python3
"""Writes the wall-clock time (ms) of every change of a rectangle of the X screen: what the
display really shows, not what the page believes it painted. Used by bench/page_timing.mjs.

Usage: screen_changes.py X Y WIDTH HEIGHT OUTPUT   (on $DISPLAY; stops on SIGTERM)
Each line of OUTPUT: the time the changed picture was asked of the X server, and its CRC-32.
"""
import ctypes
import signal
import sys
import time
import zlib


class XImage(ctypes.Structure):
    # The leading members of Xlib's XImage, up to the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


def main():
    x0, y0, width, height = (int(v) for v in sys.argv[1:5])
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("screen_changes: cannot open the display")
    root = xlib.XDefaultRootWindow(display)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    last = None
    with open(sys.argv[5], "w", buffering=1) as out:
        while not stop:
            asked = time.time() * 1000
            image = xlib.XGetImage(display, root, x0, y0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
            if not image:
                sys.exit("screen_changes: the rectangle is not on the screen")
            crc = zlib.crc32(ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height))
            xlib.XDestroyImage(image)
            if crc != last:
                out.write(f"{asked:.1f} {crc}\n")
                last = crc
            time.sleep(0.005)


if __name__ == "__main__":
    main()
