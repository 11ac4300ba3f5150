#include "product/editor/LookAndFeelCustom.h"

#include "framework/typefaces/SharedTypefaces.h"
#include "product/editor/FieldPainter.h"
#include "product/editor/KnobPainter.h"

LookAndFeelCustom::LookAndFeelCustom() {}

juce::Font LookAndFeelCustom::productFont() const
{
    return getRegularFont (14.0f * scale);
}

juce::Typeface::Ptr LookAndFeelCustom::getTypefaceForFont (const juce::Font&)
{
    return getSharedTypefaces().regular;
}

std::unique_ptr<juce::DropShadower> LookAndFeelCustom::createDropShadowerForComponent (juce::Component&)
{
    return nullptr;
}

void LookAndFeelCustom::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}
void LookAndFeelCustom::drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) {}
void LookAndFeelCustom::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool,
                                     bool)
{
}
void LookAndFeelCustom::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}
void LookAndFeelCustom::drawPopupMenuBackground (juce::Graphics&, int, int) {}
void LookAndFeelCustom::drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>&, bool, bool, bool, bool, bool,
                                           const juce::String&, const juce::String&, const juce::Drawable*,
                                           const juce::Colour*)
{
}

juce::Font LookAndFeelCustom::getPopupMenuFont()
{
    return productFont();
}

void LookAndFeelCustom::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void LookAndFeelCustom::drawMenuBarBackground (juce::Graphics&, int, int, bool, juce::MenuBarComponent&) {}

void LookAndFeelCustom::drawComboBox (juce::Graphics& g, int width, int, bool, int, int, int, int, juce::ComboBox&)
{
    FieldPainter::drawField (g, width, scale);
}

juce::Font LookAndFeelCustom::getComboBoxFont (juce::ComboBox&)
{
    return productFont();
}

void LookAndFeelCustom::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (0, 0, box.getWidth(), box.getHeight() - 1);
    label.setFont (productFont());
}

void LookAndFeelCustom::drawLabel (juce::Graphics& g, juce::Label& label)
{
    LookAndFeel_V4::drawLabel (g, label);
}

void LookAndFeelCustom::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeelCustom::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                          juce::Slider& slider)
{
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

juce::Label* LookAndFeelCustom::createSliderTextBox (juce::Slider& slider)
{
    return LookAndFeel_V4::createSliderTextBox (slider);
}
