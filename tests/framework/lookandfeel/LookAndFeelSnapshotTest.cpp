/*
 * Renders real JUCE controls and directly called painters into images, one per test and scale.
 * Each test creates its look-and-feels, sets their scale, fills a Board with controls, optionally
 * gives it a callback for painters that have no control, and hands it to save. The looks are
 * declared before the Board, so they outlive the controls that refer to them. The callbacks
 * capture local variables by reference, so save has to run while those are still in scope.
 */
#include "framework/lookandfeel/IconTypeface.h"
#include "framework/lookandfeel/LfBubbleTextEditor.h"
#include "framework/lookandfeel/LfTextEditor.h"
#include "framework/lookandfeel/LookAndFeelBigLabel.h"
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/lookandfeel/LookAndFeelOverlayButton.h"
#include "framework/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"
#include "support/PaintBench.h"

#include <gtest/gtest.h>

#include <memory>

// Every painter at the three UI scales, written to the build's snapshot folder for review. The
// checks here are coarse (something was painted where the control is); the exact geometry is
// tested painter by painter elsewhere.

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Shared by all the tests below, each of which builds its looks and its Board afresh for every
// scale.
const float scales[] = { 1.0f, 1.25f, 1.5f };

// Turns a length in unscaled units into whole pixels, rounding to the nearest: 715 at 1.25 is
// 893.75 and gives 894. Positions and sizes are rounded separately, so gaps may differ by a pixel
// between scales.
int px (float v, float scale)
{
    return juce::roundToInt (v * scale);
}

/** A background with controls on it and, optionally, painters called directly. */
struct Board final : juce::Component
{
    juce::Colour background;
    // Runs after the background fill and before the controls are painted, because JUCE paints
    // children after their parent. It may be left empty.
    std::function<void (juce::Graphics&)> extra;
    // Owns the controls, as a JUCE component does not delete its children. Being a member, it is
    // destroyed before the Component base, so each control can still leave its parent properly.
    std::vector<std::unique_ptr<juce::Component>> controls;

    // Takes ownership of a control, gives it its look and bounds and shows it. The look is only
    // referred to and must outlive the Board. The returned reference stays valid after the move
    // below, since moving a unique_ptr does not move the object it points to.
    template <typename C>
    C& add (std::unique_ptr<C> c, juce::LookAndFeel& lf, juce::Rectangle<int> bounds)
    {
        auto& ref = *c;
        c->setLookAndFeel (&lf);
        c->setBounds (bounds);
        addAndMakeVisible (*c);

        // A text editor colours its text when the text goes in, before it had this look.
        if (auto* e = dynamic_cast<juce::TextEditor*> (c.get()))
            e->applyColourToAllText (e->findColour (juce::TextEditor::textColourId));

        // Has to come last, because c is empty once it has been moved from.
        controls.push_back (std::move (c));
        return ref;
    }

    // Detaches each control from its look before the controls themselves are destroyed, so none of
    // them still refers to a look that the test is about to destroy.
    ~Board() override
    {
        for (auto& c : controls)
            c->setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);
        // Calling an empty std::function would throw, and a board without direct painters leaves
        // this one unset.
        if (extra)
            extra (g);
    }
};

// The text also becomes the component's name, which save prints when a control has painted
// nothing.
std::unique_ptr<juce::TextButton> textButton (const juce::String& text, bool enabled = true)
{
    auto b = std::make_unique<juce::TextButton> (text);
    b->setButtonText (text);
    b->setEnabled (enabled);
    return b;
}

// The state is set without a notification, so no click or state listeners run while the board is
// being built.
std::unique_ptr<juce::ToggleButton> toggle (const juce::String& text, bool on, bool enabled = true)
{
    auto b = std::make_unique<juce::ToggleButton> (text);
    b->setToggleState (on, juce::dontSendNotification);
    b->setEnabled (enabled);
    return b;
}

std::unique_ptr<juce::Label> label (const juce::String& text, bool enabled = true)
{
    auto l = std::make_unique<juce::Label> (text, text);
    l->setEnabled (enabled);
    return l;
}

std::unique_ptr<juce::ComboBox> combo (const juce::String& text)
{
    auto c = std::make_unique<juce::ComboBox>();
    c->addItem (text, 1);
    // Ids start at 1 because a ComboBox uses 0 to mean that nothing is selected.
    c->setSelectedId (1, juce::dontSendNotification);
    return c;
}

// The text goes in without a change message. The editor has no name, so a failure in save shows
// only the snapshot's name for it.
std::unique_ptr<juce::TextEditor> editor (const juce::String& text)
{
    auto e = std::make_unique<juce::TextEditor>();
    e->setText (text, false);
    return e;
}

