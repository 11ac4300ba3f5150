/*
 * Holds the default colours as a table of id and ARGB pairs, and derives other tables from it.
 * base() is the root; greyOutlineBase() is a copy of it with some colours replaced through
 * withChanges(), and shortOf() drops one run of entries from a full table. Positions carry
 * meaning: replacing a colour leaves its entry where it is, and shortOf() chooses what to drop by
 * index alone. The two base tables are built on first use and handed out by reference, while the
 * other functions return new tables.
 */
#include "framework/lookandfeel/ColourTable.h"

#include <algorithm>

namespace kestrune
{
namespace ColourTable
{
using namespace juce;

const Full& base()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The numbers in the comments count from 1 while the array counts from 0: the
    // entry marked 5 is at index 4. Inserting, removing or moving an entry shifts those after it,
    // and with them the ones shortOf() leaves out. The top byte of a colour is its alpha:
    // 0xff000000 is opaque black, 0x00000000 fully transparent, and 0x38000000 black at 56/255,
    // about 22%.
    static const Full table = { {
        // 1-4
        { TextButton::buttonColourId, 0xffffffff },
        { TextButton::buttonOnColourId, 0xffffffff },
        { TextButton::textColourOnId, 0xffffffff },
        { TextButton::textColourOffId, 0xffffffff },
        // 5
        { ToggleButton::textColourId, 0xffffffff },
        // 6-12
        { TextEditor::backgroundColourId, 0xffffffff },
        { TextEditor::textColourId, 0xff000000 },
        { TextEditor::highlightColourId, 0xff000000 },
        { TextEditor::highlightedTextColourId, 0xff000000 },
        { TextEditor::outlineColourId, 0x00000000 },
        { TextEditor::focusedOutlineColourId, 0x00000000 },
        { TextEditor::shadowColourId, 0x38000000 },
        // 13
        { CaretComponent::caretColourId, 0xff000000 },
        // 14-16
        { Label::backgroundColourId, 0x00000000 },
        { Label::textColourId, 0xffffffff },
        { Label::outlineColourId, 0x00000000 },
        // 17-18
        { ScrollBar::backgroundColourId, 0x00000000 },
        { ScrollBar::thumbColourId, 0xffffffff },
        // 19-21
        { TreeView::linesColourId, 0x4c000000 },
        { TreeView::backgroundColourId, 0x00000000 },
        { TreeView::dragAndDropIndicatorColourId, 0x80ff0000 },
        // 22-26
        { PopupMenu::backgroundColourId, 0xff383838 },
        { PopupMenu::textColourId, 0xffffffff },
        { PopupMenu::headerTextColourId, 0x66ffffff },
        { PopupMenu::highlightedTextColourId, 0xffffffff },
        { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        // 27-31
        { ComboBox::buttonColourId, 0xffbbbbff },
        { ComboBox::outlineColourId, 0x99808080 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xff000000 },
        { ComboBox::arrowColourId, 0x99000000 },
        // 32-34
        { TextPropertyComponent::backgroundColourId, 0xffffffff },
        { TextPropertyComponent::textColourId, 0xff000000 },
        { TextPropertyComponent::outlineColourId, 0x99808080 },
        // 35-37
        { ListBox::backgroundColourId, 0xffffffff },
        { ListBox::outlineColourId, 0x99808080 },
        { ListBox::textColourId, 0xff000000 },
        // 38-46
        { Slider::backgroundColourId, 0x00000000 },
        { Slider::thumbColourId, 0xffffffff },
        { Slider::trackColourId, 0x7fffffff },
        { Slider::rotarySliderFillColourId, 0x7f0000ff },
        { Slider::rotarySliderOutlineColourId, 0x66000000 },
        { Slider::textBoxTextColourId, 0xff000000 },
        { Slider::textBoxBackgroundColourId, 0xffffffff },
        { Slider::textBoxHighlightColourId, 0xff000000 },
        { Slider::textBoxOutlineColourId, 0x99808080 },
        // 47
        { ResizableWindow::backgroundColourId, 0xff777777 },
        // 48-50
        { AlertWindow::backgroundColourId, 0xffededed },
        { AlertWindow::textColourId, 0xff000000 },
        { AlertWindow::outlineColourId, 0xff666666 },
        // 51-52
        { ProgressBar::backgroundColourId, 0xffeeeeee },
        { ProgressBar::foregroundColourId, 0xffaaaaee },
        // 53-55
        { TooltipWindow::backgroundColourId, 0xffffffff },
        { TooltipWindow::textColourId, 0xff000000 },
        { TooltipWindow::outlineColourId, 0x4c000000 },
        // 56-57
        { TabbedComponent::backgroundColourId, 0x00000000 },
        { TabbedComponent::outlineColourId, 0xff777777 },
        // 58-59
        { TabbedButtonBar::tabOutlineColourId, 0x80000000 },
        { TabbedButtonBar::frontOutlineColourId, 0x90000000 },
        // 60-65
        { Toolbar::backgroundColourId, 0xfff6f8f9 },
        { Toolbar::separatorColourId, 0x4c000000 },
        { Toolbar::buttonMouseOverBackgroundColourId, 0x4c0000ff },
        { Toolbar::buttonMouseDownBackgroundColourId, 0x800000ff },
        { Toolbar::labelTextColourId, 0xff000000 },
        { Toolbar::editingModeOutlineColourId, 0xffff0000 },
        // 66-69
        { DrawableButton::textColourId, 0xff000000 },
        { DrawableButton::textColourOnId, 0xff000000 },
        { DrawableButton::backgroundColourId, 0x00000000 },
        { DrawableButton::backgroundOnColourId, 0xaabbbbff },
        // 70
        { HyperlinkButton::textColourId, 0xcc1111ee },
        // 71-72
        { GroupComponent::outlineColourId, 0x66000000 },
        { GroupComponent::textColourId, 0xff000000 },
        // 73-74
        { BubbleComponent::backgroundColourId, 0xeeeeeebb },
        { BubbleComponent::outlineColourId, 0x77000000 },
        // 75-76
        { DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
        { DirectoryContentsDisplayComponent::textColourId, 0xff000000 },
        // 77
        { Label::textWhenEditingColourId, 0xff000000 },
        // 78-79
        { LassoComponent<int>::lassoFillColourId, 0x66dddddd },
        { LassoComponent<int>::lassoOutlineColourId, 0x99111111 },
        // 80-87: the MIDI keyboard
        { 0x1005000, 0xffffffff },
        { 0x1005001, 0xff000000 },
        { 0x1005002, 0x66000000 },
        { 0x1005003, 0x80ffff00 },
        { 0x1005004, 0xffb6b600 },
        { 0x1005005, 0xff000000 },
        { 0x1005006, 0xffd3d3d3 },
        { 0x1005007, 0xff000000 },
        // 88-92: the code editor
        { 0x1004500, 0xffffffff },
        { codeEditorHighlightColourId, 0xff000000 },
        { 0x1004503, 0xff000000 },
        { 0x1004504, 0x44999999 },
        { 0x1004505, 0x44000000 },
        // 93-94: the colour selector
        { 0x1007000, 0xffe5e5e5 },
        { 0x1007001, 0xffffffff },
        // 95-96: the key-mapping editor
        { 0x100ad00, 0x00000000 },
        { 0x100ad01, 0xff000000 },
        // 97
        { FileSearchPathListComponent::backgroundColourId, 0xffffffff },
        // 98
        { FileChooserDialogBox::titleTextColourId, 0xff000000 },
    } };

    return table;
}

// Differs from base() in the listed colours only; an id that is not listed keeps its base colour
// and every id keeps its position. The outlines keep their grey and become more opaque: from
// 0x99808080 to 0xb2808080 the alpha goes from 153 to 178, about 60% to 70%.
const Full& greyOutlineBase()
{
    const std::initializer_list<Entry> changes = {
        { TextEditor::backgroundColourId, 0xffe0e0e0 },
        { TextEditor::highlightColourId, 0xffaaaaaa },
        { ComboBox::outlineColourId, 0xb2808080 },
        { TextPropertyComponent::outlineColourId, 0xb2808080 },
        { ListBox::outlineColourId, 0xb2808080 },
        { Slider::textBoxHighlightColourId, 0xffaaaaaa },
        { Slider::textBoxOutlineColourId, 0xb2808080 },
        { DirectoryContentsDisplayComponent::highlightColourId, 0xffaaaaaa },
        { codeEditorHighlightColourId, 0xffaaaaaa },
    };
    // Calling base() here makes sure that the root table exists first, whichever of the two
    // functions is called first. The changes are applied once; later calls return the same table.
    static const auto table = withChanges (base(), changes);
    return table;
}

// Works on a copy, so from is left as it was and can be a shared table such as base(). The changes
// are applied in order: if an id is listed twice, the later colour stays. An empty list gives a
// plain copy.
Full withChanges (const Full& from, std::initializer_list<Entry> changes)
{
    auto table = from;

    for (const auto& change : changes)
    {
        // Entries are matched by the value of their id, so one written as a number in the table is
        // found just like one written by name. Were an id in the table twice, only its first entry
        // would change.
        const auto entry =
            std::find_if (table.begin(), table.end(), [&] (const Entry& e) { return e.id == change.id; });
        jassert (entry != table.end()); // a look changes the colours of the table's ids only

        // jassert stops only in debug builds. In a release build an unknown id gets here as end(),
        // which must not be dereferenced, so that change is skipped and the rest still apply.
        if (entry != table.end())
            entry->argb = change.argb;
    }

    return table;
}

// Keeps the order of the remaining entries and closes the gap. If the run began at index 4 and
// were 2 long, full[0] to full[3] would keep their places and full[6] would move to table[4].
Short shortOf (const Full& full)
{
    Short table{};
    // The next free place in the short table. It advances only when an entry is kept, so it falls
    // behind i by numOmitted once the run is passed. Short must therefore hold exactly numOmitted
    // entries fewer than Full: with less room the writes would run past its end, with more the
    // last entries would stay zero.
    size_t n = 0;

    // The run is half-open: firstOmitted itself is dropped, firstOmitted + numOmitted is the first
    // entry kept again. The cast lets the index be compared with these bounds as a signed number.
    for (size_t i = 0; i < full.size(); ++i)
        if ((int) i < firstOmitted || (int) i >= firstOmitted + numOmitted)
            table[n++] = full[i];

    return table;
}
} // namespace ColourTable
} // namespace kestrune
