/*
 * Opens the product editor with help switched on and compares the overlay's regions with a table
 * of expected ids, tip sides, areas and titles. The product's regions follow those of the toolbar,
 * so table row i belongs to region toolbarRegions + i. Where areas overlap, the region added first
 * takes the hit, which makes the order of the regions part of the behaviour. Tests that hover
 * therefore look for a point that really belongs to a region before moving the mouse there.
 */
#include "ProductEditorFixture.h"
#include "framework/overlays/HoverTick.h"
#include "support/FakePlatform.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kestrune::test
{
namespace
{
using Editor = KestruneTemplateAudioProcessorEditor;

// What one help region should look like. The controls are found through a function because each
// test opens its own editor, long after this table is built.
struct Row
{
    const char* helpId;
    int side;
    const char* title;
    /** The controls whose bounds make the area; the margins apply to the first. */
    std::vector<const juce::Component*> (*controls) (const Editor&);
    // Added to the first control's x, y, width and height in pixels, and not multiplied by the UI
    // scale. With -3, -3, 4, 4 a 20 x 20 control at (50, 50) gets a 24 x 24 area at (47, 47).
    int dx, dy, dw, dh;
};

// The lambda captures nothing, so it converts to the plain function pointer in Row. The variadic
// parameter lets a list with commas through as one entry.
#define CONTROLS(...) [] (const Editor& e) { return std::vector<const juce::Component*>{ __VA_ARGS__ }; }

// Rows stand in the order in which the overlay must hold the regions. Moving one here without
// moving it in the editor fails the tests, and moving it in both can change which tip an overlap
// shows.
const Row rows[] = {
    { "eqModel", 2, "EQ Model", CONTROLS (&e.eqModelCombo, &e.modelPrevButton, &e.modelNextButton), 0, 0, 0, 0 },
    { "eqSat", 2, "EQ Saturation", CONTROLS (&e.eqSatButton), -2, -2, 4, 4 },
    { "hpFreq", -1, "Highpass Frequency", CONTROLS (&e.hpFreqKnob), 0, -21, 0, 28 },
    { "highBandOnOff", 3, "High Band On/Off", CONTROLS (&e.highOnButton), -3, -3, 4, 4 },
    { "highBandFreq", 3, "High Band Frequency", CONTROLS (&e.highFreqKnob), -4, -27, 4, 36 },
    { "highBandGain", 3, "High Band Gain", CONTROLS (&e.highGainKnob), -2, -27, 4, 36 },
    { "highBandShape", 0, "High Band Shape",
      CONTROLS (&e.highShelfLed, &e.highBellButton, &e.highShelfButton, &e.highBellLed), 0, 0, 0, 0 },
    { "midBandOnOff", 0, "Mid Band On/Off", CONTROLS (&e.midOnButton), -3, -3, 4, 4 },
    { "midBandFreq", 0, "Mid Band Frequency", CONTROLS (&e.midFreqKnob), -4, -27, 4, 36 },
    { "midBandGain", 0, "Mid Band Gain", CONTROLS (&e.midGainKnob), -4, -27, 4, 36 },
    { "lowBandOnOff", 1, "Low Band On/Off", CONTROLS (&e.lowOnButton), -3, -3, 4, 4 },
    { "lowBandFreq", 1, "Low Band Frequency", CONTROLS (&e.lowFreqKnob), -4, -27, 4, 36 },
    { "lowBandGain", 1, "Low Band Gain", CONTROLS (&e.lowGainKnob), -2, -27, 4, 36 },
    { "lowBandShape", 0, "Low Band Shape",
      CONTROLS (&e.lowBellLed, &e.lowShelfLed, &e.lowBellButton, &e.lowShelfButton), 0, 0, 0, 0 },
    { "outSat", 3, "Output Stage", CONTROLS (&e.outStageCombo, &e.outStagePrevButton, &e.outStageNextButton), 0, -21, 0,
      28 },
    { "autoGain", 3, "Auto Gain", CONTROLS (&e.autoGainButton), 0, 0, 0, 0 },
    { "outGainTrim", 3, "Output Gain Trim", CONTROLS (&e.overloadLed), -3, -3, 4, 4 },
    { "outSatDrive", 3, "Output Stage Calibration", CONTROLS (&e.outDriveSlider), 0, -21, 0, 28 },
    { "outGain", 3, "Output Gain", CONTROLS (&e.outGainSlider), 0, -21, 0, 28 },
    { "bypass", 0, "Bypass", CONTROLS (&e.bypassButton), 0, 0, 0, 0 },
    { "processMode", 0, "Process Mode", CONTROLS (&e.modeCombo), 0, 0, 0, 0 },
    { "qualityMode", 0, "Quality Mode", CONTROLS (&e.qualityCombo), 0, 0, 0, 0 },
};

#undef CONTROLS

// The number of regions ahead of the first product region. A change in the toolbar's help regions
// has to be followed here, or every row is compared with the wrong region.
constexpr size_t toolbarRegions = 5;

class ProductHelpRegionsTest : public ProductEditorTest
{
protected:
    DynamicHelpOverlay& helpOn (Editor& e, float scale)
    {
        // The scale is set before help is switched on. The synchronous notification lets the
        // button's listeners run before the overlay is handed out.
        e.setUIScale (scale);
        e.helpButton.setToggleState (true, juce::sendNotificationSync);
        return *e.helpOverlay;
    }

    /** A point where the region at index is the one hit (an earlier one may cover part of it). */
    static std::optional<juce::Point<int>> pointOf (const DynamicHelpOverlay& overlay, size_t index)
    {
        const auto& regions = overlay.getHelpRegions();
        const auto area = regions[index].area;
        // The centre is the natural place to point at and usually settles it without a search.
        if (HelpHoverTracker::hitTest (regions, area.getCentre()) == (int) index)
            return area.getCentre();

        // Scans row by row for the first pixel that still hits this region. An empty result means
        // that earlier regions cover it completely and its tip can never be reached.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (HelpHoverTracker::hitTest (regions, { x, y }) == (int) index)
                    return juce::Point<int> (x, y);
        return std::nullopt;
    }

    FakePlatform platform;
};
} // namespace

TEST_F (ProductHelpRegionsTest, TwentyTwoRegionsAfterTheToolbarsWithFixedPixelMargins)
{
    // Each scale gets its own editor, closed again at the end of the round.
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        auto& e = openEditor();
        const auto& regions = helpOn (e, scale).getHelpRegions();
        // The loop below indexes the regions without further checks, so a wrong count has to end
        // the test here.
        ASSERT_EQ (regions.size(), toolbarRegions + 22) << scale;
        // Pins down where the toolbar's regions end, so a shifted list is reported as such.
        EXPECT_EQ (regions[toolbarRegions - 1].helpId, "help");

        for (size_t i = 0; i < 22; ++i)
        {
            const auto& row = rows[i];
            const auto& region = regions[toolbarRegions + i];
            const auto controls = row.controls (e);
            SCOPED_TRACE (juce::String (row.helpId) + " at " + juce::String (scale));

            EXPECT_EQ (region.helpId, row.helpId);
            EXPECT_EQ (region.tipSide, row.side);

            // Starts empty. A union with an empty rectangle gives the other one, so rows with a
            // single control end up with just the area with margins.
            juce::Rectangle<int> others;
            for (size_t c = 1; c < controls.size(); ++c)
                others = others.getUnion (controls[c]->getBounds());

            const auto b = controls[0]->getBounds();
            // A control without a size would leave an area made of margins only, and the
            // comparison could then pass without a layout.
            ASSERT_FALSE (b.isEmpty());
            const juce::Rectangle<int> withMargins (b.getX() + row.dx, b.getY() + row.dy, b.getWidth() + row.dw,
                                                    b.getHeight() + row.dh);
            EXPECT_EQ (region.area, withMargins.getUnion (others));
        }

        closeEditor();
    }
}

