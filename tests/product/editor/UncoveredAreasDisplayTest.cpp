// What the X server shows of the editor's window after our own windows (tip, menu, dialog) went
// away or moved, and after a scale change: the same as a fresh paint, under the virtual
// display's window manager.

#include "ScriptedProductEditor.h"

#include "support/DisplayTest.h"
#include "support/MessagePump.h"
#include "support/PaintBench.h"
#include "support/RealPointer.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

namespace kestrune::test
{
namespace
{
/** Where the X server has the window of peer on the screen: the window manager may have moved
    it since JUCE last heard. */
juce::Point<int> windowOnScreen (juce::ComponentPeer& peer)
{
    juce::Point<int> at;
    if (auto* display = XOpenDisplay (nullptr))
    {
        ::Window child = 0;
        XTranslateCoordinates (display, (::Window) peer.getNativeHandle(), DefaultRootWindow (display), 0, 0, &at.x,
                               &at.y, &child);
        XCloseDisplay (display);
    }
    return at;
}
} // namespace

class UncoveredAreasDisplayTest : public ScriptedEditorTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh ctest -L display";

        ScriptedEditorTest::SetUp();
        editor->addToDesktop (0);
        editor->setTopLeftPosition (150, 120);
        editor->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }));
        frames (4);
    }

    /** Runs frames, as the frame clock does, until the window's pixels on the X server equal a
        fresh paint of the editor (bounded); saves both when they never do. */
    ::testing::AssertionResult showsAFreshPaint (const char* what)
    {
        int different = -1;
        juce::Image shown, fresh;
        const bool same = pumpMessagesUntil (
            [&]
            {
                frames (1);
                shown = grabWindowPixels (*editor->getPeer());
                fresh = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
                different = countDifferentPixels (shown, fresh);
                return different == 0;
            });

        if (same)
            return ::testing::AssertionSuccess();

        PaintBench::saveSnapshot (shown, "UncoveredAreas", juce::String (what) + "-shown", editor->getUIScale());
        PaintBench::saveSnapshot (fresh, "UncoveredAreas", juce::String (what) + "-fresh", editor->getUIScale());
        return ::testing::AssertionFailure()
               << what << ": " << different << " pixels differ from a fresh paint (" << shown.getWidth() << "x"
               << shown.getHeight() << " shown, " << fresh.getWidth() << "x" << fresh.getHeight() << " painted)";
    }

    /** Moves the real pointer to p of the editor until it is there (the window manager may
        still be placing the window). */
    bool pointAt (juce::Point<int> p)
    {
        return pumpMessagesUntil (
            [&]
            {
                const auto target = editor->localPointToGlobal (p);
                if (juce::Desktop::getMousePosition() == target)
                    return true;
                moveRealPointerTo (target);
                return false;
            });
    }
};

TEST_F (UncoveredAreasDisplayTest, AMovedAndAHiddenTipLeaveNothingBehind)
{
    ASSERT_TRUE (showsAFreshPaint ("start"));

    ASSERT_TRUE (pointAt (editor->lowGainKnob.getBounds().getCentre()));
    click (editor->helpButton);
    ASSERT_NE (editor->helpOverlay, nullptr);
    auto& tip = editor->helpOverlay->tip;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tip.isShowing() && tip.title == "Low Band Gain"; }));

    ASSERT_TRUE (pointAt (editor->highGainKnob.getBounds().getCentre()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tip.isShowing() && tip.title == "High Band Gain"; }));

    // Out of every region: the tip goes; what it covered shows the editor again.
    ASSERT_TRUE (pointAt ({ editor->getWidth() / 2, editor->getHeight() - 2 }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !tip.isVisible(); }));
    EXPECT_TRUE (showsAFreshPaint ("tip"));
}

