#pragma once

#include "framework/lookandfeel/ScalableLookAndFeel.h"

namespace kestrune
{
/**
    The editor's toolbar: buttons, toggles and the combo box as one bevelled three-layer gradient
    shape with a shadowed caption; dark popup menus; labels, text editors and tooltips on the
    shared regular typeface, sized by the UI scale.

    drawComboBox copies the box's popup-menu background colour into this look's own table, so a
    combo box that carries its own popup colour passes it to the menus drawn afterwards.
*/
class LookAndFeelToolbar : public kestrune::ScalableLookAndFeel
{
public:
    LookAndFeelToolbar();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted,
                               bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    virtual juce::Font getButtonTextFont (juce::Button&);

    /** The button shape: outer, bevel and face layers, each a vertical gradient in a rounded
        rectangle (corner 3 x scale), made from the base colour's brightness. */
    void drawToolbarButtonShape (juce::Graphics&, bool isDown, bool isEnabled, juce::Colour baseColour, float width,
                                 float height);

protected:
    /** A caption with its shadow one pixel right of and below it; the font is already set.
        Shared by the toolbar's own buttons and the symbol button. */
    static void drawShadowedCaption (juce::Graphics&, juce::Button&, juce::Colour shadow);

    /** The rectangle of a caption pass at (x, y): width - 2 wide and height - 2 x yIndent high. */
    static juce::Rectangle<int> captionArea (juce::Button&, int x, int yOffset);

    static int captionIndent (juce::Button&);

    /** The A/B copy buttons: the shape, then "A" left and "B" right of the centre by
        floor(5.5 x scale), in white, the source letter bright and the target dim. */
    void drawComparisonLetters (juce::Graphics&, juce::ToggleButton&, bool isDown, bool sourceIsA);

private:
    juce::TextLayout makeTooltipLayout (const juce::String& text, juce::Colour colour);
};
} // namespace kestrune
