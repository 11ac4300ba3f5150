/*
 * Draws the B-to-A copy button by naming B as the bright source.
 */
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"

namespace kestrune
{
void LookAndFeelToolbarBA::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    drawComparisonLetters (g, button, isDown, false);
}
} // namespace kestrune
