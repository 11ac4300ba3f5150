/*
 * Paints popup menus from a table of fixed colours set once in the constructor. JUCE asks
 * getIdealPopupMenuItemSize for a row's size and later paints the row with drawPopupMenuItem; both
 * start from getPopupMenuFont and cap it at a row height divided by 1.3, so a change to one needs
 * a look at the other. Tooltips are measured and drawn through one shared layout. Menu sizes read
 * the inherited scale at each call, while the button, label and tooltip fonts stay at 14.
 */
#include "framework/lookandfeel/LookAndFeelContextMenu.h"

#include "framework/lookandfeel/ColourTable.h"
#include "framework/lookandfeel/LookAndFeelParts.h"
#include "framework/typefaces/SharedTypefaces.h"

#include <cmath>

namespace kestrune
{
LookAndFeelContextMenu::LookAndFeelContextMenu()
{
    // A light popup menu: black text on white, a light grey highlight.
    const std::initializer_list<ColourTable::Entry> changes = {
        { juce::PopupMenu::backgroundColourId, 0xffffffff },
        { juce::PopupMenu::textColourId, 0xff000000 },
        { juce::PopupMenu::headerTextColourId, 0xff000000 },
        { juce::PopupMenu::highlightedTextColourId, 0xff000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffe0e0e0 },
    };
    ColourTable::apply (*this, ColourTable::withChanges (ColourTable::greyOutlineBase(), changes));
}

juce::Typeface::Ptr LookAndFeelContextMenu::getTypefaceForFont (const juce::Font&)
{
    return getSharedTypefaces().regular;
}

juce::Font LookAndFeelContextMenu::getButtonTextFont (juce::Button&)
{
    return getRegularFont (14.0f);
}

juce::Font LookAndFeelContextMenu::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelContextMenu::getComboBoxFont (juce::ComboBox& box)
{
    // Follows the box up to a cap: a box 16 high gives 13.6, and from 18 upwards the cap of 15
    // holds, whatever the UI scale.
    return getRegularFont (juce::jmin (15.0f, (float) box.getHeight() * 0.85f));
}

juce::Font LookAndFeelContextMenu::getLabelFont (juce::Label&)
{
    return getRegularFont (14.0f);
}

void LookAndFeelContextMenu::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void LookAndFeelContextMenu::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getButtonTextFont (button);
    g.setFont (font);

    const int w = button.getWidth();
    const int h = button.getHeight();
    // For an unconnected button of 80 x 24 and a font 14 high, yIndent is min(4, 7) = 4, corner is
    // 12, fontHeight is 8 and both sides get min(8, 2 + 6) = 8, which leaves 64 x 16 for the text.
    // A side joined to a neighbour gets min(8, 2 + 3) = 5, so its text may run closer to the seam.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    const int corner = juce::jmin (h, w) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int left = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int right = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - left - right;
    const int textHeight = h - 2 * yIndent;

    g.setColour (juce::Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), left + 1, yIndent + 1, textWidth, textHeight,
                      juce::Justification::centred, 2);

    g.setColour (LookAndFeelParts::buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), left, yIndent, textWidth, textHeight, juce::Justification::centred, 2);
}

void LookAndFeelContextMenu::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted,
                                               bool isDown)
{
    if (!button.isEnabled())
        g.setOpacity (0.5f);

    // drawTickBox paints nothing in this look, so a toggle shows its text alone; the text still
    // starts at 26, right of the box's place at 4 to 24.
    drawTickBox (g, button, 4.0f, 4.0f, 20.0f, 20.0f, button.getToggleState(), button.isEnabled(), isHighlighted,
                 isDown);
    g.setFont (13.0f);

    const int w = button.getWidth();
    const int h = button.getHeight();
    g.setColour (juce::Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), 27, 1, w - 28, h, juce::Justification::centredLeft, 10);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.drawFittedText (button.getButtonText(), 26, 0, w - 28, h, juce::Justification::centredLeft, 10);
}

void LookAndFeelContextMenu::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const int h = button.getHeight();
    // A toggle 20 high measures its text at 12 and adds min(24, 20) + 8 = 28 to the width; from a
    // height of 22 the font stays at 13.
    const juce::Font font (juce::jmin (13.0f, (float) h * 0.6f));
    button.setSize (LookAndFeelParts::textWidthIn (font, button.getButtonText()) + juce::jmin (24, h) + 8, h);
}

void LookAndFeelContextMenu::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool,
                                          bool, bool)
{
}

