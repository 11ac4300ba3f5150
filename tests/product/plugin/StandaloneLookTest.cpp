#include "StandaloneProcess.h"
#include "support/RealPointer.h"
#include "support/TempHome.h"

namespace kestrune
{
namespace
{
// JUCE's Standalone window: a 1 px border, a 26 px title bar with the "Options" button at
// (8, 6) 60 px wide, then its notice that the input is muted (30 px, a "Settings..." button
// 70 px wide, 5 px inside its right end) above the editor.
constexpr int border = 1, titleBarHeight = 26;
const juce::Rectangle<int> optionsButton{ 8, 6, 60, titleBarHeight - 8 };
constexpr int noticeHeight = 30;

bool differs (juce::Colour a, juce::Colour b, int tolerance = 48)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
               std::abs (a.getBlue() - b.getBlue()) >
           tolerance;
}

/** The columns of area that hold a pixel unlike background. */
juce::Array<int> inkedColumns (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    juce::Array<int> columns;

    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (differs (image.getPixelAt (x, y), background))
            {
                columns.add (x);
                break;
            }

    return columns;
}

/** The longest run of black pixels in a row of the image: a frame drawn around something. */
int longestBlackRun (const juce::Image& image)
{
    int longest = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0, run = 0; x < image.getWidth(); ++x)
        {
            run = (image.getPixelAt (x, y).getARGB() & 0xffffff) == 0 ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }

    return longest;
}

/** A UI scale as the settings file holds it, and the editor's width there. */
struct Scale
{
    const char* text;
    int percent, editorWidth;
};

void PrintTo (const Scale& scale, std::ostream* out)
{
    *out << scale.percent << " %";
}

/** The real Standalone's windows at the editor's UI scales. */
class StandaloneLookTest : public test::TempHomeTest, public ::testing::WithParamInterface<Scale>
{
protected:
    void SetUp() override
    {
        if (!test::hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh";

        ASSERT_NE (x.display, nullptr);
        const auto conf = tempHome.configFolder().getChildFile ("Kestrune/KSN PLX Brellix.conf");
        ASSERT_TRUE (conf.getParentDirectory().createDirectory());
        ASSERT_TRUE (conf.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kestrune><ui_scale scale=\"" +
                                           juce::String (GetParam().text) + "\"/></Kestrune>\n"));
    }

    juce::String scaleName() const { return juce::String (GetParam().percent); }

    test::OwnXConnection x;
};

TEST_P (StandaloneLookTest, TheTitleAndButtonTextsShowWholeAndNoLabelIsFramedInBlack)
{
    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();

    // The editor's width plus the border: JUCE sizes the window after it maps it.
    const int wanted = GetParam().editorWidth + 2 * border;
    const auto pixels =
        app.settledPixels (x.display, window, [&] (const juce::Image& image) { return image.getWidth() == wanted; });
    ASSERT_TRUE (pixels.isValid()) << app.howItEnded() << "\n" << app.printed();
    test::saveStandaloneSnapshot (pixels, "standalone-" + scaleName());

    // The title: whole, away from the "Options" button (and from the window's own buttons at
    // the right end).
    const juce::Rectangle<int> titleBar{ border, border, pixels.getWidth() - 2 * border, titleBarHeight };
    const auto titleBackground = pixels.getPixelAt (optionsButton.getRight() + 2, border + 1);
    const auto titleArea = titleBar.withLeft (optionsButton.getRight()).withRight (pixels.getWidth() / 2 + 100);
    const auto title = inkedColumns (pixels, titleArea, titleBackground);
    ASSERT_FALSE (title.isEmpty()) << "no title";
    EXPECT_GE (title.getFirst(), optionsButton.getRight() + 8) << "the title runs under the Options button";

    // "Settings..." in the notice: nothing of its text outside its button.
    const int contentWidth = pixels.getWidth() - 2 * border;
    const juce::Rectangle<int> notice{ border, border + titleBarHeight, contentWidth, noticeHeight };
    const auto settingsButton = notice.reduced (5).removeFromRight (70);
    const auto noticeBackground = juce::Colours::lightgoldenrodyellow;
    for (const auto& beside : { settingsButton.withX (settingsButton.getX() - 4).withWidth (3),
                                settingsButton.withX (settingsButton.getRight() + 1).withWidth (3) })
        EXPECT_TRUE (inkedColumns (pixels, beside, noticeBackground).isEmpty())
            << "\"Settings...\" runs out of its button at " << beside.toString();

    // Its Audio/MIDI settings window: no label in a black frame.
    ASSERT_TRUE (test::runXdotool ({ "mousemove", "--window", juce::String ((juce::int64) window),
                                     juce::String (settingsButton.getCentreX()),
                                     juce::String (settingsButton.getCentreY()), "click", "1" }));
    const auto dialog = app.awaitWindow (x.display, "Audio/MIDI Settings");
    ASSERT_NE (dialog, 0u) << app.howItEnded() << "\n" << app.printed();

    auto dialogPixels =
        app.settledPixels (x.display, dialog, [] (const juce::Image& image) { return longestBlackRun (image) < 12; });
    const bool framesGone = dialogPixels.isValid();
    if (!framesGone)
        dialogPixels = app.settledPixels (x.display, dialog);
    if (dialogPixels.isValid())
        test::saveStandaloneSnapshot (dialogPixels, "standalone-settings-" + scaleName());
    EXPECT_TRUE (framesGone) << "black frames, the longest " << longestBlackRun (dialogPixels) << " px";

    app.quit();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().containsIgnoreCase ("assert")) << app.printed();
}

INSTANTIATE_TEST_SUITE_P (Scales, StandaloneLookTest,
                          ::testing::Values (Scale{ "1.0", 100, 715 }, Scale{ "1.5", 150, 1073 }),
                          [] (const auto& info) { return "at" + std::to_string (info.param.percent); });
} // namespace
} // namespace kestrune
