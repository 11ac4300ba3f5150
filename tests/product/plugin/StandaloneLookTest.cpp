#include "FifoReader.h"
#include "StandaloneProcess.h"
#include "support/ColourContrast.h"
#include "support/RealPointer.h"
#include "support/TempHome.h"

#include <algorithm>
#include <map>

namespace kestrune
{
namespace
{
// JUCE's Standalone window, as test::StandaloneLayout has it.
using test::StandaloneLayout::border;
using test::StandaloneLayout::noticeHeight;
using test::StandaloneLayout::noticeSettingsButton;
using test::StandaloneLayout::titleBarHeight;
const juce::Rectangle<int> optionsButton{ 8, 6, 60, titleBarHeight - 8 };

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

/** ALSA's default device in `home`, opening and playing as a user's does (into a FIFO the test
    reads): with no device that opens, the title bar says so over the window's title. Null when
    it could not be made. */
std::unique_ptr<test::FifoReader> playingDevice (const juce::File& home)
{
    const auto fifo = home.getChildFile ("device");

    if (!test::routeDefaultToFifo (home, fifo))
        return nullptr;

    auto reader = std::make_unique<test::FifoReader> (fifo);
    return reader->isOpen() ? std::move (reader) : nullptr;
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
        device = playingDevice (tempHome.home());
        ASSERT_NE (device, nullptr);
    }

    juce::String scaleName() const { return juce::String (GetParam().percent); }

    test::OwnXConnection x;
    std::unique_ptr<test::FifoReader> device;
};

TEST_P (StandaloneLookTest, TheTitleAndButtonTextsShowWholeAndNoLabelIsFramedInBlack)
{
    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();

    // The editor's width plus the border: JUCE sizes the window after it maps it.
    const int wanted = GetParam().editorWidth + 2 * border;
    const auto pixels =
        app.settledPixels (x.display, window,
                           [&] (const juce::Image& image)
                           {
                               // Past the audio device's notice, shown a moment on a loaded
                               // machine by a device that answers late.
                               return image.getWidth() == wanted && !test::showsDeviceNotice (image);
                           });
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
    const auto settingsButton = noticeSettingsButton (pixels.getWidth());
    const auto noticeBackground = juce::Colours::lightgoldenrodyellow;
    for (const auto& beside : { settingsButton.withX (settingsButton.getX() - 4).withWidth (3),
                                settingsButton.withX (settingsButton.getRight() + 1).withWidth (3) })
        EXPECT_TRUE (inkedColumns (pixels, beside, noticeBackground).isEmpty())
            << "\"Settings...\" runs out of its button at " << beside.toString();

    // Its Audio/MIDI settings window: no label in a black frame.
    const auto dialog = test::openAudioSettings (app, x.display, window);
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

/** How well the text in area reads: the contrast of its most distinct pixel against the area's
    most frequent colour, its background. */
double textContrast (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    if (counts.empty())
        return 0.0;

    const auto background = juce::Colour (
        std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
    double best = 1.0;
    for (const auto& [colour, count] : counts)
        best = juce::jmax (best, test::contrastRatio (juce::Colour (colour), background));
    return best;
}

/** Picks an item of the popup menu that a press of `button` at `at` in the window opens: with
    `presses` of the arrow key `key` while the button is held (a release soon after the press can
    close the menu again; an arrow key keeps the pointer from moving the highlight). As a user
    would, it tries again when no menu came. */
::testing::AssertionResult pickFromMenu (test::StandaloneProcess& app, ::Display* display, ::Window window,
                                         juce::Point<int> at, int button, const char* key, int presses)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // From outside the window, so that the press comes after the pointer entered it: a pointer
        // a test before left on that very spot gives the window no entry.
        test::runXdotool ({ "mousemove", "--sync", "0", "0" });
        test::runXdotool ({ "mousemove", "--sync", "--window", juce::String ((juce::int64) window), juce::String (at.x),
                            juce::String (at.y) });
        std::this_thread::sleep_for (std::chrono::milliseconds (100 + 200 * attempt));
        if (!test::runXdotool ({ "mousedown", juce::String (button) }))
            return ::testing::AssertionFailure() << "xdotool could not press in the window";

        ::Window menu = 0;
        for (int i = 0; i < 150 && menu == 0 && !app.hasEnded(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            menu = app.findWindow (display, "menu");
        }

        bool keysArrived = menu != 0;
        for (int i = 0; keysArrived && i < presses; ++i)
            keysArrived = test::runXdotool ({ "key", "--window", juce::String ((juce::int64) menu), key });
        // The menu closes on it, often before xdotool is done with it: what opens tells.
        if (keysArrived)
            test::runXdotool ({ "key", "--window", juce::String ((juce::int64) menu), "Return" });
        test::runXdotool ({ "mouseup", juce::String (button) });

        if (keysArrived)
            return ::testing::AssertionSuccess();
    }

    return ::testing::AssertionFailure() << "no menu after five tries; " << app.howItEnded();
}

/** The real Standalone's other windows and its window's own parts as the user changes things. */
class StandaloneWindowsTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!test::hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh";

        ASSERT_NE (x.display, nullptr);
        ASSERT_TRUE (tempHome.configFolder().getChildFile ("Kestrune").createDirectory());
        device = playingDevice (tempHome.home());
        ASSERT_NE (device, nullptr);
    }

