/*
 * Paints the widgets of the overlay windows for a light window body, sizing most of them from the
 * inherited scale at the time of the call. The constructor sets the full colour table, and derived
 * looks can start from that table and set their own on top. Buttons and combo boxes share
 * drawOverlayBox, and labels end in drawFramedLabel, which takes the text colour and the fill from
 * its caller. Alert boxes are built by createAlertWindow and painted by paintAlertBox. Many sizes
 * are cut to whole pixels, so 3.5 x scale is 3 at scale 1 and 7 at scale 2.
 */
#include "framework/lookandfeel/LookAndFeelOverlay.h"

#include "framework/lookandfeel/LookAndFeelParts.h"
#include "framework/text/AsciiCase.h"
#include "framework/typefaces/SharedTypefaces.h"

#include <cmath>

namespace kestrune
{
namespace
{
/** A vertical gradient from a at (0, y0) to b at (0, y1), whatever the area's x. */
juce::ColourGradient vertical (juce::uint32 a, float y0, juce::uint32 b, float y1)
{
    return juce::ColourGradient (juce::Colour (a), 0.0f, y0, juce::Colour (b), 0.0f, y1, false);
}

// Callers take fixed margins off their sizes, so a small box can ask for less than nothing: 3 wide
// less 4 becomes 0 here and draws empty instead of being passed on as -1.
void fillRounded (juce::Graphics& g, float x, float y, float w, float h, float corner)
{
    g.fillRoundedRectangle (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h), corner);
}

void fillEllipse (juce::Graphics& g, float x, float y, float w, float h)
{
    g.fillEllipse (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h));
}

/** Draws what paint draws at half opacity when disabled, whatever colours it sets. */
template <typename Paint>
void dimmedUnless (juce::Graphics& g, bool isEnabled, Paint&& paint)
{
    if (isEnabled)
        return paint();

    // The shapes are painted at full strength into a layer, and the finished picture is blended
    // once at half. Halving each colour instead would let the lower shapes show through the upper
    // ones. paint must close any layer it opens, since the end call closes the innermost one.
    g.beginTransparencyLayer (0.5f);
    paint();
    g.endTransparencyLayer();
}

bool isSeeThrough (const juce::Label& label)
{
    return label.findColour (juce::Label::textColourId).isTransparent() &&
           label.findColour (juce::Label::backgroundColourId).isTransparent() &&
           label.findColour (juce::Label::outlineColourId).isTransparent();
}
} // namespace

LookAndFeelOverlay::LookAndFeelOverlay()
{
    // Runs before the constructor of a derived look, so ids that a derived table leaves out keep
    // these values.
    ColourTable::apply (*this, overlayColours());
}

const ColourTable::Full& LookAndFeelOverlay::overlayColours()
{
    // The base colours but dark text buttons, a light grey text field, no outlines and faint
    // highlights, for the light window body.
    const std::initializer_list<ColourTable::Entry> changes = {
        { juce::TextButton::buttonColourId, 0xff111111 },
        { juce::TextButton::buttonOnColourId, 0xff111111 },
        { juce::TextButton::textColourOnId, 0xff111111 },
        { juce::TextButton::textColourOffId, 0xff111111 },
        { juce::ToggleButton::textColourId, 0xff000000 },
        { juce::TextEditor::backgroundColourId, 0xfff2f2f2 },
        { juce::TextEditor::textColourId, 0xff222222 },
        { juce::TextEditor::highlightColourId, 0x20000000 },
        { juce::TextEditor::shadowColourId, 0x30000000 },
        { juce::Label::textColourId, 0xff000000 },
        { juce::ScrollBar::thumbColourId, 0xaa222222 },
        { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::TextPropertyComponent::outlineColourId, 0x00000000 },
        { juce::ListBox::outlineColourId, 0x00000000 },
        { juce::Slider::thumbColourId, 0x00000000 },
        { juce::Slider::trackColourId, 0x00ffffff },
        { juce::Slider::rotarySliderOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::AlertWindow::textColourId, 0xff111111 },
        { juce::AlertWindow::outlineColourId, 0xffffffff },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
        { ColourTable::codeEditorHighlightColourId, 0x20000000 },
    };
    // Built on the first call and then shared by reference; the change list is read that once, so
    // the colours cannot depend on anything that varies later, such as scale.
    static const auto table = ColourTable::withChanges (ColourTable::base(), changes);
    return table;
}

