#include "StandaloneProcess.h"
#include "support/RealPointer.h"
#include "support/TempHome.h"

namespace kestrune
{
namespace
{
// Where a user clicks at 100 %: the editor's settings button in the Standalone's window (below
// its border, title bar and the notice that the input is muted), then the settings page's
// "Local Data" entry and its bin button in the settings window.
const juce::Point<int> settingsButton{ 673, 71 }, localDataEntry{ 44, 126 }, binButton{ 402, 56 };

/** A window's outermost ring of pixels, in its own coordinates: a box cut to its rounded rim
    never keeps them. */
juce::Array<juce::Point<int>> outermostRing (int width, int height)
{
    juce::Array<juce::Point<int>> ring;
    for (int x = 0; x < width; ++x)
        ring.addArray ({ juce::Point<int>{ x, 0 }, juce::Point<int>{ x, height - 1 } });
    for (int y = 1; y < height - 1; ++y)
        ring.addArray ({ juce::Point<int>{ 0, y }, juce::Point<int>{ width - 1, y } });
    return ring;
}

bool clickIn (::Display* display, ::Window window, juce::Point<int> at)
{
    const auto area = test::windowAreaOnScreen (display, window);
    return !area.isEmpty() && test::clickRealPointerAt (area.getPosition() + at);
}

/** The real Standalone under a window manager that keeps the desktop's conventions. */
class StandaloneMessageBoxTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!test::hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh --window-manager openbox";
        ASSERT_NE (x.display, nullptr);
    }

    test::OwnXConnection x;
};

TEST_F (StandaloneMessageBoxTest, TheDeletionQuestionShowsTheWindowsBeneathAroundItsRim)
{
    // The virtual display runs no compositing manager: a see-through pixel would show black.
    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();
    ASSERT_TRUE (app.settledPixels (x.display, window, test::isPastTheCurtain).isValid()) << app.printed();

    ASSERT_TRUE (clickIn (x.display, window, settingsButton));
    const auto settings = app.awaitWindow (x.display, "SETTINGS");
    ASSERT_NE (settings, 0u) << app.howItEnded() << "\n" << app.printed();
    const auto firstPage = app.settledPixels (x.display, settings);
    ASSERT_TRUE (clickIn (x.display, settings, localDataEntry));
    ASSERT_TRUE (app.settledPixels (x.display, settings,
                                    [&] (const juce::Image& image)
                                    { return test::countDifferentPixels (image, firstPage) > 0; })
                     .isValid());

    // What the user sees before the question opens; around the box's rim it must stay so. Read
    // as the X server shows it, in one read of the root window: xwd's pictures (measured under
    // openbox) show the edge a shaped window cuts away black where the screen shows the windows
    // beneath.
    const auto before = test::grabScreenPixels ({ 0, 0, 1 << 14, 1 << 14 });
    ASSERT_TRUE (before.isValid());
    ASSERT_TRUE (clickIn (x.display, settings, binButton));
    const auto box = app.awaitWindow (x.display, "Deletion of local data");
    ASSERT_NE (box, 0u) << app.howItEnded() << "\n" << app.printed();
    ASSERT_TRUE (app.settledPixels (x.display, box).isValid());

    juce::Image shown;
    int different = 0, black = 0;
    const bool asBefore = app.awaitWhileRunning (
        [&]
        {
            const auto area = test::windowAreaOnScreen (x.display, box);
            shown = test::grabScreenPixels (area);
            if (!shown.isValid() || shown.getBounds() != area.withZeroOrigin())
                return false;

            different = black = 0;
            for (const auto at : outermostRing (area.getWidth(), area.getHeight()))
            {
                const auto now = shown.getPixelAt (at.x, at.y).getARGB() & 0xffffffu;
                const auto then = before.getPixelAt (area.getX() + at.x, area.getY() + at.y).getARGB() & 0xffffffu;
                different += now != then ? 1 : 0;
                black += now == 0 && then != 0 ? 1 : 0;
            }
            return different == 0;
        });
    if (shown.isValid())
        test::saveStandaloneSnapshot (shown, "deletion-question-on-screen");
    EXPECT_TRUE (asBefore) << different << " pixels of the box's outermost ring differ from what lay there, " << black
                           << " of them black";

    app.quit();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().containsIgnoreCase ("assert")) << app.printed();
}
} // namespace
} // namespace kestrune