/** Paints a popup menu as JUCE would: background, then each item at its ideal height. */
void paintMenu (juce::Graphics& g, juce::LookAndFeel& lf, juce::Rectangle<int> area)
{
    struct Item
    {
        const char* text;
        bool separator, active, highlighted, ticked, subMenu;
        const char* shortcut;
    };
    // The rows cover a plain item, a separator, a highlighted item, an inactive one, a ticked one
    // with a submenu and one with shortcut text.
    const Item items[] = {
        { "Reset to Original State", false, true, false, false, false, "" },
        { "", true, true, false, false, false, "" },
        { "Save As New Global User Preset...", false, true, true, false, false, "" },
        { "Delete Selected User Preset", false, false, false, false, false, "" },
        { "UI Scale", false, true, false, true, true, "" },
        { "Copy State (Ctrl+C)", false, true, false, false, false, "Ctrl+C" },
    };

    // Restores the caller's origin and clip region on return, so several painters can share one
    // Graphics.
    juce::Graphics::ScopedSaveState state (g);
    // The origin moves first, so the clip region and everything after it use coordinates relative
    // to the menu. Rows that run past the area are cut off.
    g.setOrigin (area.getPosition());
    g.reduceClipRegion (0, 0, area.getWidth(), area.getHeight());
    lf.drawPopupMenuBackground (g, area.getWidth(), area.getHeight());

    // The top margin and the header height are plain pixels and do not follow the scale. The first
    // item therefore starts at 4 + 22 = 26 at every scale, and only the item heights come from the
    // look.
    int y = 4;
    lf.drawPopupMenuSectionHeader (g, { 0, y, area.getWidth(), 22 }, "Presets");
    y += 22;

    for (const auto& item : items)
    {
        int w = 0, h = 0;
        // Only the height is used, since a row always takes the full width of the area. The
        // separator flag is passed too, because a separator may have a height of its own.
        lf.getIdealPopupMenuItemSize (item.text, item.separator, 0, w, h);
        lf.drawPopupMenuItem (g, { 0, y, area.getWidth(), h }, item.separator, item.active, item.highlighted,
                              item.ticked, item.subMenu, item.text, item.shortcut, nullptr, nullptr);
        y += h;
    }

    // setOrigin adds to the current origin, so this is the bottom 16 pixels of the menu and not of
    // the board. The final false asks for the arrow that scrolls down.
    g.setOrigin ({ 0, area.getHeight() - 16 });
    lf.drawPopupMenuUpDownArrow (g, area.getWidth(), 16, false);
}

void paintTooltip (juce::Graphics& g, juce::LookAndFeel& lf, juce::Point<int> at, const juce::String& text)
{
    // With an empty pointer position and parent area, only the size of the result is of use here;
    // the place comes from the at argument.
    const auto bounds = lf.getTooltipBounds (text, {}, {});
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (at);
    g.reduceClipRegion (0, 0, bounds.getWidth(), bounds.getHeight()); // a tooltip fills its whole window
    lf.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
}

// Paints the board once, writes the image and then checks it. Writing comes first so that the
// picture is there to look at even when a check fails, and EXPECT lets the loop report each blank
// control instead of stopping at the first.
void save (Board& board, const char* name, float scale)
{
    const auto image = PaintBench::snapshot (board);
    PaintBench::saveSnapshot (image, "LookAndFeel", name, scale);

    // Every control painted something.
    for (auto& c : board.controls)
        EXPECT_GT (PaintBench::countPaintedPixels (image, c->getBounds()), 0) << name << " " << c->getName();
}
} // namespace

TEST (LookAndFeelSnapshotTest, ContextMenu)
{
    for (const float s : scales)
    {
        LookAndFeelContextMenu lf;
        lf.scale = s;
        // Declared after the look so that it is destroyed first, while the look still exists. The
        // other tests keep the same order.
        Board board;
        board.background = juce::Colour (0xff3a3f44);
        board.setSize (px (620, s), px (260, s));
        board.extra = [&] (juce::Graphics& g)
        {
            paintMenu (g, lf, { px (10, s), px (10, s), px (300, s), px (200, s) });
            paintTooltip (g, lf, { px (330, s), px (150, s) }, "Right-click for the preset menu");
        };
        board.add (textButton ("White text"), lf, { px (330, s), px (10, s), px (120, s), px (26, s) });
        board.add (textButton ("Disabled", false), lf, { px (460, s), px (10, s), px (120, s), px (26, s) });
        save (board, "ContextMenu", s);
    }
}