juce::Typeface::Ptr LookAndFeelOverlay::getTypefaceForFont (const juce::Font&)
{
    return getSharedTypefaces().regular;
}

std::unique_ptr<juce::DropShadower> LookAndFeelOverlay::createDropShadowerForComponent (juce::Component&)
{
    return std::make_unique<juce::DropShadower> (
        juce::DropShadow (juce::Colour (0xff000000), (int) (1.5f * scale), { 0, 0 }));
}

//==============================================================================
juce::Font LookAndFeelOverlay::getButtonTextFont (juce::Button&)
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelOverlay::getAlertWindowMessageFont()
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelOverlay::getAlertWindowFont()
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelOverlay::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelOverlay::getLabelFont (juce::Label&)
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelOverlay::getComboBoxFont (juce::ComboBox& box)
{
    return getRegularFont (juce::jmin (15.0f, 0.85f * (float) box.getHeight()));
}

int LookAndFeelOverlay::getAlertBoxWindowFlags()
{
    // What JUCE puts every top-level window on the desktop with. An alert box shown while another
    // window stays on top (our dialog) goes on the desktop again with those flags, and JUCE
    // asserts that they equal these; a box without a shadow would also be a combo-box popup to
    // the window manager under a compositor.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

int LookAndFeelOverlay::getAlertWindowButtonHeight()
{
    return (int) (22.5f * scale);
}

//==============================================================================
void LookAndFeelOverlay::drawOverlayBox (juce::Graphics& g, bool isMouseOver, bool isButtonDown, bool isEnabled,
                                         float x, float y, float w, float h)
{
    dimmedUnless (g, isEnabled,
                  [&]
                  {
                      // A raised box gives up its last row to the shadow, a pressed one takes the
                      // full height. At 24 high and raised, hb is 23: the rim spans 0 to 23 with a
                      // second one half a pixel further, the white edge 1 to 22 and the face 2 to
                      // 21. The order matters, as each layer covers the middle of the one before.
                      const float hb = isButtonDown ? h : h - 1.0f;

                      g.setColour (juce::Colour (0x33000000));
                      fillRounded (g, x, y, w, hb, 3.0f * scale);

                      if (!isButtonDown)
                          fillRounded (g, x + 0.5f, y + 0.5f, w, hb, 4.0f * scale);

                      g.setColour (juce::Colour (0xffffffff));
                      fillRounded (g, x + 1.0f, y + 1.0f, w - 2.0f, hb - 2.0f, 3.0f * scale);

                      // The gradient's ends count from g's origin and not from y, which fits
                      // because drawButtonBackground and drawComboBox both pass 0. A press wins
                      // over mouse-over.
                      if (isButtonDown)
                          g.setGradientFill (vertical (0xffe7e7e7, 2.0f, 0xffd9d9d9, h - 4.0f));
                      else if (isMouseOver)
                          g.setGradientFill (vertical (0xfff9f9f9, 2.0f, 0xffebebeb, h - 4.0f));
                      else
                          g.setGradientFill (vertical (0xffeaeaea, 2.0f, 0xffdddddd, h - 4.0f));

                      fillRounded (g, x + 2.0f, y + 2.0f, w - 4.0f, hb - 4.0f, 3.0f * scale);
                  });
}

void LookAndFeelOverlay::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool isMouseOver, bool isButtonDown)
{
    // The colour JUCE passes in is ignored, so setting a button's background colour id does not
    // change its face.
    drawOverlayBox (g, isMouseOver, isButtonDown, button.isEnabled(), 0.0f, 0.0f, (float) button.getWidth(),
                    (float) button.getHeight());
}

void LookAndFeelOverlay::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    g.setFont (getButtonTextFont (button));

    const int w = button.getWidth();
    const int h = button.getHeight();
    // A button 24 high gives yIndent = min(4, 7) = 4: the white copy starts at 3 and the dark text
    // at 2, both 16 high, so white shows one pixel below the letters as if engraved. When pressed,
    // d moves both down by one.
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) h));
    const int d = isButtonDown ? 1 : 0;

    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 1, w - 2, h - 2 * yIndent, juce::Justification::centred,
                      2, 0.0f);

    g.setColour (LookAndFeelParts::buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 2, w - 2, h - 2 * yIndent, juce::Justification::centred,
                      2, 0.0f);
}

