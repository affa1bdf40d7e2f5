/* Another X client that gives the keyboard to short-lived windows of its own, as fast as the
 * server lets it: each round makes an override-redirect window (20x20 in the screen's corner) with
 * a child, maps both, gives the child the keyboard (RevertToPointerRoot), syncs and destroys the
 * window. Every program that hears of focus changes and then asks about the window that has the
 * keyboard finds it gone, now and then. Prints the rounds made and the seconds they took.
 *
 *   cc -O2 -o focus-churn tests/ardour/focus-churn.c -lX11
 *   DISPLAY=:93 ./focus-churn 20000
 */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long ownErrors;
static int countError (Display* display, XErrorEvent* event)
{
    (void) display;
    (void) event;
    ++ownErrors;
    return 0;
}

int main (int argc, char** argv)
{
    const long rounds = argc > 1 ? atol (argv[1]) : 20000;
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "focus-churn: no X display\n");
        return 2;
    }
    XSetErrorHandler (countError);
    const Window root = DefaultRootWindow (display);
    XSetWindowAttributes attributes = { 0 };
    attributes.override_redirect = True;

    struct timespec start, end;
    clock_gettime (CLOCK_MONOTONIC, &start);
    for (long round = 0; round < rounds; ++round)
    {
        const Window window = XCreateWindow (display, root, 0, 0, 20, 20, 0, CopyFromParent, InputOutput, CopyFromParent,
                                             CWOverrideRedirect, &attributes);
        const Window child = XCreateSimpleWindow (display, window, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow (display, child);
        XMapWindow (display, window);
        XSetInputFocus (display, child, RevertToPointerRoot, CurrentTime);
        XSync (display, False);
        XDestroyWindow (display, window);
    }
    XSync (display, False);
    clock_gettime (CLOCK_MONOTONIC, &end);
    printf ("%ld rounds in %.1f s, %ld errors of its own\n", rounds,
            (double) (end.tv_sec - start.tv_sec) + (double) (end.tv_nsec - start.tv_nsec) / 1e9, ownErrors);
    XCloseDisplay (display);
    return 0;
}
