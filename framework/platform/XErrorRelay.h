#pragma once

#include <atomic>
#include <thread>

namespace kestrune
{
/**
    Xlib's error handler is one per process, and a host's ends the process on any error (GDK 2's,
    Xlib's default); JUCE installs its own only in a standalone application. Inside a host the
    editor's connection (JUCE's display) takes this one, which keeps every error of that
    connection for itself (the window it named is gone: another program destroyed it, or JUCE
    asked after it too late) and hands every other error on to the handler it replaced.

    It is undone when the connection closes, and only while it is the handler installed: another
    library that installed its own after this one may hand errors on to it, so it then stays in
    their chain, handing everything on, and is not installed again (that would make a loop). Its
    code must stay loaded as long as anything may call it: the caller sees to that.

    Copy tells apart the relays of plug-ins loaded side by side (each bundle has its own copy of
    this code and of JUCE); tests make several, over displays and errors of their own. attach
    and detach are made on one thread at a time (the editor's opening, the connection's close);
    handle on any thread that makes a request, without a lock or a wait longer than an attach's
    two stores.
*/
template <typename Copy, typename Display, typename ErrorEvent>
class XErrorRelay
{
public:
    using Handler = int (*) (Display*, ErrorEvent*);
    /** Xlib's XSetErrorHandler: installs a handler, returns the one it replaced. */
    using Swap = Handler (*) (Handler);

    /** From now on, errors of display are ours. Installs the relay unless it is installed (and
        so in a chain) already. */
    static void attach (Display* display, Swap swap)
    {
        ours.store (display, std::memory_order_release);

        if (installed)
            return;

        const auto kept = previous.exchange (nullptr, std::memory_order_acq_rel);
        const auto replaced = swap (&handle);
        // Someone put this relay back after it was undone: what it replaced then is still next.
        previous.store (replaced == &handle ? kept : replaced, std::memory_order_release);
        installed = true;
    }

    /** Errors of display are no longer ours (it is closing); the relay is undone if it is the
        handler installed, else left to hand everything on. */
    static void detach (Display* display, Swap swap)
    {
        if (display == nullptr || ours.load (std::memory_order_acquire) != display)
            return;

        ours.store (nullptr, std::memory_order_release);

        if (!installed)
            return;

        // Putting this relay in place changes nothing while it is there already, so a library
        // that chained to it is never skipped in the usual case.
        const auto current = swap (&handle);

        if (current == &handle)
        {
            swap (previous.load (std::memory_order_acquire));
            installed = false;
        }
        else
        {
            swap (current);
        }
    }

    /** The installed handler. */
    static int handle (Display* display, ErrorEvent* event)
    {
        if (display != nullptr && display == ours.load (std::memory_order_acquire))
            return 0;

        // A chain that leads back here with the same error would never end.
        if (handing.event == event && handing.display == display)
            return 0;

        Handler next = previous.load (std::memory_order_acquire);

        // Only while an attach is between its two stores, on another thread.
        while (next == nullptr)
        {
            std::this_thread::yield();
            next = previous.load (std::memory_order_acquire);
        }

        const auto outer = handing;
        handing = { display, event };
        const auto result = next (display, event);
        handing = outer;
        return result;
    }

    /** Whether the relay is in place or in a chain. */
    static bool isInstalled() { return installed; }

    /** Whether errors of display are ours now. */
    static bool isAttachedTo (Display* display)
    {
        return display != nullptr && ours.load (std::memory_order_acquire) == display;
    }

private:
    struct Handing
    {
        Display* display = nullptr;
        ErrorEvent* event = nullptr;
    };

    static inline std::atomic<Display*> ours{ nullptr };
    static inline std::atomic<Handler> previous{ nullptr };
    static inline std::atomic<bool> installed{ false };
    static inline thread_local Handing handing;
};
} // namespace kestrune