TEST (LookAndFeelSnapshotTest, Overlay)
{
    for (const float s : scales)
    {
        LookAndFeelOverlay lf;
        LookAndFeelOverlay dialogLook;
        // Each look holds its own scale, so the one used for the title bar needs setting as well.
        lf.scale = dialogLook.scale = s;
        Board board;
        board.background = juce::Colour (0xfff0f0f0);
        board.setSize (px (640, s), px (420, s));

        // A running left edge: at scale 1 the buttons start at 10 and 140, which leaves a gap of
        // 10 after a width of 120.
        int x = px (10, s);
        for (const auto& [text, enabled] : { std::pair{ "Create preset", true }, std::pair{ "Cancel", false } })
        {
            board.add (textButton (text, enabled), lf, { x, px (10, s), px (120, s), px (24, s) });
            x += px (130, s);
        }
        board.add (toggle ("Check for updates", true), lf, { px (340, s), px (44, s), px (180, s), px (24, s) });
        board.add (toggle ("Velocity mode", false), lf, { px (340, s), px (76, s), px (180, s), px (24, s) });
        board.add (combo ("Linear"), lf, { px (10, s), px (44, s), px (150, s), px (24, s) });
        board.add (editor ("My preset"), lf, { px (170, s), px (44, s), px (150, s), px (24, s) });
        board.add (label ("A label"), lf, { px (10, s), px (80, s), px (150, s), px (24, s) });
        board.add (label ("Disabled label", false), lf, { px (170, s), px (80, s), px (150, s), px (24, s) });

        juce::TextLayout layout;
        juce::AttributedString message;
        message.append ("You are about to delete \"Warm\", are you sure?", lf.getAlertWindowMessageFont(),
                        juce::Colour (0xff111111));
        // The wrapping width must equal the width of the text area given to paintAlertBox below,
        // 260 units, or the lines would be broken for a different box.
        layout.createLayout (message, (float) px (260, s));

        // Supplies the title for the title bar painter. It has no buttons and is not added to the
        // desktop, so no native window opens.
        juce::DocumentWindow window ("Share State", juce::Colours::white, 0, false);

        board.extra = [&] (juce::Graphics& g)
        {
            {
                // Each block saves and restores the state, because origins add up: without this
                // the title bar would start from the alert box's corner.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin ({ px (10, s), px (120, s) });
                lf.paintAlertBox (g, px (300, s), px (150, s), { px (20, s), px (50, s), px (260, s), px (60, s) },
                                  layout);
            }
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin ({ px (330, s), px (120, s) });
                g.reduceClipRegion (0, 0, px (300, s), px (26, s));
                dialogLook.drawDocumentWindowTitleBar (window, g, px (300, s), px (26, s), 0, px (300, s), nullptr,
                                                       true);
            }
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin ({ px (330, s), px (160, s) });
                // Three boxes 80 wide at offsets 0, 90 and 180, each with a different set of
                // flags, so they can be compared side by side.
                lf.drawOverlayBox (g, true, false, true, 0.0f, 0.0f, (float) px (80, s), (float) px (20, s));
                lf.drawOverlayBox (g, false, true, true, (float) px (90, s), 0.0f, (float) px (80, s),
                                   (float) px (20, s));
                lf.drawOverlayBox (g, false, false, false, (float) px (180, s), 0.0f, (float) px (80, s),
                                   (float) px (20, s));
            }
            paintMenu (g, lf, { px (330, s), px (200, s), px (280, s), px (200, s) });
            paintTooltip (g, lf, { px (10, s), px (290, s) }, "Hover help: the tip opens at its parent's origin");
        };
        save (board, "Overlay", s);
    }
}

TEST (LookAndFeelSnapshotTest, OverlayButtonAndBigLabel)
{
    for (const float s : scales)
    {
        LookAndFeelOverlayButton lf;
        LookAndFeelBigLabel big;
        lf.scale = big.scale = s;
        Board board;
        board.background = juce::Colour (0xffe4e4e4);
        board.setSize (px (520, s), px (140, s));
        board.add (label ("Settings"), big, { px (10, s), px (6, s), px (300, s), px (44, s) });
        board.add (textButton ("Visit website"), lf, { px (10, s), px (56, s), px (140, s), px (26, s) });
        board.add (toggle ("Linear", true), lf, { px (160, s), px (56, s), px (100, s), px (26, s) });
        board.add (toggle ("Velocity", false), lf, { px (270, s), px (56, s), px (100, s), px (26, s) });
        board.add (label ("Knob sensitivity"), lf, { px (10, s), px (96, s), px (200, s), px (26, s) });
        board.add (label ("Disabled", false), lf, { px (220, s), px (96, s), px (200, s), px (26, s) });
        // This board sets no callback, so the picture shows the background and the controls alone.
        save (board, "OverlayButton", s);
    }
}

