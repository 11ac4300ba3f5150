#include "framework/lookandfeel/ColourTable.h"

namespace ColourTable
{
using namespace juce;

const std::array<std::uint32_t, fullSize> ids = {
    // 1-4
    TextButton::buttonColourId,
    TextButton::buttonOnColourId,
    TextButton::textColourOnId,
    TextButton::textColourOffId,
    // 5
    ToggleButton::textColourId,
    // 6-12
    TextEditor::backgroundColourId,
    TextEditor::textColourId,
    TextEditor::highlightColourId,
    TextEditor::highlightedTextColourId,
    TextEditor::outlineColourId,
    TextEditor::focusedOutlineColourId,
    TextEditor::shadowColourId,
    // 13
    CaretComponent::caretColourId,
    // 14-16
    Label::backgroundColourId,
    Label::textColourId,
    Label::outlineColourId,
    // 17-18
    ScrollBar::backgroundColourId,
    ScrollBar::thumbColourId,
    // 19-21
    TreeView::linesColourId,
    TreeView::backgroundColourId,
    TreeView::dragAndDropIndicatorColourId,
    // 22-26
    PopupMenu::backgroundColourId,
    PopupMenu::textColourId,
    PopupMenu::headerTextColourId,
    PopupMenu::highlightedTextColourId,
    PopupMenu::highlightedBackgroundColourId,
    // 27-31
    ComboBox::buttonColourId,
    ComboBox::outlineColourId,
    ComboBox::textColourId,
    ComboBox::backgroundColourId,
    ComboBox::arrowColourId,
    // 32-34
    TextPropertyComponent::backgroundColourId,
    TextPropertyComponent::textColourId,
    TextPropertyComponent::outlineColourId,
    // 35-37
    ListBox::backgroundColourId,
    ListBox::outlineColourId,
    ListBox::textColourId,
    // 38-46
    Slider::backgroundColourId,
    Slider::thumbColourId,
    Slider::trackColourId,
    Slider::rotarySliderFillColourId,
    Slider::rotarySliderOutlineColourId,
    Slider::textBoxTextColourId,
    Slider::textBoxBackgroundColourId,
    Slider::textBoxHighlightColourId,
    Slider::textBoxOutlineColourId,
    // 47
    ResizableWindow::backgroundColourId,
    // 48-50
    AlertWindow::backgroundColourId,
    AlertWindow::textColourId,
    AlertWindow::outlineColourId,
    // 51-52
    ProgressBar::backgroundColourId,
    ProgressBar::foregroundColourId,
    // 53-55
    TooltipWindow::backgroundColourId,
    TooltipWindow::textColourId,
    TooltipWindow::outlineColourId,
    // 56-57
    TabbedComponent::backgroundColourId,
    TabbedComponent::outlineColourId,
    // 58-59
    TabbedButtonBar::tabOutlineColourId,
    TabbedButtonBar::frontOutlineColourId,
    // 60-65
    Toolbar::backgroundColourId,
    Toolbar::separatorColourId,
    Toolbar::buttonMouseOverBackgroundColourId,
    Toolbar::buttonMouseDownBackgroundColourId,
    Toolbar::labelTextColourId,
    Toolbar::editingModeOutlineColourId,
    // 66-69
    DrawableButton::textColourId,
    DrawableButton::textColourOnId,
    DrawableButton::backgroundColourId,
    DrawableButton::backgroundOnColourId,
    // 70
    HyperlinkButton::textColourId,
    // 71-72
    GroupComponent::outlineColourId,
    GroupComponent::textColourId,
    // 73-74
    BubbleComponent::backgroundColourId,
    BubbleComponent::outlineColourId,
    // 75-76
    DirectoryContentsDisplayComponent::highlightColourId,
    DirectoryContentsDisplayComponent::textColourId,
    // 77
    Label::textWhenEditingColourId,
    // 78-79
    LassoComponent<int>::lassoFillColourId,
    LassoComponent<int>::lassoOutlineColourId,
    // 80-87: the MIDI keyboard
    0x1005000,
    0x1005001,
    0x1005002,
    0x1005003,
    0x1005004,
    0x1005005,
    0x1005006,
    0x1005007,
    // 88-92: the code editor
    0x1004500,
    0x1004502,
    0x1004503,
    0x1004504,
    0x1004505,
    // 93-94: the colour selector
    0x1007000,
    0x1007001,
    // 95-96: the key-mapping editor
    0x100ad00,
    0x100ad01,
    // 97
    FileSearchPathListComponent::backgroundColourId,
    // 98
    FileChooserDialogBox::titleTextColourId,
};

Full makeFull (const std::array<std::uint32_t, fullSize>& argb)
{
    Full table{};

    for (size_t i = 0; i < table.size(); ++i)
        table[i] = { ids[i], argb[i] };

    return table;
}

Full withChanges (const Full& base, std::initializer_list<Change> changes)
{
    auto table = base;

    for (const auto& change : changes)
        table[(size_t) change.entry - 1].argb = change.argb;

    return table;
}

Short shortOf (const Full& full)
{
    Short table{};
    size_t n = 0;

    for (size_t i = 0; i < full.size(); ++i)
        if ((int) i < firstOmitted || (int) i >= firstOmitted + numOmitted)
            table[n++] = full[i];

    return table;
}
} // namespace ColourTable
