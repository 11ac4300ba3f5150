#pragma once

#include "framework/lookandfeel/ColourTable.h"
#include "framework/lookandfeel/ScalableLookAndFeel.h"

namespace kestrune
{
/**
    Everything the framework shows over or beside the editor: overlays and their dialogs, the
    dialog window's title bar, info banners, the settings page and the hover-help tip. Light and
    embossed: pale grey gradient boxes on a white rim with soft translucent shadows, texts with a
    one-unit white highlight, everything sized by the UI scale.

    Disabled boxes and tick boxes are drawn at half opacity (in a transparency layer), so they
    look disabled even though their colours are opaque.
*/
class LookAndFeelOverlay : public kestrune::ScalableLookAndFeel
{
public:
    LookAndFeelOverlay();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isMouseOver,
                               bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool highlighted, bool down) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;

    /** drawAlertBox's drawing for a window of the given size (an AlertWindow needs a display to
        exist at all; this does not). A box in a see-through window has a soft shadow around its
        white rim; an opaque box (setOpaque before it goes on the desktop, where no compositing
        manager runs) is drawn without it, every pixel inside getAlertBoxOutline opaque, for a
        window cut to that outline. */
    void paintAlertBox (juce::Graphics&, int width, int height, juce::Rectangle<int> textArea, juce::TextLayout&,
                        bool opaqueWindow = false);
    /** The box's white rim, rounded (window pixels): the outline an opaque box's window is cut to. */
    juce::Path getAlertBoxOutline (int width, int height) const;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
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

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    virtual juce::Font getButtonTextFont (juce::Button&);

    /** The box of buttons, combo boxes and the checkbox tick box: a double offset shadow when
        raised (one shadow, one unit taller, when pressed), a white rim and a grey gradient. */
    virtual void drawOverlayBox (juce::Graphics&, bool isMouseOver, bool isButtonDown, bool isEnabled, float x, float y,
                                 float width, float height);

    /** A popup-menu item in this look's colours, drawn as LookAndFeel_V4 draws one. Nothing in the
        framework calls it; it is here for overlays that draw menu items themselves. */
    virtual void drawOverlayPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour);

protected:
    /** This look's table, which the variants' own tables start from. */
    static const ColourTable::Full& overlayColours();

    /** The label drawing of this look and its variants: the background when asked, the text (in
        getLabelFont, as many lines as fit) unless the label is being edited, then a one-unit frame
        in black, or in the outline colour while an enabled label is being edited. */
    void drawFramedLabel (juce::Graphics&, juce::Label&, bool fillBackground, juce::Colour textColour,
                          float minimumHorizontalScale);

private:
    juce::TextLayout makeTooltipLayout (const juce::String& text, juce::Colour colour);
};
} // namespace kestrune