    test::OwnXConnection x;
    std::unique_ptr<test::FifoReader> device;
};

/** One of the Options menu's choosers: its title, and its item's rows up from the menu's end
    (the first press of the up key highlights the last item, wherever the pointer is). */
struct Chooser
{
    const char* title;
    int ups;
};

void PrintTo (const Chooser& chooser, std::ostream* out)
{
    *out << chooser.title;
}

class StandaloneChooserTest : public StandaloneWindowsTest, public ::testing::WithParamInterface<Chooser>
{
};

/** What the user reads in JUCE's chooser (600 x 500 inside a 1 px border; its file browser
    between a title and a row of buttons 46 px high, 20 px in from each side, 5 px down from its
    top and up from its bottom: the folder's path at the top, the file-name field with its label
    at the bottom, the list between them 10 px from each), as contrasts against the backgrounds. */
struct ChooserReading
{
    double path = 0, selectedRow = 0, fileName = 0, label = 0;
    int labelBlackRun = 0;

    bool readable() const
    {
        constexpr double wanted = 4.5; // WCAG's least for body text
        return path >= wanted && selectedRow >= wanted && fileName >= wanted && label >= wanted && labelBlackRun < 12;
    }

    static ChooserReading of (const juce::Image& image)
    {
        ChooserReading reading;
        const int height = image.getHeight();
        const auto dialogBackground = [&] (int y) { return image.getPixelAt (10, y); };

        // The path's field: the first row where the browser's left column leaves the background.
        int pathTop = -1;
        for (int y = 1; y < height / 2 && pathTop < 0; ++y)
            if (differs (image.getPixelAt (23, y), dialogBackground (y), 24))
                pathTop = y;
        if (pathTop < 0)
            return reading;

        constexpr int field = 22;
        const int listTop = pathTop + field + 10;
        const int fileNameTop = height - 1 - 46 - 5 - field;
        reading.path = textContrast (image, { 23, pathTop + 2, 400, field - 4 });
        reading.selectedRow = textContrast (image, { 24, listTop + 3, 400, field - 4 });
        reading.fileName = textContrast (image, { 70, fileNameTop + 2, 200, field - 4 });

        // "file:" left of the field, in no black frame.
        const juce::Rectangle<int> label{ 1, fileNameTop, 40, field };
        reading.label = textContrast (image, label);
        reading.labelBlackRun = longestBlackRun (image.getClippedImage (label));
        return reading;
    }
};

std::ostream& operator<< (std::ostream& out, const ChooserReading& r)
{
    return out << "contrasts: path " << r.path << ", selected row " << r.selectedRow << ", file name " << r.fileName
               << ", label " << r.label << "; the label's black run " << r.labelBlackRun << " px";
}

TEST_P (StandaloneChooserTest, ItsPathFileNameAndSelectedRowReadWell)
{
    // A state saved before: the chooser opens in its folder with the file selected and named.
    const auto state = tempHome.home().getChildFile ("states").getChildFile ("Warm.state");
    ASSERT_TRUE (state.getParentDirectory().createDirectory());
    ASSERT_TRUE (state.replaceWithText ("state"));
    ASSERT_TRUE (tempHome.configFolder()
                     .getChildFile ("KSN PLX Brellix.settings")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"lastStateFile\" val=\"" +
                                       state.getFullPathName() + "\"/>\n</PROPERTIES>\n"));

    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();
    ASSERT_TRUE (app.settledPixels (x.display, window).isValid()) << app.printed();

    // A menu that closed before its keys came opens nothing: picked again.
    ::Window chooser = 0;
    for (int attempt = 0; attempt < 3 && chooser == 0; ++attempt)
    {
        ASSERT_TRUE (pickFromMenu (app, x.display, window,
                                   optionsButton.getCentre() + juce::Point<int> (border, border), 1, "Up",
                                   GetParam().ups));
        for (int i = 0; i < 250 && chooser == 0 && !app.hasEnded(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            chooser = app.findWindow (x.display, GetParam().title);
        }
    }
    ASSERT_NE (chooser, 0u) << app.howItEnded() << "\n" << app.printed();

    ChooserReading reading;
    auto pixels = app.settledPixels (x.display, chooser,
                                     [&] (const juce::Image& image)
                                     {
                                         reading = ChooserReading::of (image);
                                         return reading.readable();
                                     });
    const bool readable = pixels.isValid();
    if (!readable)
        pixels = app.settledPixels (x.display, chooser);
    if (pixels.isValid())
        test::saveStandaloneSnapshot (pixels, "chooser-" + juce::String (GetParam().ups));
    EXPECT_TRUE (readable) << ChooserReading::of (pixels);

    app.quit();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().containsIgnoreCase ("assert")) << app.printed();
}

