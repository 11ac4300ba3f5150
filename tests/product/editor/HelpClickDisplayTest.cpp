// Help mode as a user starts it: a real click on "?" through the X server, then the pointer on
// a knob, with the editor embedded in a host's window as VST3 and LV2 hosts show it.

#include "ScriptedProductEditor.h"

#include "support/DisplayTest.h"
#include "support/MessagePump.h"
#include "support/RealPointer.h"

#include <gtest/gtest.h>

namespace kestrune::test
{
class HelpClickDisplayTest : public ScriptedEditorTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh ctest -L display";

        ScriptedEditorTest::SetUp();
        // A host's window holds the editor's own, as VST3 and LV2 hosts embed it; the host's
        // window is brought to the front with the keyboard focus first.
        host.setSize (editor->getWidth() + 40, editor->getHeight() + 40);
        host.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        host.setTopLeftPosition (120, 140);
        host.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return host.isShowing(); }));
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0, host.getPeer()->getNativeHandle());
        editor->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }));
        ASSERT_TRUE (focusWindow (host));
        frames (4);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        ScriptedEditorTest::TearDown();
    }

    juce::Component host;

    /** Where a point of the editor is on the screen: the editor's window lies in the host's. */
    juce::Point<int> onScreen (juce::Point<int> p) const { return host.localPointToGlobal (editor->getPosition() + p); }
    juce::Point<int> screenCentreOf (juce::Component& c) const { return onScreen (c.getBounds().getCentre()); }
};

TEST_F (HelpClickDisplayTest, TheFirstHoverAfterTheHelpClickShowsItsTip)
{
    // The window manager places and decorates the host's window in its own time: the pointer
    // follows the point until it is there.
    const auto bringPointerTo = [this] (std::function<juce::Point<int>()> where)
    {
        return pumpMessagesUntil (
            [&]
            {
                const auto target = where();
                if (juce::Desktop::getMousePosition() == target)
                    return true;
                moveRealPointerTo (target);
                return false;
            });
    };

    // Somewhere else in the editor first, away from "?".
    ASSERT_TRUE (bringPointerTo ([this] { return onScreen ({ 5, editor->getHeight() - 5 }); }));

    ASSERT_TRUE (bringPointerTo ([this] { return screenCentreOf (editor->helpButton); }));
    ASSERT_TRUE (runXdotool ({ "click", "1" }));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return editor->helpOverlay != nullptr && !editor->helpButton.isDown(); }));

    ASSERT_TRUE (bringPointerTo ([this] { return screenCentreOf (editor->lowGainKnob); }));
    auto& tip = editor->helpOverlay->tip;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return tip.isVisible(); }))
        << "focused " << editor->getPeer()->isFocused();
    EXPECT_TRUE (tip.title.isNotEmpty());
}
} // namespace kestrune::test
