/*
 * Draws the editor's standard controls in one style, with sizes taken from productFont and scale.
 * JUCE calls the overrides during painting and layout; they pass text to drawTextIn, fields to
 * FieldPainter, knobs to drawRotaryKnob and shared menu details to LookAndFeelParts. Colours come
 * mainly from the table applied in the constructor or from the component being drawn. Menu
 * measuring and menu drawing start from the same font, so a change to one must be matched in the
 * other.
 */
#include "product/editor/LookAndFeelCustom.h"

#include "framework/lookandfeel/ColourTable.h"
#include "framework/lookandfeel/LookAndFeelParts.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "product/editor/FieldPainter.h"
#include "product/editor/KnobPainter.h"

namespace kestrune
{
namespace
{
// In these styles the value box lies over the whole slider, which is why drawLinearSlider stops
// after the background for them.
bool isBarStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
}
} // namespace

LookAndFeelCustom::LookAndFeelCustom()
{
    // A near-black popup menu with a dark grey highlight.
    const std::initializer_list<ColourTable::Entry> changes = {
        { juce::PopupMenu::backgroundColourId, 0xff151515 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff323232 },
    };
    // The popup painting reads these colours back through findColour, so the table has to be
    // applied before anything is drawn.
    ColourTable::apply (*this, ColourTable::withChanges (ColourTable::greyOutlineBase(), changes));
}

// Built anew on each call, so a changed scale shows at the next paint: scale 1.5 gives a height of
// 21. Fonts stored in a label do not follow by themselves.
juce::Font LookAndFeelCustom::productFont() const
{
    return getRegularFont (14.0f * scale);
}

// Text that does not fit is squeezed down to the minimum horizontal scale, spread over the allowed
// lines and finally cut with an ellipsis. A minimum of 1.0 rules out the squeezing.
void LookAndFeelCustom::drawTextIn (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                    juce::Colour colour, juce::Rectangle<int> area, juce::Justification justification,
                                    int maximumLines, float minimumHorizontalScale)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, area, justification, maximumLines, minimumHorizontalScale);
}

// Uses textColourOnId whatever the toggle state; this is the id updateTrimButton sets to colour
// the trim text.
void LookAndFeelCustom::drawButtonTextIn (juce::Graphics& g, juce::TextButton& button, const juce::Font& font,
                                          juce::Justification justification)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // Small buttons get a smaller indent so some height is left for the text: a height of 10 gives
    // 3, while 20 would give 6 and is held at 4.
    const auto yIndent = juce::jmin (4, juce::roundToInt (0.3 * h));

    drawTextIn (g, button.getButtonText(), font, button.findColour (juce::TextButton::textColourOnId),
                { 1, yIndent, w - 2, h - 2 * yIndent }, justification, 2);
}

// Ignores the requested font, so a different name or a bold style makes no difference to the
// typeface returned here.
juce::Typeface::Ptr LookAndFeelCustom::getTypefaceForFont (const juce::Font&)
{
    return getSharedTypefaces().regular;
}

// Returning no shadower leaves popup menus and other windows that ask for one without a drop
// shadow.
std::unique_ptr<juce::DropShadower> LookAndFeelCustom::createDropShadowerForComponent (juce::Component&)
{
    return nullptr;
}

void LookAndFeelCustom::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool isMouseOverButton,
                                              bool isButtonDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // The shorter side decides the rounding: a 60 by 20 button gets a corner of 8, not 24.
    const auto corner = (float) juce::jmin (juce::roundToInt (0.4 * w), juce::roundToInt (0.4 * h));

    juce::Path outline;
    // The inset of 2 keeps the stroke, at most 2 wide and centred on the outline, within the
    // button's bounds.
    outline.addRoundedRectangle (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, corner, corner, true, true, true,
                                 true);

    auto fill = backgroundColour.withMultipliedSaturation (0.3f);

    // The pressed look needs the mouse over the button, so dragging off while holding it down
    // returns it to the resting look. On hover, light fills darken and dark fills brighten, so the
    // change shows on both.
    if (isMouseOverButton)
    {
        if (isButtonDown)
            fill = fill.brighter (0.4f);
        else if (fill.getBrightness() > 0.5f)
            fill = fill.darker (0.1f);
        else
            fill = fill.brighter (0.1f);
    }

    g.setColour (fill);
    g.fillPath (outline);

    // The contrasting colour is taken from the final fill, so the outline adapts to the hover and
    // pressed shades too.
    g.setColour (fill.contrasting (1.0f).withAlpha ((juce::uint8) (isMouseOverButton ? 0x99 : 0x66)));
    g.strokePath (outline, juce::PathStrokeType (isMouseOverButton ? 2.0f : 1.4f, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));
}

