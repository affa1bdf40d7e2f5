/* One round of another X client's focus churn, for C (tests/ardour/focus-churn.c) and C++ (the
 * host-level test): an override-redirect window (20x20 in the screen's corner, away from editors
 * and the pointer) with a child, both mapped, the keyboard given to the child, synced, and the
 * window destroyed. Every program that hears of the focus change and then asks about the window
 * that has the keyboard finds it gone, now and then. */
#pragma once

#include <X11/Xlib.h>

static inline void focusChurnRound (Display* display)
{
    XSetWindowAttributes attributes = { 0 };
    attributes.override_redirect = True;
    const Window window = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 20, 20, 0, CopyFromParent, InputOutput,
                                         CopyFromParent, CWOverrideRedirect, &attributes);
    const Window child = XCreateSimpleWindow (display, window, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow (display, child);
    XMapWindow (display, window);
    XSetInputFocus (display, child, RevertToPointerRoot, CurrentTime);
    XSync (display, False);
    XDestroyWindow (display, window);
}
