/*
 * Paints the toolbar's controls, popup menus, labels, text editors and tooltips, with most sizes
 * multiplied by the inherited scale at the time of drawing. Buttons, toggles and combo boxes share
 * drawToolbarButtonShape, and their captions go on top of it, so the shape has to be painted
 * first. Menu items are laid out by cutting columns off one rectangle: icon, submenu arrow, then
 * text. Tooltips are measured and drawn through the same layout function so that both agree. The
 * one state changed while drawing is the popup background colour, which drawComboBox writes and
 * the menu methods read.
 */
#include "framework/lookandfeel/LookAndFeelToolbar.h"

#include "framework/lookandfeel/ColourTable.h"
#include "framework/lookandfeel/LookAndFeelParts.h"
#include "framework/typefaces/SharedTypefaces.h"

#include <cmath>

namespace kestrune
{
LookAndFeelToolbar::LookAndFeelToolbar()
{
    // The base colours but grey buttons, slider thumbs and focus outline, a darker popup menu and a
    // fainter separator.
    const std::initializer_list<ColourTable::Entry> changes = {
        { juce::TextButton::buttonColourId, 0xff666666 },
        { juce::TextEditor::highlightedTextColourId, 0xffffffff },
        { juce::TextEditor::focusedOutlineColourId, 0xff666666 },
        { juce::PopupMenu::backgroundColourId, 0xff323232 },
        { juce::Slider::thumbColourId, 0xff666666 },
        { juce::Toolbar::separatorColourId, 0x20000000 },
    };
    ColourTable::apply (*this, ColourTable::withChanges (ColourTable::base(), changes));
}

// The requested font is ignored, so a bold or italic request gets the same typeface.
juce::Typeface::Ptr LookAndFeelToolbar::getTypefaceForFont (const juce::Font&)
{
    return getSharedTypefaces().regular;
}

// drawButtonText replaces this height with 14 times the scale, so an override can change the
// typeface or style there but not the size.
juce::Font LookAndFeelToolbar::getButtonTextFont (juce::Button&)
{
    return getRegularFont (14.0f);
}

// Menu items take their text font directly from getRegularFont; this one sets the size of their
// submenu arrow.
juce::Font LookAndFeelToolbar::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelToolbar::getComboBoxFont (juce::ComboBox&)
{
    return getRegularFont (14.0f * scale);
}

// drawLabel takes its font from here and not from the label, so a font set on a label does not
// change the text it draws.
juce::Font LookAndFeelToolbar::getLabelFont (juce::Label&)
{
    return getRegularFont (14.0f * scale);
}

//==============================================================================
void LookAndFeelToolbar::drawToolbarButtonShape (juce::Graphics& g, bool isDown, bool isEnabled, juce::Colour base,
                                                 float width, float height)
{
    // Pressing and disabling add up. With base brightness 0.4, the face's top is 0.4 x 0.64 =
    // 0.256, pressed about 0.179, and disabled as well about 0.09. The outer layer's top colour
    // fades in alpha when disabled instead of darkening.
    const auto shade = [&] (float brightness, bool isOuterTop)
    {
        auto c = base.withMultipliedBrightness (brightness);

        if (isDown)
            c = c.withMultipliedBrightness (0.7f);

        if (!isEnabled)
            c = isOuterTop ? c.withMultipliedAlpha (0.5f) : c.withMultipliedBrightness (0.5f);

        return c;
    };

    // Listed back to front, since each layer covers most of the one before. At 40 by 20 the outer
    // layer spans x 1 to 39 and y 1 to 20, the bevel x 1 to 37 and y 1 to 19, the face x 2 to 38
    // and y 2 to 19. The bevel stays visible at the left and top, the outer layer at the right and
    // bottom.
    const struct
    {
        juce::Colour top, bottom;
        float gradientTop, gradientBottom;
        juce::Rectangle<float> area;
    } layers[] = {
        { shade (0.52f, true), shade (0.34f, false), 1.0f, height - 1.0f, { 1.0f, 1.0f, width - 2.0f, height - 1.0f } },
        { shade (1.0f, false), shade (0.7f, false), 1.0f, height - 3.0f, { 1.0f, 1.0f, width - 4.0f, height - 2.0f } },
        { shade (0.64f, false),
          shade (0.36f, false),
          2.0f,
          height - 3.0f,
          { 2.0f, 2.0f, width - 4.0f, height - 3.0f } },
    };

    for (const auto& layer : layers)
    {
        g.setGradientFill (
            juce::ColourGradient (layer.top, 0.0f, layer.gradientTop, layer.bottom, 0.0f, layer.gradientBottom, false));
        g.fillRoundedRectangle (layer.area, 3.0f * scale);
    }
}

int LookAndFeelToolbar::captionIndent (juce::Button& button)
{
    // Height 10 gives 3; from height 12 up the limit of 4 applies.
    return juce::jmin (4, juce::roundToInt (0.3f * (float) button.getHeight()));
}

juce::Rectangle<int> LookAndFeelToolbar::captionArea (juce::Button& button, int x, int yOffset)
{
    const int yIndent = captionIndent (button);
    // The size does not depend on x or yOffset, so passes at different offsets fit and break the
    // text alike and differ only in position. With x = 1 the area is centred on the button.
    return { x, yIndent + yOffset, button.getWidth() - 2, button.getHeight() - 2 * yIndent };
}

void LookAndFeelToolbar::drawShadowedCaption (juce::Graphics& g, juce::Button& button, juce::Colour shadow)
{
    // The shadow has to go first or it would cover the caption. Its colour is used as given, so a
    // disabled button fades the caption but not the shadow.
    g.setColour (shadow);
    g.drawFittedText (button.getButtonText(), captionArea (button, 2, 1), juce::Justification::centred, 2);
    g.setColour (LookAndFeelParts::buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), captionArea (button, 1, 0), juce::Justification::centred, 2);
}