void LookAndFeelOverlay::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isButtonDown)
{
    const float t = 15.0f * scale;
    // Passing true for highlighted keeps the light face whenever the button is not pressed, so
    // hovering changes nothing.
    drawTickBox (g, button, 0.0f, 2.0f, t, t, button.getToggleState(), button.isEnabled(), true, isButtonDown);

    g.setFont (getRegularFont (14.0f * scale));

    // At scale 1 the circle is asked for at 15, x is 15 + 3 = 18 and the text starts at 22, clear
    // of the 17 that drawTickBox really covers.
    const int x = (int) t + (int) (3.5f * scale);
    const int textX = x + (int) (4.5f * scale);
    const int w = button.getWidth() - x;
    const int h = button.getHeight();

    // Dimmed as a disabled text button's text is; the white copy stays whole.
    g.setColour (juce::Colours::white);
    g.drawFittedText (button.getButtonText(), textX, 0, w, h, juce::Justification::centredLeft, 10, 0.0f);
    g.setColour (
        button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (button.getButtonText(), textX, 1, w, h, juce::Justification::centredLeft, 10, 0.0f);
}

void LookAndFeelOverlay::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const int h = button.getHeight();
    const juce::Font font (juce::jmin (13.0f, 0.6f * (float) h));
    const int textWidth = LookAndFeelParts::textWidthIn (font, button.getButtonText());
    button.setSize ((int) (8.5f * scale) + (int) (scale * ((float) juce::jmin (24, h) + 0.5f)) + textWidth, h);
}

void LookAndFeelOverlay::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                      bool ticked, bool isEnabled, bool highlighted, bool down)
{
    dimmedUnless (g, isEnabled,
                  [&]
                  {
                      const float s = scale;
                      const float bx = x;
                      const float by = y + s;
                      // The circle is drawn larger than asked, by 2 x scale each way, and one
                      // scale unit lower: at scale 1, 15 at y 2 becomes 17 at y 3.
                      const float bw = w + 2.0f * s;
                      const float bh = h + 2.0f * s;

                      g.setColour (juce::Colour (0x22000000));
                      fillEllipse (g, bx + 1.5f, by + 2.0f, bw - 2.0f, bh - 2.0f);
                      fillEllipse (g, bx + 2.5f, by + 3.0f, bw - 4.0f, bh - 4.0f);

                      g.setColour (juce::Colours::white);
                      fillEllipse (g, bx + 2.0f, by + 2.0f, bw - 4.0f, bh - 4.0f);

                      if (highlighted && !down)
                          g.setGradientFill (vertical (0xfff9f9f9, 2.0f, 0xffebebeb, h - 4.0f));
                      else
                          g.setGradientFill (vertical (0xffe7e7e7, 2.0f, 0xffd9d9d9, h - 4.0f));

                      fillEllipse (g, bx + 3.5f, by + 3.5f, bw - 7.0f, bh - 7.0f);

                      if (ticked)
                      {
                          g.setColour (juce::Colour (0x22000000));
                          // A box of 15 at scale 1 gives bw = 17 and a dot of 17 - 12 = 5,
                          // starting 6 in from the edge. The faint copy one pixel right and down
                          // goes first, as its shadow.
                          fillEllipse (g, bx + 6.0f * s + 1.0f, by + 6.0f * s + 1.0f, bw - 12.0f * s, bh - 12.0f * s);
                          g.setColour (juce::Colour (0xff000000));
                          fillEllipse (g, bx + 6.0f * s, by + 6.0f * s, bw - 12.0f * s, bh - 12.0f * s);
                      }
                  });
}

