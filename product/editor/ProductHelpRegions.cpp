#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include <initializer_list>

namespace
{
/** Plain pixels around a control: they do not grow with the UI scale. */
struct Margins
{
    int x = 0, y = 0, width = 0, height = 0;
};

juce::Rectangle<int> withMargins (juce::Rectangle<int> bounds, Margins m)
{
    return { bounds.getX() + m.x, bounds.getY() + m.y, juce::jmax (0, bounds.getWidth() + m.width),
             juce::jmax (0, bounds.getHeight() + m.height) };
}

/** Knobs and bar sliders: their captions above, their value texts below. */
constexpr Margins captioned{ 0, -21, 0, 28 };
constexpr Margins onButton{ -3, -3, 4, 4 };
constexpr Margins bandKnob{ -4, -27, 4, 36 };
constexpr Margins bandKnobNearer{ -2, -27, 4, 36 };
} // namespace

void KestruneTemplateAudioProcessorEditor::registerHelpRegions (DynamicHelpOverlay* overlay)
{
    KestruneEditor::registerHelpRegions (overlay);

    if (overlay == nullptr)
        return;

    enum Side
    {
        below = 0,
        left = 1,
        above = 2,
        right = 3,
        automatic = -1
    };

    struct Row
    {
        const char* helpId;
        Side side;
        /** The first control takes the margins; the rest join the union as they are. */
        std::initializer_list<const juce::Component*> controls;
        Margins margins;
    };

    // In hit-test order: where regions overlap the earlier one wins ("outGainTrim" over the left
    // end of "outGain"). The trim button lies within outGainSlider's region.
    const Row rows[] = {
        { "eqModel", above, { &modelPrevButton, &modelNextButton, &eqModelCombo }, {} },
        { "eqSat", above, { &eqSatButton }, { -2, -2, 4, 4 } },
        { "hpFreq", automatic, { &hpFreqKnob }, captioned },
        { "highBandOnOff", right, { &highOnButton }, onButton },
        { "highBandFreq", right, { &highFreqKnob }, bandKnob },
        { "highBandGain", right, { &highGainKnob }, bandKnobNearer },
        { "highBandShape", below, { &highBellButton, &highShelfButton, &highShelfLed, &highBellLed }, {} },
        { "midBandOnOff", below, { &midOnButton }, onButton },
        { "midBandFreq", below, { &midFreqKnob }, bandKnob },
        { "midBandGain", below, { &midGainKnob }, bandKnob },
        { "lowBandOnOff", left, { &lowOnButton }, onButton },
        { "lowBandFreq", left, { &lowFreqKnob }, bandKnob },
        { "lowBandGain", left, { &lowGainKnob }, bandKnobNearer },
        { "lowBandShape", below, { &lowBellButton, &lowShelfButton, &lowShelfLed, &lowBellLed }, {} },
        { "outSat", right, { &outStageCombo, &outStageNextButton, &outStagePrevButton }, captioned },
        { "autoGain", right, { &autoGainButton }, {} },
        { "outGainTrim", right, { &overloadLed }, onButton },
        { "outSatDrive", right, { &outDriveSlider }, captioned },
        { "outGain", right, { &outGainSlider }, captioned },
        { "bypass", below, { &bypassButton }, {} },
        { "processMode", below, { &modeCombo }, {} },
        { "qualityMode", below, { &qualityCombo }, {} },
    };

    for (const auto& row : rows)
    {
        juce::Rectangle<int> area;
        bool first = true;

        for (const auto* control : row.controls)
        {
            area = area.getUnion (first ? withMargins (control->getBounds(), row.margins) : control->getBounds());
            first = false;
        }

        overlay->addHelpRegion (area, row.helpId, row.side);
    }
}