TEST_F (ProductHelpRegionsTest, EveryControlShowsItsOwnTipAtEachScale)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        auto& e = openEditor();
        auto& overlay = helpOn (e, scale);
        // Parks the mouse outside the overlay, so the first row's tip has to come from its own
        // hover.
        hoverAt (overlay, { -5, -5 });

        for (size_t i = 0; i < 22; ++i)
        {
            SCOPED_TRACE (juce::String (rows[i].helpId) + " at " + juce::String (scale));
            // The centre alone would not do for a region that an earlier one partly covers, as the
            // hover would then show the other tip.
            const auto at = pointOf (overlay, toolbarRegions + i);
            ASSERT_TRUE (at.has_value());

            hoverAt (overlay, *at);
            EXPECT_TRUE (overlay.tip.isVisible());
            EXPECT_EQ (overlay.tip.title, rows[i].title);
            EXPECT_TRUE (overlay.tip.textEditor.getText().isNotEmpty());
        }

        closeEditor();
    }
}

TEST_F (ProductHelpRegionsTest, OverlapsGoToTheRegionAddedFirst)
{
    auto& e = openEditor();
    auto& overlay = helpOn (e, 1.0f);
    const auto& regions = overlay.getHelpRegions();

    const auto indexOf = [&] (const char* id)
    {
        for (size_t i = 0; i < regions.size(); ++i)
            if (regions[i].helpId == id)
                return (int) i;
        return -1;
    };

    const int trim = indexOf ("outGainTrim"), gain = indexOf ("outGain");
    // The trim area has to come first in the list to win its overlap with the output gain, whose
    // margins reach over it.
    ASSERT_LT (trim, gain);
    const auto overlap = regions[(size_t) trim].area.getIntersection (regions[(size_t) gain].area);
    // Without a real overlap the hit test below would say nothing about priority.
    ASSERT_FALSE (overlap.isEmpty());
    EXPECT_EQ (HelpHoverTracker::hitTest (regions, overlap.getCentre()), trim);

    // The shape LEDs and buttons of a band share one tip, below the group.
    for (const juce::Component* part :
         std::vector<const juce::Component*>{ &e.highShelfLed, &e.highBellLed, &e.highShelfButton, &e.highBellButton })
        EXPECT_EQ (HelpHoverTracker::hitTest (regions, part->getBounds().getCentre()), indexOf ("highBandShape"));
}
} // namespace kestrune::test