//==============================================================================
juce::AlertWindow* LookAndFeelOverlay::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3,
                                                          juce::MessageBoxIconType iconType, int numButtons,
                                                          juce::Component* associatedComponent)
{
    // The caller takes ownership of the window. With one, two or three buttons, the id 0 belongs
    // to the last one, which is also the one that Escape presses.
    auto* window = new juce::AlertWindow (title, message, iconType, associatedComponent);
    // Not opaque, so the round corners and the shadow of paintAlertBox can show what is behind;
    // drawAlertBox reads the flag at each paint, so a later change is respected.
    window->setOpaque (false);

    if (numButtons == 1)
    {
        window->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey),
                           juce::KeyPress (juce::KeyPress::returnKey));
        return window;
    }

    const juce::KeyPress key1 ((int) ascii::toLower (button1[0]), 0, 0);
    juce::KeyPress key2 ((int) ascii::toLower (button2[0]), 0, 0);

    // "Save" and "Skip" would both claim s; the first keeps it and the second is left with an
    // empty key, and so without a letter shortcut.
    if (key1 == key2)
        key2 = juce::KeyPress();

    // Return picks the first of two buttons but is not bound to any of three. A count outside 1 to
    // 3 leaves the window without buttons.
    if (numButtons == 2)
    {
        window->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), key1);
        window->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), key2);
    }
    else if (numButtons == 3)
    {
        window->addButton (button1, 1, key1);
        window->addButton (button2, 2, key2);
        window->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    return window;
}

void LookAndFeelOverlay::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    paintAlertBox (g, window.getWidth(), window.getHeight(), textArea, layout, window.isOpaque());
}

juce::Path LookAndFeelOverlay::getAlertBoxOutline (int width, int height) const
{
    // paintAlertBox fills this same path as the white rim, so a caller that shapes something to it
    // matches what is seen. The 2 pixels outside leave room for the shadow.
    juce::Path rim;
    rim.addRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, (float) width - 4.0f),
                             juce::jmax (0.0f, (float) height - 4.0f), 5.0f * scale);
    return rim;
}

void LookAndFeelOverlay::paintAlertBox (juce::Graphics& g, int width, int height, juce::Rectangle<int> textArea,
                                        juce::TextLayout& layout, bool opaqueWindow)
{
    const float s = scale;
    const auto w = (float) width;
    const auto h = (float) height;

    if (opaqueWindow)
    {
        // The rim's colour under its anti-aliased edge: the window is cut to the rim, and no
        // pixel it keeps may be see-through.
        g.fillAll (juce::Colours::white);
    }
    else
    {
        // Reaches one pixel beyond the rim at the sides and two below it (the rim ends at h - 2,
        // this at h), so it shows as a shadow beneath.
        g.setColour (juce::Colour (0x22000000));
        fillRounded (g, 1.0f, 2.0f, w - 2.0f, h - 2.0f, 6.0f * s);
    }

    g.setColour (juce::Colour (0xffffffff));
    g.fillPath (getAlertBoxOutline (width, height));
    g.setColour (juce::Colour (0xffeeeeee));
    fillRounded (g, 3.0f, 3.0f, w - 6.0f, h - 6.0f, 4.0f * s);

    // The title band. At scale 1 it is painted from 3 to 43 with the gradient running from 8 to
    // 34; the grey rectangle that follows covers it from 35 down, which hides its rounded lower
    // corners and leaves a straight edge.
    g.setGradientFill (
        vertical (0xffeeeeee, (float) ((int) (6.5f * s) + 2), 0xffd1d1d1, (float) ((int) (32.5f * s) + 2)));
    fillRounded (g, 3.0f, 3.0f, w - 6.0f, (float) (int) (40.5f * s), 4.0f * s);

    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (juce::Rectangle<float> (3.5f, 33.0f * s + 2.0f, juce::jmax (0.0f, w - 6.0f), 40.0f * s));

    // This is 34.5 at scale 1: a one-pixel line centred on the half fills a single row instead of
    // smearing over two. The dark lines fade out downwards beneath the white one, and together
    // they read as a groove.
    const float y0 = 32.0f * s + 2.5f;
    const auto line = [&] (juce::uint32 colour, float y)
    {
        g.setColour (juce::Colour (colour));
        g.drawLine (3.0f, y, w - 3.5f, y);
    };
    line (0x55000000, y0 + 1.0f);
    line (0x22000000, y0 + 2.0f);

    if (s == 1.0f) // exactly the 100 % scale
    {
        line (0x11000000, y0 + 3.0f);
    }
    else
    {
        line (0x15000000, y0 + 3.0f);
        line (0x10000000, y0 + 4.0f);
    }

    g.setColour (juce::Colours::white);
    g.drawLine (2.5f, y0, w - 2.5f, y0);

    layout.draw (g, textArea.toFloat().translated (0.0f, (float) (int) (0.5f * s)));
}