void LookAndFeelCustom::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                                          bool isButtonDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // The box follows the height up to a limit: a height of 30 gives s = 24 and a box of 20, from
    // x = 4 to 24, with the text starting at 25.
    const auto s = juce::jmin (h, 24);
    const auto box = (float) (s - 4);

    drawTickBox (g, button, 4.0f, ((float) h - box) * 0.5f, box, box, button.getToggleState(), button.isEnabled(),
                 isMouseOverButton, isButtonDown);

    auto colour = button.findColour (juce::ToggleButton::textColourId);

    if (!button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    // A fixed small size: toggle texts are settings-page style captions, not scaled with the editor.
    drawTextIn (g, button.getButtonText(), juce::Font ("Arial", 12.0f, juce::Font::plain), colour,
                { s + 1, 4, w - s - 3, h - 8 }, juce::Justification::centredLeft, 10);
}

// The component and the mouse states are ignored; only ticked and isEnabled change the picture.
void LookAndFeelCustom::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool isEnabled, bool, bool)
{
    // Drawn in a 9 x 9 design space mapped onto the given rectangle.
    const auto toBox = juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y);

    // The box fills only 6 of the 9 units and starts at y = 2, which leaves room for the tick to
    // rise above its top edge.
    juce::Path box;
    box.addRoundedRectangle (0.0f, 2.0f, 6.0f, 6.0f, 1.0f);

    g.setColour (isEnabled ? juce::Colours::darkgrey : juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x19));
    g.fillPath (box, toBox);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    // The transform is applied to the path's points before stroking, so this width and the tick's
    // do not grow with the box.
    g.strokePath (box, juce::PathStrokeType (0.9f), toBox);

    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (6.0f, 0.0f);

        g.setColour (isEnabled ? juce::Colours::white : juce::Colours::grey);
        g.strokePath (tick, juce::PathStrokeType (2.5f), toBox);
    }
}

// A disabled editor gets no outline at all.
void LookAndFeelCustom::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;

    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeelCustom::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.drawRect (0, 0, width, height, 1);

    // The light top and left edges go over the dark border, so they must come after it. The left
    // line starts at y = 1 to avoid lightening the corner twice.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x19));
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f, 1.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, (float) height - 1.0f, 1.0f);
}

void LookAndFeelCustom::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        LookAndFeelParts::drawSeparator (g, area, 5, juce::Colour (0x22000000), juce::Colour (0x10ffffff));
        return;
    }

    // No text colour is set in this method, so beginMenuItem, which receives the colour and the
    // item's state, has to run before the icon, arrow and text. The rectangle it returns is then
    // used up from both sides.
    auto r = LookAndFeelParts::beginMenuItem (g, *this, area, isActive, isHighlighted, textColour);

    auto font = productFont();
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    // Shrinks the font for rows lower than the text needs: a row of 26 allows a height of 20, so a
    // font of 21 is reduced. Rows sized by getIdealPopupMenuItemSize are tall enough to keep the
    // full font.
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    // The column is removed even without an icon or tick, so the texts of all items line up.
    const auto iconArea = r.removeFromLeft (r.getHeight() * 5 / 4).reduced (3).toFloat();
    LookAndFeelParts::drawIconOrTick (g, icon, isTicked, getTickShape (1.0f), iconArea);

    if (hasSubMenu)
    {
        const auto arrowHeight = 0.6f * font.getAscent();
        // Taking the arrow's width out of r first keeps the item text from running under it.
        const auto arrowX = (float) r.removeFromRight ((int) arrowHeight).getX();
        LookAndFeelParts::fillSubMenuArrow (g, arrowX, r.toFloat().getCentreY(), arrowHeight);
    }

    r.removeFromRight (3);
    g.setFont (font);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // A copy is changed, at three quarters of the item's font height: 14 becomes 10.5. The
        // shortcut shares r with the text and is set against its right edge.
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeelCustom::getPopupMenuFont()
{
    return productFont();
}

