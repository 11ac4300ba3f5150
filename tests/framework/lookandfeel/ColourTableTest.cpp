/*
 * Compares the colours that look-and-feel objects give out with tables written down here. The
 * tables are parsed into maps from entry number to ARGB value, and tableIds turns the same number,
 * less one, into a colour id, so both must keep one order. classes() joins a factory to each
 * expected map; the first two tests build new objects from it and query them by id, with a plain
 * LookAndFeel_V4 as the reference where no table applies. The later tests check a few literal
 * values, the scale member and the ColourTable functions.
 */
#include "framework/lookandfeel/ColourTable.h"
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

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace kestrune
{
using namespace juce;

namespace
{
// The 98 colour ids in table order, by JUCE's names (plain numbers for modules we do not build).
const int tableIds[98] = {
    TextButton::buttonColourId,
    TextButton::buttonOnColourId,
    TextButton::textColourOnId,
    TextButton::textColourOffId,
    ToggleButton::textColourId,
    TextEditor::backgroundColourId,
    TextEditor::textColourId,
    TextEditor::highlightColourId,
    TextEditor::highlightedTextColourId,
    TextEditor::outlineColourId,
    TextEditor::focusedOutlineColourId,
    TextEditor::shadowColourId,
    CaretComponent::caretColourId,
    Label::backgroundColourId,
    Label::textColourId,
    Label::outlineColourId,
    ScrollBar::backgroundColourId,
    ScrollBar::thumbColourId,
    TreeView::linesColourId,
    TreeView::backgroundColourId,
    TreeView::dragAndDropIndicatorColourId,
    PopupMenu::backgroundColourId,
    PopupMenu::textColourId,
    PopupMenu::headerTextColourId,
    PopupMenu::highlightedTextColourId,
    PopupMenu::highlightedBackgroundColourId,
    ComboBox::buttonColourId,
    ComboBox::outlineColourId,
    ComboBox::textColourId,
    ComboBox::backgroundColourId,
    ComboBox::arrowColourId,
    TextPropertyComponent::backgroundColourId,
    TextPropertyComponent::textColourId,
    TextPropertyComponent::outlineColourId,
    ListBox::backgroundColourId,
    ListBox::outlineColourId,
    ListBox::textColourId,
    Slider::backgroundColourId,
    Slider::thumbColourId,
    Slider::trackColourId,
    Slider::rotarySliderFillColourId,
    Slider::rotarySliderOutlineColourId,
    Slider::textBoxTextColourId,
    Slider::textBoxBackgroundColourId,
    Slider::textBoxHighlightColourId,
    Slider::textBoxOutlineColourId,
    ResizableWindow::backgroundColourId,
    AlertWindow::backgroundColourId,
    AlertWindow::textColourId,
    AlertWindow::outlineColourId,
    ProgressBar::backgroundColourId,
    ProgressBar::foregroundColourId,
    TooltipWindow::backgroundColourId,
    TooltipWindow::textColourId,
    TooltipWindow::outlineColourId,
    TabbedComponent::backgroundColourId,
    TabbedComponent::outlineColourId,
    TabbedButtonBar::tabOutlineColourId,
    TabbedButtonBar::frontOutlineColourId,
    Toolbar::backgroundColourId,
    Toolbar::separatorColourId,
    Toolbar::buttonMouseOverBackgroundColourId,
    Toolbar::buttonMouseDownBackgroundColourId,
    Toolbar::labelTextColourId,
    Toolbar::editingModeOutlineColourId,
    DrawableButton::textColourId,
    DrawableButton::textColourOnId,
    DrawableButton::backgroundColourId,
    DrawableButton::backgroundOnColourId,
    HyperlinkButton::textColourId,
    GroupComponent::outlineColourId,
    GroupComponent::textColourId,
    BubbleComponent::backgroundColourId,
    BubbleComponent::outlineColourId,
    DirectoryContentsDisplayComponent::highlightColourId,
    DirectoryContentsDisplayComponent::textColourId,
    Label::textWhenEditingColourId,
    0x1000440,
    0x1000441, // lasso
    0x1005000,
    0x1005001,
    0x1005002,
    0x1005003,
    0x1005004,
    0x1005005,
    0x1005006,
    0x1005007,
    0x1004500,
    0x1004502,
    0x1004503,
    0x1004504,
    0x1004505,
    0x1007000,
    0x1007001,
    0x100ad00,
    0x100ad01,
    FileSearchPathListComponent::backgroundColourId,
    FileChooserDialogBox::titleTextColourId,
};

// The values as the tables are written down: "first-last: word word ...; ...", entries numbered from 1.
const char* const contextMenuColours =
    "1-4: ffffffff ffffffff ffffffff ffffffff; 5: ffffffff; "
    "6-12: ffe0e0e0 ff000000 ffaaaaaa ff000000 00000000 00000000 38000000; 13: ff000000; "
    "14-16: 00000000 ffffffff 00000000; 17-18: 00000000 ffffffff; 19-21: 4c000000 00000000 80ff0000; "
    "22-26: ffffffff ff000000 ff000000 ff000000 ffe0e0e0; "
    "27-31: ffbbbbff b2808080 ffffffff ff000000 99000000; 32-34: ffffffff ff000000 b2808080; "
    "35-37: ffffffff b2808080 ff000000; "
    "38-46: 00000000 ffffffff 7fffffff 7f0000ff 66000000 ff000000 ffffffff ffaaaaaa b2808080; "
    "47: ff777777; 48-50: ffededed ff000000 ff666666; 51-52: ffeeeeee ffaaaaee; "
    "53-55: ffffffff ff000000 4c000000; 56-57: 00000000 ff777777; 58-59: 80000000 90000000; "
    "60-65: fff6f8f9 4c000000 4c0000ff 800000ff ff000000 ffff0000; "
    "66-69: ff000000 ff000000 00000000 aabbbbff; 70: cc1111ee; 71-72: 66000000 ff000000; "
    "73-74: eeeeeebb 77000000; 75-76: ffaaaaaa ff000000; 77: ff000000; 78-79: 66dddddd 99111111; "
    "80-87: ffffffff ff000000 66000000 80ffff00 ffb6b600 ff000000 ffd3d3d3 ff000000; "
    "88-92: ffffffff ffaaaaaa ff000000 44999999 44000000; 93-94: ffe5e5e5 ffffffff; "
    "95-96: 00000000 ff000000; 97: ffffffff; 98: ff000000; ";

// A whole table for LookAndFeelOverlayButton, not derived from overlayColours: entry 1 is ffffffff
// here but ff111111 there. A change to the overlay's values leaves this one as it is.
const char* const overlayButtonColours =
    "1-4: ffffffff ffffffff ffffffff ffffffff; 5: ff000000; "
    "6-12: ffffffff ff000000 ff000000 ffffffff 00000000 ffffffff 38000000; 13: ff000000; "
    "14-16: 00000000 ff000000 00000000; 17-18: 00000000 ffffffff; 19-21: 4c000000 00000000 80ff0000; "
    "22-26: ff383838 ffffffff 66ffffff ffffffff 99222222; "
    "27-31: ffbbbbff 99808080 ffffffff ff000000 99000000; 32-34: ffffffff ff000000 99808080; "
    "35-37: ffffffff 99808080 ff000000; "
    "38-46: 00000000 ffffffff 7fffffff 7f0000ff 66000000 ff000000 ffffffff ff000000 99808080; "
    "47: ff777777; 48-50: ffededed ff000000 ff666666; 51-52: ffeeeeee ffaaaaee; "
    "53-55: ffffffff ff000000 4c000000; 56-57: 00000000 ff777777; 58-59: 80000000 90000000; "
    "60-65: fff6f8f9 4c000000 4c0000ff 800000ff ff000000 ffff0000; "
    "66-69: ff000000 ff000000 00000000 aabbbbff; 70: cc1111ee; 71-72: 66000000 ff000000; "
    "73-74: eeeeeebb 77000000; 75-76: ff000000 ff000000; 77: ff000000; 78-79: 66dddddd 99111111; "
    "80-87: ffffffff ff000000 66000000 80ffff00 ffb6b600 ff000000 ffd3d3d3 ff000000; "
    "88-92: ffffffff ff000000 ff000000 44999999 44000000; 93-94: ffe5e5e5 ffffffff; "
    "95-96: 00000000 ff000000; 97: ffffffff; 98: ff000000; ";

// Five classes rest on this table: LookAndFeelOverlay and LookAndFeelOverlaySymbol take it as it
// stands, the two text editors and the checkbox through overlayVariant. An edit here moves the
// expectation for all five, except in entries that variantChanges replaces for the last three.
const char* const overlayColours =
    "1-4: ff111111 ff111111 ff111111 ff111111; 5: ff000000; "
    "6-12: fff2f2f2 ff222222 20000000 ff000000 00000000 00000000 30000000; 13: ff000000; "
    "14-16: 00000000 ff000000 00000000; 17-18: 00000000 aa222222; 19-21: 4c000000 00000000 80ff0000; "
    "22-26: ff383838 ffffffff 66ffffff ffffffff 99222222; "
    "27-31: ffbbbbff 00000000 ffffffff ff000000 99000000; 32-34: ffffffff ff000000 00000000; "
    "35-37: ffffffff 00000000 ff000000; "
    "38-46: 00000000 00000000 00ffffff 7f0000ff 00000000 ff000000 ffffffff 00000000 00000000; "
    "47: ff777777; 48-50: ffededed ff111111 ffffffff; 51-52: ffeeeeee ffaaaaee; "
    "53-55: ffffffff ff000000 4c000000; 56-57: 00000000 ff777777; 58-59: 80000000 90000000; "
    "60-65: fff6f8f9 4c000000 4c0000ff 800000ff ff000000 ffff0000; "
    "66-69: ff000000 ff000000 00000000 aabbbbff; 70: cc1111ee; 71-72: 66000000 ff000000; "
    "73-74: eeeeeebb 77000000; 75-76: 20000000 ff000000; 77: ff000000; 78-79: 66dddddd 99111111; "
    "80-87: ffffffff ff000000 66000000 80ffff00 ffb6b600 ff000000 ffd3d3d3 ff000000; "
    "88-92: ffffffff 20000000 ff000000 44999999 44000000; 93-94: ffe5e5e5 ffffffff; "
    "95-96: 00000000 ff000000; 97: ffffffff; 98: ff000000; ";

// Shared by the four toolbar classes, so a colour that differs in one of them needs a table of its
// own or a list of changes.
const char* const toolbarColours =
    "1-4: ff666666 ffffffff ffffffff ffffffff; 5: ffffffff; "
    "6-12: ffffffff ff000000 ff000000 ffffffff 00000000 ff666666 38000000; 13: ff000000; "
    "14-16: 00000000 ffffffff 00000000; 17-18: 00000000 ffffffff; 19-21: 4c000000 00000000 80ff0000; "
    "22-26: ff323232 ffffffff 66ffffff ffffffff 99222222; "
    "27-31: ffbbbbff 99808080 ffffffff ff000000 99000000; 32-34: ffffffff ff000000 99808080; "
    "35-37: ffffffff 99808080 ff000000; "
    "38-46: 00000000 ff666666 7fffffff 7f0000ff 66000000 ff000000 ffffffff ff000000 99808080; "
    "47: ff777777; 48-50: ffededed ff000000 ff666666; 51-52: ffeeeeee ffaaaaee; "
    "53-55: ffffffff ff000000 4c000000; 56-57: 00000000 ff777777; 58-59: 80000000 90000000; "
    "60-65: fff6f8f9 20000000 4c0000ff 800000ff ff000000 ffff0000; "
    "66-69: ff000000 ff000000 00000000 aabbbbff; 70: cc1111ee; 71-72: 66000000 ff000000; "
    "73-74: eeeeeebb 77000000; 75-76: ff000000 ff000000; 77: ff000000; 78-79: 66dddddd 99111111; "
    "80-87: ffffffff ff000000 66000000 80ffff00 ffb6b600 ff000000 ffd3d3d3 ff000000; "
    "88-92: ffffffff ff000000 ff000000 44999999 44000000; 93-94: ffe5e5e5 ffffffff; "
    "95-96: 00000000 ff000000; 97: ffffffff; 98: ff000000; ";
// Splits the text at semicolons, reads the first entry number before the colon and gives the words
// after it consecutive numbers from there. "6-12: ffe0e0e0 ff000000 ..." stores 0xffe0e0e0 under 6
// and 0xff000000 under 7. An entry listed twice keeps its later value.
std::map<int, uint32> parseValues (const char* grouped)
{
    std::map<int, uint32> values;

    for (const auto& group : StringArray::fromTokens (grouped, ";", {}))
    {
        // The tables end in "; ", which leaves a last token of one space. Without this test it
        // would be read as entry 0 with no words and fail the count check below.
        if (group.trim().isEmpty())
            continue;

        const auto range = group.upToFirstOccurrenceOf (":", false, false).trim();
        int entry = range.upToFirstOccurrenceOf ("-", false, false).getIntValue();
        // Without a hyphen, upToFirstOccurrenceOf returns the whole string but
        // fromFirstOccurrenceOf an empty one, which would be read as 0. So "5" takes its last
        // entry from its first, while "19-21" gives 19 and 21.
        const int last = range.contains ("-") ? range.fromFirstOccurrenceOf ("-", false, false).getIntValue() : entry;

        // The space after the colon yields an empty token, which must not use up an entry number.
        for (const auto& word : StringArray::fromTokens (group.fromFirstOccurrenceOf (":", false, false), " ", {}))
            if (word.isNotEmpty())
                values[entry++] = (uint32) word.getHexValue64();

        // The loop leaves entry one past the last number filled: three words for "19-21" end at
        // 22. A missing or extra word fails here with its range printed. A gap between two ranges
        // is not seen here, but makes expected.at throw in the first test.
        EXPECT_EQ (entry, last + 1) << range;
    }

    return values;
}

// Where the overlay variants differ from the overlay's table: entry, LfTextEditor, LfBubbleTextEditor, checkbox.
const struct
{
    int entry;
    // Full ARGB values that replace the overlay's. The text editor and the checkbox agree in every
    // row; the bubble differs from them at entries 7 and 15, where it has 0xFF000000 in place of
    // 0xFF111111.
    uint32 textEditor, bubble, checkbox;
} variantChanges[] = {
    { 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF },  { 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF },
    { 6, 0xFFE3E3E3, 0xFFE3E3E3, 0xFFE3E3E3 },  { 7, 0xFF111111, 0xFF000000, 0xFF111111 },
    { 9, 0xFF111111, 0xFF111111, 0xFF111111 },  { 12, 0x50000000, 0x50000000, 0x50000000 },
    { 13, 0xFF111111, 0xFF111111, 0xFF111111 }, { 15, 0xFF111111, 0xFF000000, 0xFF111111 },
    { 39, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF }, { 40, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF },
    { 42, 0x66000000, 0x66000000, 0x66000000 }, { 45, 0x20000000, 0x20000000, 0x20000000 },
    { 49, 0xFF000000, 0xFF000000, 0xFF000000 }, { 50, 0xFF666666, 0xFF666666, 0xFF666666 },
};

// Starts from a fresh parse of the overlay's table and overwrites the 14 listed entries, so the
// other 84 stay the overlay's. pick is a plain function pointer, so the lambdas passed in cannot
// capture; each fixes its column as a constant.
std::map<int, uint32> overlayVariant (uint32 (*pick) (int entry))
{
    auto values = parseValues (overlayColours);

    for (const auto& c : variantChanges)
        values[c.entry] = pick (c.entry);

    return values;
}

// Column 0 is the text editor, 1 the bubble, and any other number the checkbox. changeFor (7, 1)
// gives 0xFF000000, where columns 0 and 2 give 0xFF111111.
uint32 changeFor (int entry, int which)
{
    for (const auto& c : variantChanges)
        if (c.entry == entry)
            return which == 0 ? c.textEditor : which == 1 ? c.bubble : c.checkbox;

    // Not reached through overlayVariant, which asks just for listed entries. 0 is also a real
    // colour in the tables, transparent black, so a caller cannot take it as a sign of no match.
    return 0;
}

struct ClassCase
{
    const char* name;
    std::function<std::unique_ptr<LookAndFeel>()> make;
    std::map<int, uint32> expected; // empty: LookAndFeel_V4's defaults
};

// Gives a factory, not an object, so that each test gets a new instance with no state from an
// earlier one. LF needs a default constructor and must derive publicly from LookAndFeel, or the
// pointer conversion does not compile.
template <typename LF>
std::function<std::unique_ptr<LookAndFeel>()> maker()
{
    return [] { return std::make_unique<LF>(); };
}

// Parses the tables anew on each call, inside the running test, so a failed count check in
// parseValues is reported against that test. Only LookAndFeelBigLabel has an empty map, which
// switches the first test to the comparison with LookAndFeel_V4. The scale test does not use this
// list, so a new scalable class goes into its makers as well.
std::vector<ClassCase> classes()
{
    return {
        { "LookAndFeelContextMenu", maker<LookAndFeelContextMenu>(), parseValues (contextMenuColours) },
        { "LookAndFeelOverlay", maker<LookAndFeelOverlay>(), parseValues (overlayColours) },
        { "LfTextEditor", maker<LfTextEditor>(), overlayVariant ([] (int e) { return changeFor (e, 0); }) },
        { "LfBubbleTextEditor", maker<LfBubbleTextEditor>(), overlayVariant ([] (int e) { return changeFor (e, 1); }) },
        { "LookAndFeelOverlayCheckbox", maker<LookAndFeelOverlayCheckbox>(),
          overlayVariant ([] (int e) { return changeFor (e, 2); }) },
        { "LookAndFeelOverlaySymbol", maker<LookAndFeelOverlaySymbol>(), parseValues (overlayColours) },
        { "LookAndFeelOverlayButton", maker<LookAndFeelOverlayButton>(), parseValues (overlayButtonColours) },
        { "LookAndFeelBigLabel", maker<LookAndFeelBigLabel>(), {} },
        { "LookAndFeelToolbar", maker<LookAndFeelToolbar>(), parseValues (toolbarColours) },
        { "LookAndFeelToolbarSymbol", maker<LookAndFeelToolbarSymbol>(), parseValues (toolbarColours) },
        { "LookAndFeelToolbarAB", maker<LookAndFeelToolbarAB>(), parseValues (toolbarColours) },
        { "LookAndFeelToolbarBA", maker<LookAndFeelToolbarBA>(), parseValues (toolbarColours) },
    };
}

// Ids in no table, which keep LookAndFeel_V4's defaults.
const int idsInNoTable[] = { ToggleButton::tickColourId, ComboBox::focusedOutlineColourId,
                             Label::outlineWhenEditingColourId, ToggleButton::tickDisabledColourId };
} // namespace

// Walks the entries by number: for LookAndFeelContextMenu, entry 6 reads tableIds[5],
// TextEditor::backgroundColourId, and expects 0xffe0e0e0.
TEST (ColourTableTest, EveryClassHasItsTablesColoursForEveryId)
{
    const LookAndFeel_V4 v4;

    for (const auto& c : classes())
    {
        SCOPED_TRACE (c.name);
        const auto lf = c.make();

        for (int entry = 1; entry <= 98; ++entry)
        {
            const int id = tableIds[entry - 1];

            if (c.expected.empty())
            {
                // No table: exactly LookAndFeel_V4's colours, and no more ids than it has.
                ASSERT_EQ (lf->isColourSpecified (id), v4.isColourSpecified (id)) << "entry " << entry;
                // findColour asserts in debug builds on an id that has no colour, so it is called
                // just when there is one; the check above has shown that both objects agree on
                // that.
                if (v4.isColourSpecified (id))
                {
                    EXPECT_EQ (lf->findColour (id).getARGB(), v4.findColour (id).getARGB()) << "entry " << entry;
                }
                continue;
            }

            EXPECT_EQ (lf->findColour (id).getARGB(), c.expected.at (entry))
                << "entry " << entry << " id 0x" << String::toHexString (id);
        }
    }
}

// For a class with a table, the first test looks at no id outside the 98, so these four are
// compared with a plain LookAndFeel_V4 for all the classes.
TEST (ColourTableTest, IdsInNoTableKeepTheV4Defaults)
{
    const LookAndFeel_V4 v4;

    // JUCE 7's V4 has no colour for Label::outlineWhenEditingColourId: then neither do we.
    for (const auto& c : classes())
    {
        const auto lf = c.make();

        for (const int id : idsInNoTable)
        {
            ASSERT_EQ (lf->isColourSpecified (id), v4.isColourSpecified (id))
                << c.name << " 0x" << String::toHexString (id);
            if (v4.isColourSpecified (id))
            {
                EXPECT_EQ (lf->findColour (id).getARGB(), v4.findColour (id).getARGB())
                    << c.name << " id 0x" << String::toHexString (id);
            }
        }
    }
}

// Literal values, independent of the parser and the change list. The overlay's own colours for the
// last two ids are 0xFF222222 and 0xFF000000, so a bubble editor or checkbox that kept them would
// fail.
TEST (ColourTableTest, ASubclassValueWinsOverTheOverlays)
{
    EXPECT_EQ (LookAndFeelOverlay().findColour (TextEditor::backgroundColourId).getARGB(), 0xFFF2F2F2u);
    EXPECT_EQ (LfTextEditor().findColour (TextEditor::backgroundColourId).getARGB(), 0xFFE3E3E3u);
    EXPECT_EQ (LfBubbleTextEditor().findColour (TextEditor::textColourId).getARGB(), 0xFF000000u);
    EXPECT_EQ (LookAndFeelOverlayCheckbox().findColour (Label::textColourId).getARGB(), 0xFF111111u);
}

TEST (ColourTableTest, NewObjectsHaveScaleOneAndAScaleChangesNoColour)
{
    // Repeats the twelve classes of classes() because scale is reached through
    // ScalableLookAndFeel, while the factories there return plain LookAndFeel pointers.
    const std::vector<std::function<std::unique_ptr<kestrune::ScalableLookAndFeel>()>> makers = {
        [] { return std::make_unique<LookAndFeelContextMenu>(); },
        [] { return std::make_unique<LookAndFeelOverlay>(); },
        [] { return std::make_unique<LfTextEditor>(); },
        [] { return std::make_unique<LfBubbleTextEditor>(); },
        [] { return std::make_unique<LookAndFeelOverlayCheckbox>(); },
        [] { return std::make_unique<LookAndFeelOverlaySymbol>(); },
        [] { return std::make_unique<LookAndFeelOverlayButton>(); },
        [] { return std::make_unique<LookAndFeelBigLabel>(); },
        [] { return std::make_unique<LookAndFeelToolbar>(); },
        [] { return std::make_unique<LookAndFeelToolbarSymbol>(); },
        [] { return std::make_unique<LookAndFeelToolbarAB>(); },
        [] { return std::make_unique<LookAndFeelToolbarBA>(); },
    };

    for (const auto& make : makers)
    {
        const auto lf = make();
        EXPECT_FLOAT_EQ (lf->scale, 1.0f);

        std::vector<uint32> before;
        for (const int id : tableIds)
            before.push_back (lf->isColourSpecified (id) ? lf->findColour (id).getARGB() : 0);

        // Set after the colours are recorded, and the second pass queries the same object, so a
        // colour that depended on the scale would differ from its recorded value.
        lf->scale = 1.5f;

        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ (lf->isColourSpecified (tableIds[i]) ? lf->findColour (tableIds[i]).getARGB() : 0, before[i])
                << "entry " << i + 1;
    }
}

TEST (ColourTableTest, TheShortOrderLeavesOutTheModulesWeDoNotBuild)
{
    // A copy, so that the numbering below does not write into the table that base() gives out.
    auto full = ColourTable::base();
    for (size_t i = 0; i < full.size(); ++i)
        full[i].argb = (uint32) i + 1; // each value its own entry number

    // With the values replaced by entry numbers, the result shows where each element came from.
    // The 79 are the first 77 entries plus two; entries 78 to 96, nineteen in all, drop out.
    const auto shortTable = ColourTable::shortOf (full);
    ASSERT_EQ (shortTable.size(), 79u);

    for (int entry = 1; entry <= 98; ++entry)
        EXPECT_EQ (full[(size_t) entry - 1].id, (uint32) tableIds[entry - 1]) << "entry " << entry;

    // Entries 1 to 77 keep their places; the 78th and 79th are entries 97 and 98.
    for (size_t i = 0; i < 77; ++i)
        EXPECT_EQ (shortTable[i].argb, (uint32) i + 1);
    // Index 77 is the 78th element. Checking the id and the number together shows that a value
    // moves with its id when the gap closes.
    EXPECT_EQ (shortTable[77].id, (uint32) FileSearchPathListComponent::backgroundColourId);
    EXPECT_EQ (shortTable[77].argb, 97u);
    EXPECT_EQ (shortTable[78].id, (uint32) FileChooserDialogBox::titleTextColourId);
    EXPECT_EQ (shortTable[78].argb, 98u);
}

TEST (ColourTableTest, ALookChangesColoursByIdAndKeepsTheBaseOrder)
{
    const auto& base = ColourTable::base();
    // Changes are addressed by id, wherever that id stands in the table: here one of JUCE's names
    // and one plain number.
    const auto changed = ColourTable::withChanges (
        base, { { (uint32) PopupMenu::backgroundColourId, 0x12345678u }, { 0x1004502u, 0x01020304u } });

    // Shows that a change overwrote its entry and did not add another under the same id: a
    // duplicate would leave fewer than 98 distinct ids.
    std::set<uint32> ids;

    for (int entry = 1; entry <= 98; ++entry)
    {
        const auto& e = changed[(size_t) entry - 1];
        ids.insert (e.id);
        EXPECT_EQ (e.id, (uint32) tableIds[entry - 1]) << "entry " << entry;

        // PopupMenu::backgroundColourId is entry 22, the code editor's highlight entry 89.
        const uint32 expected = entry == 22 ? 0x12345678u : entry == 89 ? 0x01020304u : base[(size_t) entry - 1].argb;
        // The other 96 entries must equal the base, so a change that lands on a neighbour fails
        // both there and at its own entry.
        EXPECT_EQ (e.argb, expected) << "entry " << entry;
    }

    EXPECT_EQ (ids.size(), 98u) << "no id twice";
}
} // namespace kestrune