TEST (LookAndFeelSnapshotTest, OverlayVariants)
{
    for (const float s : scales)
    {
        LfTextEditor textEditor;
        LfBubbleTextEditor bubble;
        LookAndFeelOverlayCheckbox checkbox;
        LookAndFeelOverlaySymbol symbol;
        textEditor.scale = bubble.scale = checkbox.scale = symbol.scale = s;

        Board board;
        board.background = juce::Colour (0xfff0f0f0);
        board.setSize (px (520, s), px (130, s));
        board.add (editor ("Preset name"), textEditor, { px (10, s), px (10, s), px (150, s), px (24, s) });
        board.add (label ("Squeezed label text"), textEditor, { px (170, s), px (10, s), px (120, s), px (24, s) });
        board.add (editor ("Help text"), bubble, { px (300, s), px (10, s), px (150, s), px (24, s) });
        board.add (toggle ("Ticked", true), checkbox, { px (10, s), px (44, s), px (120, s), px (26, s) });
        board.add (toggle ("Not ticked", false), checkbox, { px (140, s), px (44, s), px (120, s), px (26, s) });
        // Symbol looks take the icon from the button's text, so the character code is passed where
        // a caption would otherwise go.
        board.add (textButton (juce::String::charToString (0xf00d)), symbol,
                   { px (280, s), px (44, s), px (30, s), px (26, s) });
        board.add (toggle (juce::String::charToString (0xf063), true), symbol,
                   { px (320, s), px (44, s), px (30, s), px (26, s) });
        board.add (toggle (juce::String::charToString (0xf013), false), symbol,
                   { px (360, s), px (44, s), px (30, s), px (26, s) });

        board.extra = [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            // The bound must match the number of entries in glyphs below.
            for (int i = 0; i < 6; ++i)
            {
                const juce::juce_wchar glyphs[] = { 0xf00c, 0xf00d, 0xf013, 0xf07c, 0xf0ac, 0xf128 };
                // Cells are 28 wide at steps of 30. At scale 1.5, the third one starts at px (70,
                // 1.5) = 105.
                drawIconGlyph (g, glyphs[i], 14.0f * s,
                               juce::Rectangle<float> ((float) px (10 + 30 * i, s), (float) px (90, s),
                                                       (float) px (28, s), (float) px (28, s)));
            }
        };
        save (board, "OverlayVariants", s);
    }
}

TEST (LookAndFeelSnapshotTest, Toolbar)
{
    for (const float s : scales)
    {
        LookAndFeelToolbar lf;
        LookAndFeelToolbarSymbol symbol;
        LookAndFeelToolbarAB ab;
        LookAndFeelToolbarBA ba;
        lf.scale = symbol.scale = ab.scale = ba.scale = s;

        Board board;
        board.background = juce::Colour (0xff2b2e31);
        board.setSize (px (715, s), px (280, s));

        const int h = px (22, s);
        const int y = px (4, s);
        int x = px (6, s);
        // Hands out the next slot in the top row and moves x past it, so the order of the calls is
        // the order from left to right. Widths are unscaled: at 1.5, next (50) returns a slot 75
        // wide and advances x by 81, leaving a gap of 6.
        const auto next = [&] (int w)
        {
            const juce::Rectangle<int> r (x, y, px (w, s), h);
            x += px (w + 4, s);
            return r;
        };

        board.add (textButton ("Undo"), lf, next (50));
        board.add (textButton ("Redo", false), lf, next (50));
        board.add (toggle (juce::String::charToString (0xf060), false), symbol, next (24));
        board.add (toggle (juce::String::charToString (0xf061), false), symbol, next (24));
        board.add (combo ("Default"), lf, next (200));
        board.add (toggle (juce::String::charToString (0xf0d8), true), symbol, next (24));
        board.add (toggle ("A", true), lf, next (30));
        board.add (toggle ("B", false), lf, next (30));
        // These two have no text, because their looks draw the letters A and B themselves. The
        // second is also disabled.
        board.add (toggle ({}, false), ab, next (40));
        board.add (toggle ({}, false, false), ba, next (40));
        board.add (toggle (juce::String::charToString (0xf004), false), symbol, next (24));
        board.add (label ("Latency 183"), lf, { px (6, s), px (34, s), px (120, s), h });
        board.add (editor ("Name"), lf, { px (136, s), px (34, s), px (120, s), h });

        board.extra = [&] (juce::Graphics& g)
        {
            paintMenu (g, lf, { px (6, s), px (64, s), px (300, s), px (200, s) });
            // Unlike in paintTooltip, the returned position is used as well, so the picture also
            // shows how far the tip sits from a pointer at (320, 64).
            const auto tip = lf.getTooltipBounds ("Undo: Set Gain to 3.0 dB", { px (320, s), px (64, s) }, {});
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (tip.getPosition());
            g.reduceClipRegion (0, 0, tip.getWidth(), tip.getHeight());
            lf.drawTooltip (g, "Undo: Set Gain to 3.0 dB", tip.getWidth(), tip.getHeight());
        };
        save (board, "Toolbar", s);
    }
}
} // namespace kestrune
