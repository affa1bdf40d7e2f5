/* Another X client that gives the keyboard to short-lived windows of its own, as fast as the
 * server lets it (each round: ../support/FocusChurnRound.h). Prints the rounds made and the
 * seconds they took.
 *
 *   cc -O2 -o focus-churn tests/ardour/focus-churn.c -lX11
 *   DISPLAY=:93 ./focus-churn 20000
 */
#include "../support/FocusChurnRound.h"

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
    struct timespec start, end;
    clock_gettime (CLOCK_MONOTONIC, &start);
    for (long round = 0; round < rounds; ++round)
        focusChurnRound (display);
    XSync (display, False);
    clock_gettime (CLOCK_MONOTONIC, &end);
    printf ("%ld rounds in %.1f s, %ld errors of its own\n", rounds,
            (double) (end.tv_sec - start.tv_sec) + (double) (end.tv_nsec - start.tv_nsec) / 1e9, ownErrors);
    XCloseDisplay (display);
    return 0;
}
