#pragma once

#include "framework/lookandfeel/ScalableLookAndFeel.h"

namespace kestrune
{
/** Large embossed labels (24 x scale, semi-bold, 0xff111111 over a white copy one pixel lower),
    never dimmed; LookAndFeel_V4's colours otherwise. */
class LookAndFeelBigLabel : public kestrune::ScalableLookAndFeel
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
} // namespace kestrune
