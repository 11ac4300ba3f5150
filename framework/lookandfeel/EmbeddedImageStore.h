#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
/**
    The decoded images of the embedded art, one per data address, for the painters and widgets.

    It stands in for juce::ImageCache, whose purge timer keeps running for seconds after the
    last image was used: a plug-in unloaded in that time (jalv, validators) has JUCE's shutdown
    destroy the running timer on the host's thread, off the message thread. This store has no
    timer; the editor base releases what no editor holds when the last editor closes.
*/
struct EmbeddedImageStore
{
    /** The image decoded from size bytes at data (an invalid image when they do not decode). */
    static juce::Image get (const void* data, size_t size);

    /** Forgets every image nothing else holds. */
    static void releaseUnused();

    /** Images held now (for tests). */
    static int size();
};
} // namespace kestrune
