"""What the window tests do on the X display itself, through libX11 and libXtst with ctypes (both
come with GTK, so nothing else needs installing): wait for a window to map, read its pixels as they
are on the screen, cover it with a window of one colour, and press keys and click as a user does
(XTest)."""

import ctypes
import ctypes.util
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
REVERT_TO_PARENT = 2


class XMapEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("override_redirect", ctypes.c_int),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def _libraries():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                        ctypes.c_ulong]
    x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XTranslateCoordinates.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ]
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return x11, xtst


# A window that is not (or no longer) mapped makes XGetImage fail; such errors are expected here
# and must not end the test, which is what Xlib's own handler does.
_ignore_errors = ERROR_HANDLER(lambda display, error: 0)


class Display:
    """A connection to the X display of the tests ($DISPLAY)."""

    def __init__(self):
        self.x11, self.xtst = _libraries()
        self.handle = self.x11.XOpenDisplay(None)
        if not self.handle:
            raise RuntimeError("cannot open the X display")
        self.x11.XSetErrorHandler(_ignore_errors)
        self.root = self.x11.XDefaultRootWindow(self.handle)

    def close(self):
        self.x11.XCloseDisplay(self.handle)

    def watch_maps(self):
        """From now on, note the top-level windows that get mapped (see next_map)."""
        self.x11.XSelectInput(self.handle, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        self.x11.XSync(self.handle, 0)

    def next_map(self, title, timeout):
        """The id of the next top-level window named `title` to be mapped since watch_maps()."""
        deadline = time.monotonic() + timeout
        event = XEvent()
        while time.monotonic() < deadline:
            if not self.x11.XPending(self.handle):
                time.sleep(0.001)
                continue
            self.x11.XNextEvent(self.handle, ctypes.byref(event))
            if event.type != MAP_NOTIFY:
                continue
            name = ctypes.c_char_p()
            if self.x11.XFetchName(self.handle, event.xmap.window, ctypes.byref(name)) and name.value:
                if name.value.decode(errors="replace") == title:
                    return event.xmap.window
        return None

    def next_popup(self, timeout):
        """The id of the next pop-up (an override-redirect window: a menu) to be mapped since
        watch_maps(), None when none is within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        event = XEvent()
        while time.monotonic() < deadline:
            if not self.x11.XPending(self.handle):
                time.sleep(0.001)
                continue
            self.x11.XNextEvent(self.handle, ctypes.byref(event))
            if event.type == MAP_NOTIFY and event.xmap.override_redirect:
                return event.xmap.window
        return None

    def right_click(self, window, x, y):
        """Moves the pointer to (x, y) inside `window` and presses and lets go its right button.
        The maps noted before are dropped: next_popup() then waits for a menu of this click (one
        menu may map more than one window)."""
        self.x11.XSync(self.handle, 0)
        event = XEvent()
        while self.x11.XPending(self.handle):
            self.x11.XNextEvent(self.handle, ctypes.byref(event))
        root_x, root_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.handle, window, self.root, int(x), int(y),
                                       ctypes.byref(root_x), ctypes.byref(root_y), ctypes.byref(child))
        self.xtst.XTestFakeMotionEvent(self.handle, -1, root_x.value, root_y.value, 0)
        self.x11.XSync(self.handle, 0)
        time.sleep(0.1)
        self.xtst.XTestFakeButtonEvent(self.handle, 3, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.handle, 3, 0, 0)
        self.x11.XSync(self.handle, 0)

    def pixel(self, window, x, y):
        """The colour (r, g, b) of a window's pixel as it is on the screen, None when it cannot be
        read (the window is not mapped)."""
        image = self.x11.XGetImage(self.handle, window, int(x), int(y), 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            picture = image.contents
            if picture.bits_per_pixel != 32 or picture.red_mask != 0xFF0000:
                raise RuntimeError("the X display is not 24-bit TrueColor")
            blue, green, red = picture.data[0], picture.data[1], picture.data[2]
            return (red, green, blue)
        finally:
            self.x11.XDestroyImage(image)

    def cover(self, x, y, width, height, rgb):
        """Maps a window of one colour (0xRRGGBB) over the given part of the screen, on top."""
        window = self.x11.XCreateSimpleWindow(self.handle, self.root, x, y, width, height, 0, 0, rgb)
        self.x11.XMapRaised(self.handle, window)
        self.x11.XSync(self.handle, 0)
        return window

    def destroy(self, window):
        self.x11.XDestroyWindow(self.handle, window)
        self.x11.XSync(self.handle, 0)

    def press(self, window, *keys):
        """Gives `window` the keyboard focus and presses each key, such as "F5" or "ctrl+r", with
        its modifiers held, as a user does."""
        self.x11.XSetInputFocus(self.handle, window, REVERT_TO_PARENT, 0)
        self.x11.XSync(self.handle, 0)
        modifiers = {"ctrl": b"Control_L", "alt": b"Alt_L", "shift": b"Shift_L"}
        for key in keys:
            *held, last = key.split("+")
            codes = [self.x11.XKeysymToKeycode(self.handle, self.x11.XStringToKeysym(modifiers[m]))
                     for m in held]
            codes.append(self.x11.XKeysymToKeycode(self.handle, self.x11.XStringToKeysym(last.encode())))
            for code in codes:
                self.xtst.XTestFakeKeyEvent(self.handle, code, 1, 0)
            for code in reversed(codes):
                self.xtst.XTestFakeKeyEvent(self.handle, code, 0, 0)
            self.x11.XSync(self.handle, 0)
            time.sleep(0.1)