void LookAndFeelCustom::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator takes half a standard row, so 24 gives 12; without a standard height it
        // takes 10.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    const auto font = productFont();
    idealHeight = juce::roundToInt (font.getHeight() * 1.5f);
    // A font of 14 gives a height of 21, and a text 80 wide then asks for 80 + 42 = 122. The two
    // extra heights make room for the icon column, which is five quarters of a row's height, and
    // the gap on the right.
    idealWidth = LookAndFeelParts::textWidthIn (font, text) + 2 * idealHeight;
}

void LookAndFeelCustom::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent& menuBar)
{
    // Asking the menu bar rather than this object lets a colour set on the bar itself win over the
    // table.
    g.fillAll (menuBar.findColour (juce::PopupMenu::backgroundColourId));
}

// Only the field is painted, without an arrow. The selected text belongs to the box's label, which
// positionComboBoxText places and drawLabel draws.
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
    // No arrow is drawn, so the label may take the full width of the box.
    label.setBounds (0, 0, box.getWidth(), box.getHeight() - 1);
    label.setFont (productFont());
}

void LookAndFeelCustom::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto w = label.getWidth();
    const auto h = label.getHeight();
    const auto text = label.getText();
    const auto justification = label.getJustificationType();
    const auto colour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha);

    // An editable label looks like an input field, with no shadow under its text. In both branches
    // the font comes from productFont, not from the label's own font.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        FieldPainter::drawField (g, w, scale);
        drawTextIn (g, text, productFont(), colour, { 0, 0, w, h }, justification, 1, 1.0f);
        return;
    }

    // The black copy goes first so that the coloured text lies on top. It has half the label's
    // opacity, so a disabled label's shadow is at 0.25.
    drawTextIn (g, text, productFont(), juce::Colours::black.withMultipliedAlpha (0.5f * alpha),
                { 0, 1, w, h - 1 - (int) (3.5f * scale) }, justification, 1, 1.0f);
    drawTextIn (g, text, productFont(), colour, { 0, 0, w, h - 1 }, justification, 1, 1.0f);
}

void LookAndFeelCustom::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    if (isBarStyle (style))
        return;

    // The track has to come before the thumb, which would otherwise be covered by it.
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

// The position and the two rotary angles are dropped, because drawRotaryKnob works out its own
// angle from the slider's value and range.
void LookAndFeelCustom::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                          juce::Slider& slider)
{
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

// The caller, Slider, takes ownership of the returned label.
juce::Label* LookAndFeelCustom::createSliderTextBox (juce::Slider& slider)
{
    // A plain Label, so the wheel over the value box still reaches the slider.
    auto* label = new juce::Label();
    const auto bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const auto boxBackground = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    const auto boxOutline = slider.findColour (juce::Slider::textBoxOutlineColourId);

    // This font is fixed when the box is made, while drawLabel asks for productFont at each paint;
    // a later scale change reaches only the drawing.
    label->setFont (productFont());
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    // On a horizontal bar the box lies over the slider, so its background is clear and the
    // editor's is partly see-through.
    label->setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : boxBackground);
    label->setColour (juce::Label::outlineColourId, boxOutline);
    // The TextEditor colours are kept on the label for the editor it opens when the value is typed
    // in.
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId, boxBackground.withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, boxOutline);
    label->setSize ((int) (50.5f * scale), (int) (20.5f * scale));
    return label;
}
} // namespace kestrune
