#!/usr/bin/python3
"""Reads the window tree of the X display (xwininfo -root -tree) and answers what the driver asks:

  xtree.py view HOST        the plug-in's own window inside Ardour's window HOST: the deepest
                            descendant as wide as the widest one and at most 20 px lower than
                            the tallest (its children, e.g. an OpenGL plot, are smaller)
  xtree.py outside CLIENT HOST_CLIENT
                            windows made by the X client CLIENT (a resource id of it) that have
                            no ancestor made by HOST_CLIENT or CLIENT: the plug-in's top-level windows
                            (full screen, or a stray view) as opposed to views inside Ardour's
                            windows. One line each: id width height x y name
  xtree.py client WIN       the resource-id base of the X client that made WIN (hex)
  xtree.py chain HOST       the windows inside HOST as wide as the widest, outermost first, with
                            their client: "id WxH+x+y client" each (Ardour's socket, its VST2
                            window, the plug-in's view...)

Windows are told apart by client through their resource ids: client base | a number within the
server's resource-id mask, which the server gives every client when it connects (read here from
this script's own connection).
"""
import ctypes, ctypes.util, re, subprocess, sys

def resource_mask():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        return 0x1FFFFF
    # Xlib's Display: ext_data, private1, fd, private2, proto_major, proto_minor, vendor, then
    # resource_base and resource_mask (private3, private4) as XIDs.
    mask = ctypes.c_ulong.from_address(dpy + 48).value
    x.XCloseDisplay(dpy)
    return mask if 0 < mask < 0xFFFFFFFF else 0x1FFFFF

MASK = ~resource_mask()

def tree(root_args):
    out = subprocess.run(["xwininfo"] + root_args + ["-tree"], capture_output=True, text=True).stdout
    nodes = []
    for line in out.splitlines():
        m = re.match(r"^(\s+)(0x[0-9a-f]+) (.*?): \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)", line)
        if not m:
            continue
        depth = len(m.group(1))
        name = m.group(3)
        name = name[1:-1] if name.startswith('"') else ""
        nodes.append(dict(depth=depth, id=int(m.group(2), 16), name=name,
                          w=int(m.group(4)), h=int(m.group(5)), x=int(m.group(8)), y=int(m.group(9))))
    return nodes

def with_ancestors(nodes):
    stack = []
    for n in nodes:
        while stack and stack[-1]["depth"] >= n["depth"]:
            stack.pop()
        n["ancestors"] = [a["id"] for a in stack]
        stack.append(n)
    return nodes

def main():
    if sys.argv[1] == "view":
        nodes = tree(["-id", sys.argv[2]])
        if not nodes:
            return 1
        wmax = max(n["w"] for n in nodes)
        hmax = max(n["h"] for n in nodes if n["w"] == wmax)
        best = None
        for n in nodes:
            if n["w"] == wmax and n["h"] >= hmax - 20 and (best is None or n["depth"] > best["depth"]):
                best = n
        print("0x%x" % best["id"])
    elif sys.argv[1] == "chain":
        nodes = tree(["-id", sys.argv[2]])
        if not nodes:
            return 1
        wmax = max(n["w"] for n in nodes)
        for n in nodes:
            if n["w"] == wmax:
                print("0x%x %dx%d+%d+%d 0x%x" % (n["id"], n["w"], n["h"], n["x"], n["y"], n["id"] & MASK))
    elif sys.argv[1] == "client":
        print("0x%x" % (int(sys.argv[2], 0) & MASK))
    elif sys.argv[1] == "outside":
        client = int(sys.argv[2], 0) & MASK
        host = int(sys.argv[3], 0) & MASK
        for n in with_ancestors(tree(["-root"])):
            if n["id"] & MASK != client:
                continue
            if any(a & MASK in (host, client) for a in n["ancestors"]):
                continue
            print("0x%x %d %d %d %d %s" % (n["id"], n["w"], n["h"], n["x"], n["y"], n["name"]))
    return 0

sys.exit(main())
