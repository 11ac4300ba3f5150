#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kestrune
{
/**
    Where the Standalone's window is, for its settings ("windowX", "windowY", as JUCE's window
    reads them at the next start): the place it had when the X server last showed it. JUCE's
    own idea of the place is kept for a window that is not shown at that moment too (not mapped
    yet, hidden, minimised, its peer being made again), and a place read then is not where the
    user left the window (0,0 was saved). Message thread.
*/
class StandaloneWindowPlace final : private juce::ComponentListener
{
public:
    explicit StandaloneWindowPlace (juce::Component& window);
    ~StandaloneWindowPlace() override;

    StandaloneWindowPlace (const StandaloneWindowPlace&) = delete;
    StandaloneWindowPlace& operator= (const StandaloneWindowPlace&) = delete;

    /** Its place now when the X server shows it, else the last place it was shown at; nothing
        when it was never shown. */
    std::optional<juce::Point<int>> place();

    /** Writes place() as JUCE's window reads it; without one, leaves what settings hold. */
    void writeTo (juce::PropertySet& settings);

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void keepIfShown();

    juce::Component& window;
    std::optional<juce::Point<int>> shownAt;
};
} // namespace kestrune
