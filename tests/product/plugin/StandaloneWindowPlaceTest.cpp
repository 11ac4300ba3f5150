// Where the Standalone's window is stored for the next start: where the X server last showed it,
// never a place read while the window was not shown.

#include "product/plugin/standalone/StandaloneWindowPlace.h"
#include "support/DisplayTest.h"
#include "support/MessagePump.h"
#include "support/WindowPixels.h"

namespace kestrune
{
namespace
{
using StandaloneWindowPlaceTest = test::DisplayTest;

juce::String storedPlace (const juce::PropertySet& settings)
{
    return settings.getValue ("windowX", "none") + "," + settings.getValue ("windowY", "none");
}

TEST_F (StandaloneWindowPlaceTest, IsWhereTheServerLastShowedTheWindowAndNothingBeforeItWasShown)
{
    juce::DocumentWindow window ("Place", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (true);
    window.setBounds (150, 120, 200, 100);
    StandaloneWindowPlace place (window);

    // Never shown: what the settings held stays.
    juce::PropertySet settings;
    settings.setValue ("windowX", 7);
    settings.setValue ("windowY", 8);
    place.writeTo (settings);
    EXPECT_EQ (storedPlace (settings), "7,8");

    window.setVisible (true);
    ASSERT_TRUE (
        test::pumpMessagesUntil ([&] { return window.getPeer() != nullptr && test::isViewable (*window.getPeer()); }))
        << "the window manager never showed the window";
    const auto shown = window.getPosition();
    place.writeTo (settings);
    EXPECT_EQ (storedPlace (settings), juce::String (shown.x) + "," + juce::String (shown.y));

    // Hidden (unmapped, as a window manager hides or minimises it) while JUCE's idea of its
    // place went to 0,0: the place it was last shown at.
    window.setVisible (false);
    window.setTopLeftPosition (0, 0);
    ASSERT_EQ (window.getPosition(), juce::Point<int> (0, 0));
    place.writeTo (settings);
    EXPECT_EQ (storedPlace (settings), juce::String (shown.x) + "," + juce::String (shown.y));
}
} // namespace
} // namespace kestrune
