#!/usr/bin/python3
"""Sends one click or key the way a user would, leaves the pointer still, and says when the window
tree showed that it was handled. For run-ardour.sh's 'inputwait' step.

  xevent.py ACTION CONDITION... [--still S] [--after-move S]

ACTION: click:BUTTON@X,Y or key:KEYSYM@X,Y. The pointer is moved to X,Y and rests there 0.5 s
(whatever its motion woke is over), then the button is clicked or the key pressed and released.
CONDITION, checked every 20 ms from the moment the event is sent:
  new CLIENT HOST      a viewable top-level window of X client CLIENT (any resource id of it)
                       that was not there before the event (a menu): printed
  gone ID[,ID...]      none of these windows is viewable any more (a menu closed)
  fullscreen CLIENT HOST 1|0
                       a viewable top-level window of CLIENT covering the screen is shown (1) or
                       none is (0)
Top-level windows of CLIENT: those not inside a window of HOST's client (Ardour's) or of CLIENT.

Prints "within MS", "later MS" (pointer still, after 1 s, within --still s, default 4), "moved MS"
(nothing while still; handled within --after-move s, default 3, of a 1-px pointer move; MS from
the move) or "never", then the windows found for 'new'. Exit status 0 unless never.

Everything goes through this process's own X connection (XTest for the input, the window tree
for the checks), so nothing is lost between the event and the first look, and no look sends an
event to anyone.
"""
import ctypes, ctypes.util, sys, time

X = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
XT = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
W = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = W
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XQueryTree.argtypes = [ctypes.c_void_p, W, ctypes.POINTER(W), ctypes.POINTER(W),
                         ctypes.POINTER(ctypes.POINTER(W)), ctypes.POINTER(ctypes.c_uint)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XStringToKeysym.restype = W
X.XStringToKeysym.argtypes = [ctypes.c_char_p]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, W]
X.XSetErrorHandler.restype = ctypes.c_void_p
XT.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class Attrs(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", W), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, W, ctypes.POINTER(Attrs)]
IS_VIEWABLE = 2

# Windows vanish between a query and the next (a menu closing): their BadWindow is expected.
ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ERROR_HANDLER = ERROR_HANDLER_TYPE(lambda d, e: 0)
X.XSetErrorHandler.argtypes = [ERROR_HANDLER_TYPE]
X.XSetErrorHandler(ERROR_HANDLER)

dpy = X.XOpenDisplay(None)
if not dpy:
    sys.exit("xevent.py: cannot open the display")
ROOT = X.XDefaultRootWindow(dpy)
# Xlib's Display: ext_data, private1, fd, private2, proto_major, proto_minor, vendor, then
# resource_base and resource_mask (see xtree.py).
MASK = ctypes.c_ulong.from_address(dpy + 48).value
MASK = ~(MASK if 0 < MASK < 0xFFFFFFFF else 0x1FFFFF)


def children(w):
    root, parent, kids, n = W(), W(), ctypes.POINTER(W)(), ctypes.c_uint()
    if not X.XQueryTree(dpy, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids), ctypes.byref(n)):
        return []
    out = [kids[i] for i in range(n.value)]
    if kids:
        X.XFree(kids)
    return out


def attributes(w):
    a = Attrs()
    return a if X.XGetWindowAttributes(dpy, w, ctypes.byref(a)) else None


def toplevels(client, host):
    """Viewable windows of CLIENT with no ancestor of HOST or CLIENT: (id, width, height)."""
    found = []

    def walk(w, depth):
        for k in children(w):
            c = k & MASK
            if c == host:
                continue
            a = attributes(k)
            if a is None or a.map_state != IS_VIEWABLE:
                continue
            if c == client:
                found.append((k, a.width, a.height))
            elif depth < 3:  # a window manager's frames
                walk(k, depth + 1)

    walk(ROOT, 0)
    return found


def viewable(w):
    a = attributes(w)
    return a is not None and a.map_state == IS_VIEWABLE


def screen_size():
    a = attributes(ROOT)
    return a.width, a.height


def main(argv):
    still, after_move = 4.0, 3.0
    args = []
    i = 0
    while i < len(argv):
        if argv[i] == "--still":
            still = float(argv[i + 1]); i += 2
        elif argv[i] == "--after-move":
            after_move = float(argv[i + 1]); i += 2
        else:
            args.append(argv[i]); i += 1
    action, cond = args[0], args[1:]
    kind, rest = action.split(":", 1)
    what, at = rest.split("@")
    px, py = (int(v) for v in at.split(","))

    found = []
    prepare = lambda: None
    if cond[0] == "new":
        client, host = int(cond[1], 0) & MASK, int(cond[2], 0) & MASK
        before = set()

        def prepare():
            before.update(w for w, _, _ in toplevels(client, host))

        def check():
            found[:] = [w for w, _, _ in toplevels(client, host) if w not in before]
            return bool(found)
    elif cond[0] == "gone":
        ids = [int(v, 0) for v in cond[1].split(",") if v]

        def check():
            return not any(viewable(w) for w in ids)
    elif cond[0] == "fullscreen":
        client, host, want = int(cond[1], 0) & MASK, int(cond[2], 0) & MASK, cond[3] == "1"
        sw, sh = screen_size()

        def check():
            return any(w >= sw and h >= sh for _, w, h in toplevels(client, host)) == want
    else:
        sys.exit("xevent.py: unknown condition " + cond[0])

    XT.XTestFakeMotionEvent(dpy, -1, px, py, 0)
    X.XSync(dpy, 0)
    time.sleep(0.5)
    # What was there before, taken after the rest: a tooltip the pointer brought up is no menu.
    prepare()
    if kind == "click":
        XT.XTestFakeButtonEvent(dpy, int(what), 1, 0)
        XT.XTestFakeButtonEvent(dpy, int(what), 0, 0)
    elif kind == "key":
        code = X.XKeysymToKeycode(dpy, X.XStringToKeysym(what.encode()))
        XT.XTestFakeKeyEvent(dpy, code, 1, 0)
        XT.XTestFakeKeyEvent(dpy, code, 0, 0)
    else:
        sys.exit("xevent.py: unknown action " + action)
    X.XSync(dpy, 0)
    t0 = time.monotonic()

    def report(how, since):
        ms = int((time.monotonic() - since) * 1000)
        print(how, ms, " ".join("0x%x" % w for w in found))
        return 0

    while True:
        if check():
            return report("within" if time.monotonic() - t0 <= 1.0 else "later", t0)
        if time.monotonic() - t0 >= still:
            break
        time.sleep(0.02)
    XT.XTestFakeRelativeMotionEvent(dpy, 1, 0, 0)
    X.XSync(dpy, 0)
    tm = time.monotonic()
    while time.monotonic() - tm < after_move:
        if check():
            return report("moved", tm)
        time.sleep(0.02)
    print("never")
    return 1


sys.exit(main(sys.argv[1:]))
