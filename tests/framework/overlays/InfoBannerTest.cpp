/*
 * Checks a notification bar's colours, text layout, close button, click handling and self-closing
 * timer. Some banners paint into a recording context whose draw operations are then examined;
 * others sit in ShownBanner, whose owner logs the messages they send. A click on the bar asks for
 * the banner's action or, if it has none, for closing, while the close button and the timer ask
 * for closing. These messages are queued, so the tests deliver pending ones before comparing
 * owner.events. Text height depends on the scale, so setScale() comes before getHeightFor().
 */
#include "framework/overlays/InfoBanner.h"
#include "OwnerLog.h"
#include "framework/overlays/NameRules.h"
#include "framework/params/ParamManager.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// The banners the editor shows: the latency notice, the update notice, an expression error.
const juce::Colour latencyGreen = juce::Colours::greenyellow.withSaturation (0.5f);
const juce::Colour updateGreen = juce::Colours::yellowgreen;
const juce::Colour errorRed = juce::Colours::red;

struct ToolbarSize
{
    float scale;
    int toolbarHeight;
};
// Each height is 28 times its scale.
constexpr ToolbarSize toolbarSizes[] = { { 1.0f, 28 }, { 1.25f, 35 }, { 1.5f, 42 } };

/** A banner as the editor installs it: toolbar strip, scale, layout, its owner listening. */
struct ShownBanner
{
    ShownBanner (const juce::String& action, int autoCloseMs, float scale = 1.0f, int height = 28, int width = 400)
        : banner (errorRed, "Something went wrong", action, autoCloseMs)
    {
        banner.setBounds (0, 0, width, height);
        banner.setScale (scale);
        // Called by hand because setBounds() ran before the scale was set and the bounds do not
        // change again, so JUCE itself has no reason to repeat the layout.
        banner.resized();
        banner.addActionListener (&owner);
        banner.addChangeListener (&owner);
    }

    /** A press at downX and a release at upX, as JUCE hands them to the banner. */
    void click (float downX, float upX)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        // One event serves as both press and release: its position is upX, its mouse-down position
        // is downX, and the last argument marks it as dragged when the two differ.
        const juce::MouseEvent up (source, { upX, 10.0f }, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &banner,
                                   &banner, now, { downX, 10.0f }, now, 1, upX != downX);
        banner.mouseDown (up);
        banner.mouseUp (up);
    }

    InfoBanner banner;
    OwnerLog owner;
};

const std::vector<std::string> none;
const std::vector<std::string> closed{ "change" };
} // namespace

TEST (InfoBannerTest, EachColourComponentMovesTwoThirdsOfTheWayToWhiteTruncated)
{
    // For each component c the result is c + (255 - c) * 2 / 3 with the fraction dropped. In
    // 0x80102030 the green 0x20 is 32, which gives 32 + 148.67 = 180.67 and so 180, or 0xb4;
    // rounding would give 0xb5.
    const struct
    {
        juce::uint32 in, out;
    } cases[] = {
        { 0xffff0000, 0xffffaaaa },                             // pure red becomes (255, 170, 170)
        { 0xff000000, 0xffaaaaaa }, { 0xff808080, 0xffd4d4d4 }, // 128 becomes 212
        { 0xfffefefe, 0xfffefefe },                             // 254 stays 254
        { 0xffffffff, 0xffffffff }, { 0x80102030, 0x80afb4ba }, // alpha kept
        { 0xff9acd32, 0xffddeeba },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InfoBanner::lightened (juce::Colour (c.in)).getARGB(), c.out) << std::hex << c.in;
}