INSTANTIATE_TEST_SUITE_P (OptionsMenu, StandaloneChooserTest,
                          ::testing::Values (Chooser{ "Save current state", 3 }, Chooser{ "Load a saved state", 2 }),
                          [] (const auto& info) { return info.param.ups == 3 ? "Save" : "Load"; });

TEST_F (StandaloneWindowsTest, TheTitleAndNoticeBarsArePaintedAcrossTheWidthEachLargerScaleGives)
{
    ASSERT_TRUE (tempHome.configFolder()
                     .getChildFile ("Kestrune/KSN PLX Brellix.conf")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kestrune><ui_scale "
                                       "scale=\"1.0\"/></Kestrune>\n"));
    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();
    auto pixels = app.settledPixels (x.display, window,
                                     [] (const juce::Image& image) {
                                         return image.getWidth() == 715 + 2 * border && test::isPastTheCurtain (image);
                                     });
    ASSERT_TRUE (pixels.isValid()) << app.printed();
    const auto titleBackground = pixels.getPixelAt (optionsButton.getRight() + 2, border + 1);

    // The editor's context menu: 100 %, 125 % and 150 % one, two and three rows down. Six larger
    // scales in all.
    struct Step
    {
        int downs, editorWidth;
        float scale;
    };
    const Step steps[] = { { 2, 894, 1.25f }, { 3, 1073, 1.5f }, { 1, 715, 1.0f }, { 3, 1073, 1.5f }, { 1, 715, 1.0f },
                           { 2, 894, 1.25f }, { 3, 1073, 1.5f }, { 1, 715, 1.0f }, { 2, 894, 1.25f } };
    float scale = 1.0f;
    int width = pixels.getWidth(), stepNumber = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.scale * 100.0f) + " %");
        // On the editor's background, left of its controls, below the title and the notice.
        const auto at = juce::Point<int> (border + juce::roundToInt (40 * scale),
                                          border + titleBarHeight + noticeHeight + juce::roundToInt (70 * scale));
        ASSERT_TRUE (pickFromMenu (app, x.display, window, at, 3, "Down", step.downs));

        const int wanted = step.editorWidth + 2 * border;
        // What the window gained: the title bar left of its buttons, the notice left of its button.
        const juce::Rectangle<int> title{ width, border + 3, wanted - 3 * titleBarHeight - width, titleBarHeight - 6 };
        const juce::Rectangle<int> notice{ width, border + titleBarHeight + 2, wanted - border - 5 - 70 - 4 - width,
                                           noticeHeight - 4 };
        const auto unpainted = [&] (const juce::Image& image)
        {
            int count = 0;
            for (const auto& [area, colour] :
                 { std::pair (title, titleBackground), std::pair (notice, juce::Colours::lightgoldenrodyellow) })
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x0 = area.getX(); x0 < area.getRight(); ++x0)
                        count += differs (image.getPixelAt (x0, y), colour, 24) ? 1 : 0;
            return count;
        };

        pixels = app.settledPixels (x.display, window,
                                    [&] (const juce::Image& image) {
                                        return image.getWidth() == wanted && (wanted < width || unpainted (image) == 0);
                                    });
        const bool painted = pixels.isValid();
        if (!painted)
            pixels = app.settledPixels (x.display, window);
        ASSERT_TRUE (pixels.isValid()) << app.howItEnded() << "\n" << app.printed();
        test::saveStandaloneSnapshot (pixels, "scale-step-" + juce::String (++stepNumber));
        if (wanted > width)
        {
            EXPECT_TRUE (painted) << unpainted (pixels) << " pixels of what the window gained are not painted";
        }
        width = pixels.getWidth();
        scale = step.scale;
    }

    app.quit();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().containsIgnoreCase ("assert")) << app.printed();
}

TEST_F (StandaloneWindowsTest, ClosedWhileItsAudioSettingsAreOpenItEndsAsAlwaysWithoutAnAssertion)
{
    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();
    const auto pixels =
        app.settledPixels (x.display, window, [] (const juce::Image& image) { return test::isPastTheCurtain (image); });
    ASSERT_TRUE (pixels.isValid()) << app.printed();

    const auto dialog = test::openAudioSettings (app, x.display, window);
    ASSERT_NE (dialog, 0u) << app.howItEnded() << "\n" << app.printed();

    // The main window's close button, as the window manager's frame sends it.
    test::askToClose (x.display, window);
    ASSERT_TRUE (app.awaitEnd (std::chrono::seconds (30))) << "still running 30 s after the close\n"
                                                           << app.threadStacks();

    // Before: JUCE's assertions at DeletedAtShutdown and Singleton, the settings window deleted
    // after the device manager it shows.
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().containsIgnoreCase ("assert")) << app.printed();
    const auto settings = tempHome.configFolder().getChildFile ("KSN PLX Brellix.settings").loadFileAsString();
    EXPECT_TRUE (settings.contains ("audioSetup") && settings.contains ("windowX")) << settings;
}
} // namespace
} // namespace kestrune
