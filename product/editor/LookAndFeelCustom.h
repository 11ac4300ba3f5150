#pragma once

#include "framework/lookandfeel/ScalableLookAndFeel.h"

namespace kestrune
{
/**
    The drawing of the equaliser's own controls: the band knobs (the knob painter), the bar
    sliders of the output section, the two selectors and their popup menus, on the product's
    colour table: dark menus, selectors and editable labels on the stretched field image, and
    shadowed caption text. Text is the shared regular typeface at 14 x scale, except a toggle
    button's ("Arial", 12 px at every scale). The base of the product's other looks.

    The product editor owns it as a plain member and installs it on its controls; it is never the
    default look-and-feel. Message thread only; scale is read at every drawing call.
*/
class LookAndFeelCustom : public kestrune::ScalableLookAndFeel
{
public:
    LookAndFeelCustom();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The regular typeface at 14 x scale: the font of everything this look draws. */
    juce::Font productFont() const;

protected:
    /** drawFittedText of text in font and colour. */
    static void drawTextIn (juce::Graphics&, const juce::String& text, const juce::Font&, juce::Colour,
                            juce::Rectangle<int> area, juce::Justification, int maximumLines,
                            float minimumHorizontalScale = 0.0f);

    /** A text button's text in its on colour, whatever its toggle state, inset vertically by
        min(4, 0.3 x height), at most two lines. */
    static void drawButtonTextIn (juce::Graphics&, juce::TextButton&, const juce::Font&, juce::Justification);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelCustom)
};
} // namespace kestrune