TEST_F (UncoveredAreasDisplayTest, WithoutACompositorTheEditorShowsAroundATipsBody)
{
    const auto knob = editor->lowGainKnob.getBounds().getCentre();
    ASSERT_TRUE (pointAt (knob));
    click (editor->helpButton);
    ASSERT_NE (editor->helpOverlay, nullptr);
    auto& tip = editor->helpOverlay->tip;
    const float s = editor->getUIScale();

    // The virtual display runs no compositing manager. The body is drawn int(14.5 x scale) - 14 px
    // around the placement rectangle; on the screen, once the tip has painted its body (white
    // inside its rounded corners), the 14 px around the body and its outermost corner pixels must
    // show the editor as it paints itself. Measured afresh each round: the window manager may
    // still move the editor's window (and the tip with it, once JUCE has heard).
    juce::Rectangle<int> area;
    int around = 0, different = -1;
    bool bodyShown = false;
    juce::Image shown, fresh;
    const bool same = pumpMessagesUntil (
        [&]
        {
            frames (1);
            if (juce::Desktop::getMousePosition() != editor->localPointToGlobal (knob))
                moveRealPointerTo (editor->localPointToGlobal (knob));
            if (!tip.isShowing() || tip.title != "Low Band Gain")
                return false;

            const auto body =
                editor->helpOverlay->localAreaToGlobal (tip.updatePlacement()).expanded ((int) (14.5f * s) - 14);
            const auto window = editor->getLocalBounds() + windowOnScreen (*editor->getPeer());
            area = body.expanded (14).getIntersection (window);

            const auto inside = body.reduced (8);
            const auto bodyPixels = grabScreenPixels (inside);
            bodyShown = bodyPixels.isValid() && bodyPixels.getPixelAt (0, 0) == juce::Colours::white &&
                        bodyPixels.getPixelAt (inside.getWidth() - 1, 0) == juce::Colours::white;

            shown = grabScreenPixels (area);
            fresh = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f)
                        .getClippedImage (area - window.getPosition());
            around = different = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const bool corner = (x == body.getX() || x == body.getRight() - 1) &&
                                        (y == body.getY() || y == body.getBottom() - 1);
                    if (!corner && body.contains (x, y))
                        continue;
                    ++around;
                    const auto onScreen = shown.getPixelAt (x - area.getX(), y - area.getY());
                    const auto painted = fresh.getPixelAt (x - area.getX(), y - area.getY());
                    different += (onScreen.getARGB() & 0xffffff) != (painted.getARGB() & 0xffffff) ? 1 : 0;
                }
            return bodyShown && around > 1000 && different == 0;
        });

    if (!same)
    {
        PaintBench::saveSnapshot (shown, "UncoveredAreas", "tip-shown", s);
        PaintBench::saveSnapshot (fresh, "UncoveredAreas", "tip-fresh", s);
    }
    EXPECT_TRUE (bodyShown);
    EXPECT_TRUE (same) << different << " of " << around << " pixels around the tip's body differ";
}

TEST_F (UncoveredAreasDisplayTest, AClosedMenuAndAClosedDialogLeaveNothingBehind)
{
    ASSERT_TRUE (showsAFreshPaint ("start"));
    const auto windows = [] { return juce::Desktop::getInstance().getNumComponents(); };
    const int before = windows();

    ASSERT_TRUE (focusWindow (*editor));
    juce::PopupMenu menu;
    for (int i = 1; i <= 8; ++i)
        menu.addItem (i, "Item " + juce::String (i));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
        editor->localAreaToGlobal (juce::Rectangle<int> (200, 60, 1, 1))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return windows() > before; }));
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            auto* menuWindow = juce::Desktop::getInstance().getComponent (before);
            return menuWindow != nullptr && menuWindow->isShowing();
        }));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return windows() == before; }));
    EXPECT_TRUE (showsAFreshPaint ("menu"));

    click (editor->settingsButton);
    ASSERT_NE (editor->dialogWindow, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->dialogWindow->isShowing(); }));
    editor->dialogClosed (editor->dialogWindow.get());
    ASSERT_EQ (editor->dialogWindow, nullptr);
    EXPECT_TRUE (showsAFreshPaint ("dialog"));
}

TEST_F (UncoveredAreasDisplayTest, AfterAScaleChangeTheWholeLargerWindowIsPainted)
{
    ASSERT_TRUE (showsAFreshPaint ("start"));

    for (const float scale : { 1.25f, 1.5f, 1.0f })
    {
        editor->setUIScale (scale);
        EXPECT_TRUE (showsAFreshPaint (juce::String (scale).toRawUTF8()));
    }
}
} // namespace kestrune::test