void LookAndFeelToolbar::drawComparisonLetters (juce::Graphics& g, juce::ToggleButton& button, bool isDown,
                                                bool sourceIsA)
{
    drawToolbarButtonShape (g, isDown, button.isEnabled(), button.findColour (juce::TextButton::buttonColourId),
                            (float) button.getWidth(), (float) button.getHeight());
    g.setFont (14.0f * scale);

    // Scale 1 gives 5, so the A area starts at x -4 and the B area at x 6. Both keep the full
    // caption width, which puts the letters 5 pixels either side of the centre.
    const int off = (int) (5.5f * scale);
    const bool enabled = button.isEnabled();
    const auto bright = juce::Colours::white.withMultipliedAlpha (enabled ? 1.0f : 0.5f);
    // Disabling halves both letters, dim from 0x7f to 0x40, so the source stays the brighter one.
    const auto dim = juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 0x7f : 0x40));
    const auto letter = [&] (const char* text, juce::Colour colour, juce::Rectangle<int> area)
    {
        g.setColour (colour);
        g.drawFittedText (text, area, juce::Justification::centred, 2);
    };

    // Behind the dim source letter of B-to-A the shadow sits straight below, not one pixel right.
    letter ("A", juce::Colour (0x55000000), captionArea (button, sourceIsA ? 2 - off : 1 - off, 1));
    letter ("A", sourceIsA ? bright : dim, captionArea (button, 1 - off, 0));
    letter ("B", juce::Colour (0x55000000), captionArea (button, off + 2, 1));
    letter ("B", sourceIsA ? dim : bright, captionArea (button, off + 1, 0));
}

void LookAndFeelToolbar::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                               bool isDown)
{
    // The colour passed in is ignored in favour of the button's off colour, so a button that is
    // toggled on keeps the same background.
    drawToolbarButtonShape (g, isDown, button.isEnabled(), button.findColour (juce::TextButton::buttonColourId),
                            (float) button.getWidth(), (float) button.getHeight());
}

void LookAndFeelToolbar::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getButtonTextFont (button).withHeight (14.0f * scale));
    drawShadowedCaption (g, button, juce::Colour (0x55000000));
}

void LookAndFeelToolbar::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    // A toggle that is on looks pressed, which is how its state shows without a tick box.
    drawToolbarButtonShape (g, isDown || button.getToggleState(), button.isEnabled(),
                            button.findColour (juce::TextButton::buttonColourId), (float) button.getWidth(),
                            (float) button.getHeight());
    g.setFont (14.0f * scale);
    drawShadowedCaption (g, button, juce::Colour (0x55000000));
}

void LookAndFeelToolbar::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const int h = button.getHeight();
    // Height 30 gives a 13-high font and adds 24 + 8 to the text width; height 20 gives 12 and
    // adds 20 + 8. The button's height is kept.
    const juce::Font font (juce::jmin (13.0f, 0.6f * (float) h));
    button.setSize (LookAndFeelParts::textWidthIn (font, button.getButtonText()) + juce::jmin (24, h) + 8, h);
}

// Draws nothing, which replaces any tick box the base look would paint.
void LookAndFeelToolbar::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool,
                                      bool)
{
}

//==============================================================================
void LookAndFeelToolbar::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

void LookAndFeelToolbar::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;

    const auto shadow = editor.findColour (juce::TextEditor::shadowColourId);

    // Focus in a child component counts too. A read-only editor keeps the plain outline even with
    // focus.
    if (editor.hasKeyboardFocus (true) && !editor.isReadOnly())
    {
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);
        const auto faded = shadow.withMultipliedAlpha (0.75f);
        // The extra 2 on the height pushes the bevel's two outermost bottom rows below the editor,
        // leaving the shadow thinner there than at the top. The plain outline does the same.
        juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 4, faded, faded);
    }
    else
    {
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.drawRect (0, 0, width, height, 1);
        juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 3, shadow, shadow);
    }
}

//==============================================================================
void LookAndFeelToolbar::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colour (0x33000000));
    g.drawRect (0, 0, width, height, 1);
    // The light lines go over the dark frame at the top and left, so they have to come after it.
    g.setColour (juce::Colour (0x33ffffff));
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, (float) height - 1.0f);
}

