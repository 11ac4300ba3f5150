// KestruneEditor: the state as one line of text, the clipboard, and reading pasted text.

#include "framework/editor/KestruneEditor.h"

#include "framework/files/SafeXmlParser.h"
#include "framework/files/ValidText.h"
#include "framework/params/SharedSettings.h"
#include "framework/platform/PlatformServices.h"

namespace kestrune
{
namespace
{
/** text from the first "<" + tag on, with every tag rewritten to productTag; empty without one. */
juce::String cutAtTag (const juce::String& text, const juce::String& tag, const juce::String& productTag)
{
    const int start = text.indexOf ("<" + tag);

    if (start < 0)
        return {};

    // Whatever precedes the element must not declare anything the parser would expand.
    if (text.substring (0, start).contains ("<!"))
        return {};

    const auto cut = text.substring (start);
    return tag == productTag ? cut : cut.replace (tag, productTag);
}
} // namespace

juce::String KestruneEditor::getStateText() const
{
    juce::XmlElement element (kestruneProcessor.getStateTag());
    controller.copyStateToXml (element);

    juce::MemoryOutputStream stream (256);
    element.writeTo (stream, juce::XmlElement::TextFormat().withoutHeader().singleLine());
    return stream.toUTF8();
}

void KestruneEditor::copyStateToClipboard()
{
    if (auto* clipboard = kestrune::platform().clipboard)
        clipboard->copyText (getStateText());
}

void KestruneEditor::pasteStateFromClipboard()
{
    if (auto* clipboard = kestrune::platform().clipboard)
        loadStateText (clipboard->readText());
}

std::unique_ptr<juce::XmlElement> KestruneEditor::parseStateText (const juce::String& pasted, const juce::String& tag)
{
    if (tag.isEmpty() || pasted.getNumBytesAsUTF8() > (size_t) maxStateTextBytes)
        return nullptr;

    // JUCE reads some bytes that are not UTF-8 as the text's end: made whole before it is searched.
    const auto text = ValidText::of (pasted);

    const juce::String suffix (otherEditionSuffix);
    auto cut = cutAtTag (text, tag, tag);

    if (cut.isEmpty() && tag.endsWith (suffix))
        cut = cutAtTag (text, tag.dropLastCharacters (2), tag);

    if (cut.isEmpty())
        cut = cutAtTag (text, makerTag, tag);

    if (cut.isEmpty())
        return nullptr;

    // The element ends at its first "/>": words after it are ignored, and an element with
    // children is cut inside and no longer parses.
    const int end = cut.indexOfIgnoreCase ("/>");

    if (end >= 0)
        cut = cut.substring (0, end + 2);

    auto element = SafeXmlParser::parse (cut);

    if (element == nullptr || element->getNumChildElements() > 0)
        return nullptr;

    const auto root = element->getTagName();

    if (root != tag && root != tag + suffix && root != tag.dropLastCharacters (2))
        return nullptr;

    return element;
}

void KestruneEditor::loadStateText (const juce::String& text)
{
    const auto element = parseStateText (text, kestruneProcessor.getStateTag());

    if (element == nullptr)
        return;

    controller.loadStateFromXml (*element, false);
    kestruneProcessor.flushEditorChangesToHost();
    // Only tried: while the audio thread holds the lock the changes stay pending for it.
    kestruneProcessor.applyPendingChangesIfFree();

    // The state is in place before the dialog opens, so cancelling it keeps the pasted state.
    if (element->hasAttribute ("_preset_name"))
        showCreatePresetDialog (element->getStringAttribute ("_preset_name"));
}

int KestruneEditor::findFreeUserPresetSlot()
{
    const kestrune::RankedScopedLock fileLock (SharedSettings::presetFileLock());
    return controller.getManager().findFreeUserPresetSlot (controller.getPresetFileName());
}
} // namespace kestrune