//==============================================================================
void LookAndFeelOverlay::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffe0e0e0));
    g.fillRect (0, 0, width, height);
}

void LookAndFeelOverlay::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;

    // The true counts focus in a child component as well. A read-only editor keeps the ordinary
    // outline even with focus, as nothing can be typed into it.
    if (editor.hasKeyboardFocus (true) && !editor.isReadOnly())
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
    else
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId).withMultipliedAlpha (0.75f));

    g.drawRect (0, 0, width, height, 1);

    const auto shadow = editor.findColour (juce::TextEditor::shadowColourId);
    // One pixel taller than the field, so the outermost bottom row of the two-pixel bevel falls
    // outside and is clipped: the shadow is heavier at the top, as if the field were sunk.
    juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 1, 2, shadow, shadow);
}

//==============================================================================
void LookAndFeelOverlay::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void LookAndFeelOverlay::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    LookAndFeelParts::drawUpDownArrow (g, width, height, isScrollUpArrow,
                                       findColour (juce::PopupMenu::backgroundColourId),
                                       findColour (juce::PopupMenu::textColourId));
}

void LookAndFeelOverlay::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = (int) (50.5f * scale);
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    // With a standard height of 13 the font comes down to 10, the row is 13 high and the width is
    // the text's plus 26. Without one, a font of 14 gives a row of 18 and adds 36.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (1.3f * font.getHeight());
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelOverlay::drawOverlayPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                   bool hasSubMenu, const juce::String& text,
                                                   const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                   const juce::Colour* textColour)
{
    // Naming the class makes this a direct call, so overrides of drawPopupMenuItem are passed by;
    // the fonts and colours that JUCE's code asks for on the way still come from this look.
    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                             shortcutKeyText, icon, textColour);
}

//==============================================================================
void LookAndFeelOverlay::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                       juce::ComboBox& box)
{
    // The box covers the combo box itself: at the arrow button's corner it would fall almost wholly
    // outside the component.
    drawOverlayBox (g, false, isButtonDown, box.isEnabled(), 0.0f, 0.0f, (float) width, (float) height);
}

juce::Label* LookAndFeelOverlay::createComboBoxTextBox (juce::ComboBox&)
{
    return new juce::Label();
}

void LookAndFeelOverlay::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // This is 2 at scale 1, which leaves one pixel on each side, and 5 at scale 2, where the right
    // and bottom margins grow to 4 while the left and top stay at 1.
    const int inset = (int) (2.5f * scale);
    label.setBounds (1, 1, box.getWidth() - inset, box.getHeight() - inset);
    label.setFont (getComboBoxFont (box));

    // The table's white combo text is unreadable on the pale box drawn under it: dark text, as
    // on the look's buttons, unless the combo box asks for its own colour.
    if (!box.isColourSpecified (juce::ComboBox::textColourId))
    {
        label.setColour (juce::Label::textColourId, juce::Colour (0xff111111u));
        label.setColour (juce::TextEditor::textColourId, juce::Colour (0xff111111u));
    }
}

//==============================================================================
void LookAndFeelOverlay::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // JUCE's alert boxes keep their message in a label for screen readers, every colour of it
    // see-through; our frame would draw a black box around the message.
    if (isSeeThrough (label))
        return;

    const auto colour =
        label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f);
    // A minimum of 1.0 forbids squeezing, so text that is too long is shortened instead.
    drawFramedLabel (g, label, true, colour, 1.0f);
}

// At rest a label gets its text and a black frame, whatever its outline colour. While an enabled
// label is edited, it gets only a frame in that outline colour, because the editor component shows
// the text.
void LookAndFeelOverlay::drawFramedLabel (juce::Graphics& g, juce::Label& label, bool fillBackground,
                                          juce::Colour textColour, float minimumHorizontalScale)
{
    const int w = label.getWidth();
    const int h = label.getHeight();

    if (fillBackground)
        g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (!label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setFont (font);
        g.setColour (textColour);
        // As many lines as fit whole, but at least one: 40 high with a font of 14 gives 2, and 10
        // high gives 1 instead of 0.
        g.drawFittedText (label.getText(), 0, 0, w, h, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) h / font.getHeight())), minimumHorizontalScale);
        g.setColour (juce::Colour (0xff000000));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (0, 0, w, h, 1);
}