void LookAndFeelToolbar::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        LookAndFeelParts::drawSeparator (g, area, (int) (15.5f * scale), juce::Colour (0x33000000),
                                         juce::Colour (0x22ffffff));
        return;
    }

    auto r = LookAndFeelParts::beginMenuItem (g, *this, area, isActive, isHighlighted, textColour);

    const auto font = getRegularFont (14.0f * scale);
    g.setFont (font);

    // The column is cut off even without an icon or tick, so all texts start at the same x. At
    // scale 1 a row 20 high gives a column of 25, reduced by 4 on each side to 17 by 12.
    const auto iconArea =
        r.removeFromLeft (juce::jmin ((r.getHeight() * 5) / 4, r.getWidth())).reduced ((int) (4.5f * scale)).toFloat();
    LookAndFeelParts::drawIconOrTick (g, icon, isTicked, getTickShape (1.0f), iconArea);

    if (hasSubMenu)
    {
        // Taken off the right before the text is drawn, so neither text nor shortcut runs under
        // the arrow. The strip is arrowHeight wide, and the triangle needs 0.6 of that.
        const float arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight (juce::jmin ((int) arrowHeight, r.getWidth()));
        LookAndFeelParts::fillSubMenuArrow (g, (float) strip.getX(), (float) (r.getY() + r.getHeight() / 2),
                                            arrowHeight);
    }

    r.setWidth (juce::jmax (0, r.getWidth() - (int) (3.5f * scale)));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (getRegularFont (11.0f * scale));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookAndFeelToolbar::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    // Fading from the menu's own background colour lets the strip blend into the menu.
    LookAndFeelParts::drawUpDownArrow (g, width, height, isScrollUpArrow,
                                       findColour (juce::PopupMenu::backgroundColourId),
                                       findColour (juce::PopupMenu::textColourId));
}

void LookAndFeelToolbar::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A standard height of 22 gives 11; zero or less means none was given and 10 is used.
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    const auto font = getRegularFont (14.0f * scale);
    // The standard height is not used for text items. A font height of 14 gives 21, and a text
    // 60.2 wide gives 61 + 42 = 103, the extra leaving room for the icon column and arrow.
    idealHeight = juce::roundToInt (1.5f * font.getHeight());
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

//==============================================================================
void LookAndFeelToolbar::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    drawToolbarButtonShape (g, false, box.isEnabled(), box.findColour (juce::TextButton::buttonColourId), (float) width,
                            (float) height);
    // The colour stays in this look after the box is drawn, and a later box with its own colour
    // replaces it.
    setColour (juce::PopupMenu::backgroundColourId, box.findColour (juce::PopupMenu::backgroundColourId));
}

juce::Label* LookAndFeelToolbar::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the label.
    return new juce::Label();
}

void LookAndFeelToolbar::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // At scale 1 a box 100 wide gives x 8 and width 84, so 8 pixels stay free on each side.
    label.setBounds ((int) (8.5f * scale), 1, box.getWidth() - (int) (16.5f * scale), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelToolbar::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // The label's editor shows the text during editing; drawing it here too would double it.
    if (label.isBeingEdited())
        return;

    const float f = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    const int w = label.getWidth();
    const int h = label.getHeight();
    // Height 30 with a font height of 14 allows 2 lines; a label lower than one line still gets 1.
    const int lines = juce::jmax (1, (int) ((float) h / font.getHeight()));

    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (85.0f * f)));
    g.drawFittedText (label.getText(), 0, 0, w, h, label.getJustificationType(), lines,
                      label.getMinimumHorizontalScale());
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (f));
    g.drawFittedText (label.getText(), 0, 0, w, h, label.getJustificationType(), lines,
                      label.getMinimumHorizontalScale());
}

//==============================================================================
juce::TextLayout LookAndFeelToolbar::makeTooltipLayout (const juce::String& text, juce::Colour colour)
{
    // Measuring and drawing both come through here, so the lines break at the same places in each.
    // The inner cast drops the fraction: scale 1.5 gives a limit of 540.
    return LookAndFeelParts::tooltipLayout (text, getRegularFont (13.0f * scale), colour,
                                            (float) (int) (360.5f * scale), true);
}

juce::Rectangle<int> LookAndFeelToolbar::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int>)
{
    // The colour does not affect the size, so any would do here.
    const auto layout = makeTooltipLayout (tipText, juce::Colours::black);
    const int t = (int) (10.5f * scale);
    // At scale 1 a pointer at (100, 100) and a layout of 80 by 15 give a window at (110, 110), 96
    // by 23. drawTooltip centres the text, which turns the extra 16 and 8 into margins of 8 and 4.
    return { screenPos.x + t, screenPos.y + t, (int) layout.getWidth() + (int) (16.5f * scale),
             (int) layout.getHeight() + (int) (8.5f * scale) };
}

void LookAndFeelToolbar::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    makeTooltipLayout (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}
} // namespace kestrune
