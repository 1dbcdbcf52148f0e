#!/usr/bin/env python3
"""Another application's window: a top-level X window of this process, with
its _NET_WM_PID, on $DISPLAY. Prints the window's id once it is mapped and
stays until it is killed."""

import ctypes
import os
import sys
import time

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
xlib.XRootWindow.restype = ctypes.c_ulong
xlib.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
xlib.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

XA_CARDINAL = 6
PROP_MODE_REPLACE = 0

display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")

root = xlib.XRootWindow(display, xlib.XDefaultScreen(display))
window = xlib.XCreateSimpleWindow(display, root, 600, 400, 300, 200, 0, 0, 0xffffff)
xlib.XStoreName(display, window, b"another application")
pid = (ctypes.c_long * 1)(os.getpid())
xlib.XChangeProperty(display, window, xlib.XInternAtom(display, b"_NET_WM_PID", 0), XA_CARDINAL, 32,
                     PROP_MODE_REPLACE, pid, 1)
xlib.XMapWindow(display, window)
xlib.XSync(display, 0)

print(window, flush=True)

while True:
    time.sleep(1)