//==============================================================================
void LookAndFeelOverlay::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The position arguments are unused: only a frame and its shadow are drawn. The ids belong to
    // TextEditor, so the slider is framed like a focused field unless it has those colours set
    // itself.
    g.setColour (slider.findColour (juce::TextEditor::focusedOutlineColourId));
    g.drawRect (0, 0, width, height, 2);

    const auto shadow = slider.findColour (juce::TextEditor::shadowColourId).withMultipliedAlpha (0.75f);
    juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 4, shadow, shadow);
}

juce::Label* LookAndFeelOverlay::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new juce::Label();
    // In a LinearBar the text lies on top of the bar, so its background is clear, and the editor's
    // is only 70 % solid, which lets the bar show while a value is typed.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;

    label->setFont (getRegularFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    label->setColour (juce::Label::backgroundColourId,
                      bar ? juce::Colours::transparentBlack
                          : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId,
                      slider.findColour (juce::Slider::textBoxBackgroundColourId).withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    label->setSize (50, 20);
    return label;
}

//==============================================================================
juce::TextLayout LookAndFeelOverlay::makeTooltipLayout (const juce::String& text, juce::Colour colour)
{
    // The width is 300 at scale 1 and 601 at scale 2. Measuring and drawing both come through
    // here, so a tooltip breaks its lines the same way in both.
    return LookAndFeelParts::tooltipLayout (text, getRegularFont (14.0f * scale), colour,
                                            (float) (int) (300.5f * scale), false);
}

juce::Rectangle<int> LookAndFeelOverlay::getTooltipBounds (const juce::String& tipText, juce::Point<int>,
                                                           juce::Rectangle<int>)
{
    const auto layout = makeTooltipLayout (tipText, juce::Colour (0xff000000));
    return { 0, 0, (int) layout.getWidth(), (int) layout.getHeight() };
}

void LookAndFeelOverlay::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    makeTooltipLayout (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

//==============================================================================
void LookAndFeelOverlay::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width,
                                                     int height, int titleSpaceX, int, const juce::Image*, bool)
{
    const float s = scale;
    // The same gradient as the title band of paintAlertBox but two pixels higher: from 6 to 32 at
    // scale 1, with the body grey covering it from 33.5 down.
    g.setGradientFill (vertical (0xffffffff, (float) (int) (6.5f * s), 0xffd1d1d1, (float) (int) (32.5f * s)));
    g.fillRect (0, 0, width, 2 * height);

    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (
        juce::Rectangle<float> (0.5f, 33.0f * s + 0.5f, (float) juce::jmax (0, width - 2), (float) (2 * height)));

    g.setFont (getSemiBoldFont (16.0f * s));
    const int x = titleSpaceX + (int) (10.5f * s);
    g.setColour (juce::Colours::white);
    g.drawText (window.getName(), x, 1, width, height, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff111111));
    g.drawText (window.getName(), x, 0, width, height, juce::Justification::centredLeft, true);
}

juce::Button* LookAndFeelOverlay::createDocumentWindowButton (int buttonType)
{
    // The other button types get nullptr, which leaves the window without them; the caller owns
    // the close button.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    const juce::Colour colour (0xff050505);
    auto* button = new juce::ShapeButton ("close", colour, colour, colour);

    juce::Path cross;
    // The cross is in unit coordinates and scaled by the button: the first true sizes the button
    // to the path for now, the second keeps its proportions, so it stays square in the wide bounds
    // that positionDocumentWindowButtons sets.
    cross.addLineSegment ({ 0.25f, 0.25f, 0.75f, 0.75f }, 0.1f);
    cross.addLineSegment ({ 0.75f, 0.25f, 0.25f, 0.75f }, 0.1f);
    button->setShape (cross, true, true, false);
    return button;
}

void LookAndFeelOverlay::positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int w, int h,
                                                        juce::Button*, juce::Button*, juce::Button* closeButton, bool)
{
    if (closeButton == nullptr)
        return;

    // For a bar 32 high at scale 1, bw is 32 - 4 = 28 and bh is 12; the button starts 28 + 7 + 3 =
    // 38 left of the right end and 11 down.
    const int bw = h - h / 8;
    const int bh = (int) ((float) h / 2.6f);
    closeButton->setBounds (x + w - bw - bw / 4 - (int) (3.5f * scale), y + bh - 1, bw, bh);
}
} // namespace kestrune