TEST (InfoBannerTest, PaintsTheLightenedBarAndItsTextShadowedInBlack)
{
    for (const auto size : toolbarSizes)
    {
        InfoBanner banner (errorRed, "The plugin latency has changed.", {}, 0);
        banner.setBounds (0, 0, 500, size.toolbarHeight);
        banner.setScale (size.scale);

        RecordingGraphicsContext context (banner.getLocalBounds());
        juce::Graphics g (context);
        banner.paint (g);
        const auto& ops = context.ops;
        const auto fills = fillsOf (ops);
        ASSERT_FALSE (fills.empty());
        EXPECT_EQ (fills[0].rect, juce::Rectangle<float> (0.0f, 0.0f, 500.0f, (float) size.toolbarHeight));
        EXPECT_EQ (fills[0].colour().getARGB(), 0xffffaaaau);

        // The text is drawn twice, first as a half-transparent white shadow and then in black, so
        // n splits the glyphs into two equal passes.
        const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
        const auto n = glyphs.size() / 2;
        ASSERT_GT (n, 0u);
        // The left and top offsets stay at 6 and 3 at each scale, while the space taken off width
        // and height grows and is truncated. At scale 1.25 that is 50 (from 50.625) and 8 (from
        // 8.125), so the box measures 450 by 27 in a 500 by 35 banner.
        const juce::Rectangle<float> box (6.0f, 3.0f, (float) (500 - (int) (40.5f * size.scale)),
                                          (float) (size.toolbarHeight - (int) (6.5f * size.scale)));
        const auto font = getRegularFont (15.5f * size.scale);
        const std::vector<DrawOp> main (glyphs.begin() + (std::ptrdiff_t) n, glyphs.end());
        EXPECT_EQ (glyphs[0].colour().getARGB(), 0x7fffffffu);
        EXPECT_EQ (main[0].colour().getARGB(), 0xff000000u);
        EXPECT_TRUE (
            sameGlyphPlaces (main, textGlyphs (font, banner.getText(), box, juce::Justification::centredLeft, true)))
            << "scale " << size.scale;
    }
}

TEST (InfoBannerTest, TheCloseButtonSitsAtTheRightEndAndScales)
{
    // For a banner 400 wide. The gap to the right edge equals the top offset: 377 + 20 leaves 3,
    // 371 + 25 leaves 4 and 365 + 30 leaves 5.
    const juce::Rectangle<int> expected[] = { { 377, 3, 20, 22 }, { 371, 4, 25, 27 }, { 365, 5, 30, 33 } };

    for (size_t i = 0; i < std::size (toolbarSizes); ++i)
    {
        ShownBanner shown ({}, 0, toolbarSizes[i].scale, toolbarSizes[i].toolbarHeight);
        auto& button = shown.banner.getCloseButton();
        EXPECT_EQ (button.getBounds(), expected[i]) << "scale " << toolbarSizes[i].scale;
        EXPECT_TRUE (button.isVisible());
        EXPECT_EQ (button.getParentComponent(), &shown.banner);
        EXPECT_EQ (button.getButtonText(), juce::String::charToString (0xf00d));
        EXPECT_EQ (&button.getLookAndFeel(), &shown.banner.symbolLookAndFeel);
        EXPECT_EQ (shown.banner.symbolLookAndFeel.scale, toolbarSizes[i].scale);
    }

    InfoBanner banner (errorRed, "x", {}, 0);
    EXPECT_TRUE (banner.isOpaque());
}

TEST (InfoBannerTest, ASetScaleWithTheSameValueStillScalesTheCross)
{
    InfoBanner banner (errorRed, "x", {}, 0);
    // Puts the cross out of step with the banner, so a setScale() that returned early on an
    // unchanged value would leave 3 here.
    banner.symbolLookAndFeel.scale = 3.0f;
    banner.setScale (1.0f);
    EXPECT_EQ (banner.symbolLookAndFeel.scale, 1.0f);
}