void LookAndFeelContextMenu::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void LookAndFeelContextMenu::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                const juce::String& text, const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    const int h = area.getHeight();

    if (isSeparator)
    {
        LookAndFeelParts::drawSeparator (g, area, 4, juce::Colour (0x20000000), juce::Colour (0x10ffffff));
        return;
    }

    // No colour is set in this method after this call, so the text is painted with what the
    // LookAndFeelParts helpers leave in g.
    const auto r = LookAndFeelParts::beginMenuItem (g, *this, area, isActive, isHighlighted, textColour);

    auto font = getPopupMenuFont();

    // A font 14 high needs a row of at least 18.2; a row of 13 brings it down to 10.
    if (font.getHeight() > (float) h / 1.3f)
        font.setHeight ((float) h / 1.3f);

    g.setFont (font);

    // The icon column is 5/4 of the row height: at scale 1 a row 20 high reserves 25, and the
    // inset of 4 leaves 17 x 12 for the icon or tick. It is reserved without an icon too, so the
    // texts of a menu line up.
    const int iconWidth = juce::jmin (r.getWidth(), (r.getHeight() * 5) / 4);
    const int inset = (int) (4.5f * scale);
    const juce::Rectangle<float> iconArea ((float) (r.getX() + inset), (float) (r.getY() + inset),
                                           (float) juce::jmax (0, iconWidth - 2 * inset),
                                           (float) juce::jmax (0, r.getHeight() - 2 * inset));
    LookAndFeelParts::drawIconOrTick (g, icon, isTicked, getTickShape (1.0f), iconArea);

    int remaining = r.getWidth() - iconWidth;

    if (hasSubMenu)
    {
        const float arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const int arrowWidth = juce::jmin ((int) arrowHeight, remaining);
        LookAndFeelParts::fillSubMenuArrow (g, (float) (r.getRight() - arrowWidth),
                                            (float) (r.getY() + r.getHeight() / 2), arrowHeight);
        remaining -= arrowWidth;
    }

    // Text and shortcut share this rectangle, one set left and one right; the 3 pixels keep them
    // off the edge or the arrow, and jmax stops a narrow row from asking for a negative width.
    const juce::Rectangle<int> textArea (r.getX() + iconWidth, r.getY(), juce::jmax (0, remaining - 3), r.getHeight());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        small.setHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, textArea.toFloat(), juce::Justification::centredRight, true);
    }
}

void LookAndFeelContextMenu::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                         const juce::String& sectionName)
{
    g.setFont (getSemiBoldFont (14.0f * scale));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // At scale 1 a header 25 high starts 4 pixels in, loses 8 of its width and has its text at the
    // bottom of the upper 20, which leaves a gap beneath.
    g.drawFittedText (sectionName, area.getX() + (int) (4.5f * scale), area.getY(),
                      area.getWidth() - (int) (8.5f * scale), (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

void LookAndFeelContextMenu::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    LookAndFeelParts::drawUpDownArrow (g, width, height, isScrollUpArrow,
                                       findColour (juce::PopupMenu::backgroundColourId),
                                       findColour (juce::PopupMenu::textColourId));
}

void LookAndFeelContextMenu::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                        int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // At scale 1 with no standard height a row is 21 high, above the 18.2 that the font needs, so
    // it is drawn unshrunk. The width adds 42: 26 for the icon column and 16 for an arrow and the
    // gap.
    idealHeight = juce::roundToInt (font.getHeight() * 1.5f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelContextMenu::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Label* LookAndFeelContextMenu::createComboBoxTextBox (juce::ComboBox&)
{
    return new juce::Label();
}

void LookAndFeelContextMenu::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelContextMenu::drawLabel (juce::Graphics&, juce::Label&) {}

juce::TextLayout LookAndFeelContextMenu::makeTooltipLayout (const juce::String& text, juce::Colour colour)
{
    return LookAndFeelParts::tooltipLayout (text, getRegularFont (14.0f), colour, 200.0f, true);
}

juce::Rectangle<int> LookAndFeelContextMenu::getTooltipBounds (const juce::String& tipText, juce::Point<int>,
                                                               juce::Rectangle<int>)
{
    // The colour does not affect the size. drawTooltip lays the text out with the same settings,
    // so the line breaks match; the 6 is spare room.
    const auto layout = makeTooltipLayout (tipText, juce::Colours::black);
    return { 0, 0, (int) (layout.getWidth() + 6.0f), (int) (layout.getHeight() + 6.0f) };
}

void LookAndFeelContextMenu::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    makeTooltipLayout (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}
} // namespace kestrune
