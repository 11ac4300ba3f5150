/*
 * Draws the A-to-B copy button by naming A as the bright source.
 */
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"

namespace kestrune
{
void LookAndFeelToolbarAB::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    drawComparisonLetters (g, button, isDown, true);
}
} // namespace kestrune