TEST (InfoBannerTest, AClickActsOnlyOutsideTheRightmost34Pixels)
{
    // The dead zone keeps its 34 pixels at scale 1.5: it still starts at 400 - 34 = 366, whereas a
    // scaled zone of 51 would start at 349 and swallow the press at 364. Only the press position
    // decides, so a press at 100 released at 370 still acts. A banner with an action sends that
    // action and no change message, which means it stays open.
    const struct
    {
        const char* action;
        float scale;
        int height;
        float downX, upX;
        std::vector<std::string> expected;
    } cases[] = {
        { "", 1.0f, 28, 365.0f, 365.0f, closed },
        { "", 1.0f, 28, 366.0f, 366.0f, none }, // the zone starts at width - 34
        { "", 1.0f, 28, 399.0f, 399.0f, none },
        { "banner_go", 1.0f, 28, 100.0f, 100.0f, { "action banner_go" } },
        { "banner_go", 1.0f, 28, 366.0f, 366.0f, none },
        { "banner_go", 1.0f, 28, 370.0f, 100.0f, none }, // where the press was counts
        { "", 1.0f, 28, 100.0f, 370.0f, closed },
        { "", 1.5f, 42, 365.5f, 365.5f, none },                            // rounds to 366
        { "banner_go", 1.5f, 42, 364.0f, 364.0f, { "action banner_go" } }, // the wider cross starts at 365
    };

    for (const auto& c : cases)
    {
        ShownBanner shown (c.action, 0, c.scale, c.height);
        shown.click (c.downX, c.upX);
        ASSERT_TRUE (deliverPendingMessages());
        EXPECT_EQ (shown.owner.events, c.expected) << '"' << c.action << "\" down " << c.downX << " up " << c.upX;
    }
}

TEST (InfoBannerTest, OnlyTheCloseButtonClosesABannerWithAnAction)
{
    ShownBanner shown ("Data_GUI_ExpressionError", 0);
    shown.click (10.0f, 10.0f);
    shown.click (200.0f, 200.0f);
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (shown.owner.events,
               (std::vector<std::string>{ "action Data_GUI_ExpressionError", "action Data_GUI_ExpressionError" }));

    // Emptied so that the comparison below covers the close button alone. triggerClick() works
    // asynchronously, hence the pumping until something arrives; the second delivery then catches
    // any further event.
    shown.owner.events.clear();
    shown.banner.getCloseButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !shown.owner.events.empty(); }));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (shown.owner.events, closed);
}

TEST (InfoBannerTest, ACloseClickDuringAComponentAnimationIsIgnored)
{
    ShownBanner shown ({}, 0);
    juce::Component moving;
    moving.setBounds (0, 0, 10, 10);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The animated component has nothing to do with the banner; it only keeps the desktop's shared
    // animator busy. At 60000 ms the animation cannot end by itself before the click.
    animator.animateComponent (&moving, { 100, 100, 10, 10 }, 1.0f, 60000, false, 1.0, 1.0);
    ASSERT_TRUE (animator.isAnimating());

    // The handler is called directly because triggerClick() would act later, when the animation is
    // already cancelled.
    shown.banner.buttonClicked (&shown.banner.getCloseButton());
    // Cancelled before messages are delivered, so a click that was merely postponed until the
    // animation ended would have its chance to show up as an event.
    animator.cancelAllAnimations (false);
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (shown.owner.events, none);

    shown.banner.buttonClicked (&shown.banner.getCloseButton());
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (shown.owner.events, closed);
}

TEST (InfoBannerTest, TheTimerRunsOnlyForAPositiveCloseTime)
{
    // Zero and negative times both mean no timer, so such a banner does not close by itself.
    const struct
    {
        int ms;
        bool running;
    } cases[] = { { 6000, true }, { 2000, true }, { 0, false }, { -5, false } };

    for (const auto& c : cases)
    {
        InfoBanner banner (latencyGreen, "x", {}, c.ms);
        EXPECT_EQ (banner.isTimerRunning(), c.running) << c.ms;
        EXPECT_EQ (banner.getTimerInterval(), c.running ? c.ms : 0) << c.ms;
    }
}

TEST (InfoBannerTest, TheTimersFirstExpiryClosesTheBannerOnce)
{
    ShownBanner shown ({}, 5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !shown.owner.events.empty(); }));
    // A timer left running would ask for closing again every 5 ms, so it has to be stopped by the
    // time the first change is heard.
    EXPECT_FALSE (shown.banner.isTimerRunning());

    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (shown.owner.events, closed);
}

