/* pingprobe WINDOW SECONDS: sends _NET_WM_PING to WINDOW every 10 ms and prints the longest
   time the window's client left a ping unanswered, and when. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <sys/select.h>
/* The monotonic clock keeps a change of the system time from distorting the measured waits. */
static double now (void) { struct timespec t; clock_gettime (CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec * 1e-9; }
/* Keeps at most one ping in flight. Each pass sends one if none is pending, drains the X queue for
   its reply, updates the worst wait, then pauses. */
int main (int argc, char** argv)
{
    Display* d = XOpenDisplay (NULL);
    Window w = strtoul (argv[1], NULL, 0);
    double seconds = atof (argv[2]);
    Window root = DefaultRootWindow (d);
    Atom protocols = XInternAtom (d, "WM_PROTOCOLS", False), ping = XInternAtom (d, "_NET_WM_PING", False);
    /* A client answers by sending the message back to the root window, where this mask lets the
       probe receive it. */
    XSelectInput (d, root, SubstructureNotifyMask);
    double start = now (), worst = 0, worstAt = 0, sentAt = 0;
    unsigned long serial = 1, answered = 0, outstanding = 0;
    int fd = ConnectionNumber (d);
    while (now () - start < seconds)
    {
        /* Zero means no ping is pending. Serials are incremented before use, so the first one sent
           is 2 and none matches that marker. */
        if (!outstanding)
        {
            XEvent e = { 0 };
            e.xclient.type = ClientMessage; e.xclient.window = w; e.xclient.message_type = protocols;
            e.xclient.format = 32; e.xclient.data.l[0] = ping; e.xclient.data.l[1] = ++serial; e.xclient.data.l[2] = w;
            XSendEvent (d, w, False, NoEventMask, &e); XFlush (d);
            sentAt = now (); outstanding = serial;
        }
        while (XPending (d))
        {
            XEvent e; XNextEvent (d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == protocols && (Atom) e.xclient.data.l[0] == ping
                && (unsigned long) e.xclient.data.l[1] == outstanding)
            {
                double wait = now () - sentAt;
                if (wait > worst) { worst = wait; worstAt = sentAt - start; }
                outstanding = 0; ++answered;
            }
        }
        /* A pending ping counts too, so a client that never replies still raises the worst time.
           worstAt is when that ping was sent, relative to the start. */
        if (outstanding && now () - sentAt > worst) { worst = now () - sentAt; worstAt = sentAt - start; }
        fd_set s; FD_ZERO (&s); FD_SET (fd, &s); struct timeval tv = { 0, 10000 };
        select (fd + 1, &s, NULL, NULL, &tv);
        if (!outstanding) { struct timespec ts = { 0, 10000000 }; nanosleep (&ts, NULL); }
    }
    printf ("answered %lu worst %.3f s at %.2f s\n", answered, worst, worstAt);
    return 0;
}
