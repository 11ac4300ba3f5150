/*
 * Keeps a code in two forms, the string as given and a display copy with line ends put into its
 * long runs. setCode stores the first and shows the second. The copy keys and the menu's copy
 * entry both go through copySelectedCode, which takes the line ends out again before the clipboard
 * gets the text.
 */
#include "framework/overlays/ShareCodeBox.h"

#include "framework/platform/PlatformServices.h"

namespace kestrune
{
ShareCodeBox::ShareCodeBox()
{
    setMultiLine (true, true);
    setReadOnly (true);
    setSelectAllWhenFocused (true);
}

void ShareCodeBox::setCode (const juce::String& newCode)
{
    code = newCode;
    setText (shownForm (code), false);
}

juce::String ShareCodeBox::shownForm (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    // At most one line end is added per maxRun characters, and characters never outnumber bytes,
    // so 100 bytes need no more than 100 + 2, plus one spare.
    juce::MemoryOutputStream shown (text.getNumBytesAsUTF8() + text.getNumBytesAsUTF8() / maxRun + 1);
    int run = 0;

    for (auto* p = utf8; *p != 0; ++p)
    {
        // Characters, not bytes: continuation bytes of UTF-8 do not count.
        if ((*p & 0xc0) != 0x80)
        {
            if (*p == ' ')
                run = 0;
            else if (run++ == maxRun)
            {
                shown.writeByte ('\n');
                run = 1;
            }
        }

        shown.writeByte (*p);
    }

    return shown.toUTF8();
}

juce::String ShareCodeBox::getSelectedCode() const
{
    return getHighlightedText().removeCharacters ("\n");
}

void ShareCodeBox::copySelectedCode() const
{
    const auto selected = getSelectedCode();

    if (auto* clipboard = kestrune::platform().clipboard; clipboard != nullptr && selected.isNotEmpty())
        clipboard->copyText (selected);
}

bool ShareCodeBox::keyPressed (const juce::KeyPress& key)
{
    // Caught before the base class, which would copy the text with its display line ends.
    if (key == juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0) ||
        key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::ctrlModifier, 0))
    {
        copySelectedCode();
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

void ShareCodeBox::performPopupMenuAction (int menuItemId)
{
    if (menuItemId == juce::StandardApplicationCommandIDs::copy)
        copySelectedCode();
    else
        juce::TextEditor::performPopupMenuAction (menuItemId);
}
} // namespace kestrune