TEST (InfoBannerTest, ANoticeTooLongForOneLineWrapsAndShowsEveryWordAtEveryScale)
{
    // The longest name of the widest character a preset may have, in the notice that names it.
    const auto name = juce::String::repeatedString ("W", NameRules::maxLength);
    const auto text = ParamManager::FileResult::changedElsewhere().describe ("KSN PLX Brellix.conf", name, "deleted");

    for (const auto size : toolbarSizes)
    {
        SCOPED_TRACE (size.scale);
        const int width = (int) (715 * size.scale);
        InfoBanner banner (juce::Colours::orange, text, {}, 0);
        banner.setScale (size.scale);
        // The height comes from the wrapped text, so the scale has to be set before this call;
        // setting the bounds then lays out the close button that is measured below.
        banner.setBounds (0, 0, width, banner.getHeightFor (width, size.toolbarHeight));
        EXPECT_GT (banner.getHeight(), size.toolbarHeight) << "it takes more than one line";

        // The black pass follows the white shadow: every character but the blanks, in order.
        const auto glyphs = glyphsOf ([&] (juce::Graphics& g) { banner.paint (g); });
        const std::vector<DrawOp> main (glyphs.begin() + (std::ptrdiff_t) (glyphs.size() / 2), glyphs.end());
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        getRegularFont (15.5f * size.scale).getGlyphPositions (text, numbers, offsets);
        std::vector<int> expected, drawn;

        // Blanks leave no glyph in the recorded drawing, so they are skipped here as well.
        // Indexing numbers by character relies on the font giving one glyph per character of this
        // text.
        for (int i = 0; i < text.length(); ++i)
            if (!juce::CharacterFunctions::isWhitespace (text[i]))
                expected.push_back (numbers[i]);

        for (const auto& glyph : main)
            drawn.push_back (glyph.glyph);

        // Only the glyph numbers and their order are compared, because wrapping moves words away
        // from their single-line offsets. A dropped, shortened or reordered word would still show.
        EXPECT_EQ (drawn, expected);
        const auto bounds = glyphBounds (main);
        EXPECT_GE (bounds.getX(), 6.0f);
        EXPECT_GE (bounds.getY(), 0.0f);
        EXPECT_LE (bounds.getBottom(), (float) banner.getHeight());
        EXPECT_LE (bounds.getRight(), (float) banner.getCloseButton().getX()) << "clear of the cross";

        const auto image = PaintBench::snapshot (banner);
        EXPECT_TRUE (PaintBench::saveSnapshot (image, "InfoBanner", "changedElsewhere", size.scale).existsAsFile());
    }
}

TEST (InfoBannerTest, SnapshotsOfEachColourAtTheThreeScales)
{
    const struct
    {
        const char* name;
        juce::Colour colour;
        const char* text;
    } banners[] = {
        { "latency", latencyGreen,
          "The plugin latency has been changed to 4096 samples. Please restart playback to refresh DAW latency "
          "compensation." },
        { "update", updateGreen, "Version 1.3.9 now available! Click here to open the product page." },
        { "error", errorRed, "Expression error: unknown symbol 'q' at 12" },
    };

    for (const auto& b : banners)
        for (const auto size : toolbarSizes)
        {
            InfoBanner banner (b.colour, b.text, {}, 0);
            const int width = (int) (715 * size.scale);
            banner.setScale (size.scale);
            banner.setBounds (0, 0, width, banner.getHeightFor (width, size.toolbarHeight));
            banner.resized();

            const auto image = PaintBench::snapshot (banner);
            // The text box begins at x = 6, so this pixel lies left of it and shows the bare bar
            // colour.
            EXPECT_EQ (image.getPixelAt (2, 2), InfoBanner::lightened (b.colour));
            EXPECT_TRUE (PaintBench::saveSnapshot (image, "InfoBanner", b.name, size.scale).existsAsFile());
        }
}
} // namespace kestrune
