// KestruneEditor: the state as one line of text, the clipboard, and reading pasted text.

#include "framework/editor/KestruneEditor.h"

#include "framework/files/SafeXmlParser.h"
#include "framework/files/ValidText.h"
#include "framework/overlays/SharePresetOverlay.h"
#include "framework/params/SharedSettings.h"
#include "framework/platform/PlatformServices.h"

namespace kestrune
{
namespace
{
/** text from the first "<" + tag on, with that tag rewritten to productTag (nothing else: a
    value may hold the tag's word); empty without one. */
juce::String cutAtTag (const juce::String& text, const juce::String& tag, const juce::String& productTag)
{
    const int start = text.indexOf ("<" + tag);

    if (start < 0)
        return {};

    // Whatever precedes the element must not declare anything the parser would expand.
    if (text.substring (0, start).contains ("<!"))
        return {};

    const auto cut = text.substring (start);
    return tag == productTag ? cut : "<" + productTag + cut.substring (1 + tag.length());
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

bool KestruneEditor::fitsAsStateText (const juce::String& stateText)
{
    return stateText.getNumBytesAsUTF8() + (size_t) SharePresetOverlay::maxNameAttributeBytes <=
           (size_t) maxStateTextBytes;
}

void KestruneEditor::copyStateToClipboard()
{
    const auto text = getStateText();

    if (!fitsAsStateText (text))
    {
        showTooLargeToCopy();
        return;
    }

    if (auto* clipboard = kestrune::platform().clipboard)
        clipboard->copyText (text);
}

void KestruneEditor::showTooLargeToCopy()
{
    showInfoBanner (juce::Colours::orange,
                    "The state is too large to copy or share as text: over " +
                        juce::String (maxStateTextBytes / (1024 * 1024)) + " MB.",
                    {}, 0, false);
}

void KestruneEditor::pasteStateFromClipboard()
{
    if (auto* clipboard = kestrune::platform().clipboard)
        loadStateText (clipboard->readText());
}

std::unique_ptr<juce::XmlElement> KestruneEditor::parseStateText (const juce::String& pasted, const juce::String& tag,
                                                                  PasteProblem* problem)
{
    PasteProblem ignored;
    auto& why = problem != nullptr ? *problem : ignored;
    why = PasteProblem::none;

    if (pasted.getNumBytesAsUTF8() > (size_t) maxStateTextBytes)
    {
        why = PasteProblem::tooLarge;
        return nullptr;
    }

    if (tag.isEmpty() || pasted.trim().isEmpty())
    {
        why = PasteProblem::noText;
        return nullptr;
    }

    // JUCE reads some bytes that are not UTF-8 as the text's end: made whole before it is searched.
    const auto text = ValidText::of (pasted);

    const juce::String suffix (otherEditionSuffix);
    auto cut = cutAtTag (text, tag, tag);

    if (cut.isEmpty() && tag.endsWith (suffix))
        cut = cutAtTag (text, tag.dropLastCharacters (2), tag);

    if (cut.isEmpty())
        cut = cutAtTag (text, makerTag, tag);

    if (cut.isEmpty())
    {
        // One is there, but behind a declaration.
        const bool behindDeclaration = text.contains ("<" + tag) || text.contains ("<" + juce::String (makerTag));
        why = behindDeclaration ? PasteProblem::unreadable : PasteProblem::noState;
        return nullptr;
    }

    // The element ends at its first "/>": words after it are ignored, and an element with
    // children is cut inside and no longer parses.
    const int end = cut.indexOf ("/>");

    if (end >= 0)
        cut = cut.substring (0, end + 2);

    auto element = SafeXmlParser::parse (cut);

    if (element == nullptr || element->getNumChildElements() > 0)
    {
        why = PasteProblem::unreadable;
        return nullptr;
    }

    const auto root = element->getTagName();

    if (root != tag && root != tag + suffix && root != tag.dropLastCharacters (2))
    {
        why = PasteProblem::otherProduct;
        return nullptr;
    }

    return element;
}

juce::String KestruneEditor::describe (PasteProblem problem, const juce::String& productName)
{
    switch (problem)
    {
        case PasteProblem::none:
            return {};
        case PasteProblem::noText:
            return "Nothing was pasted: the clipboard holds no text.";
        case PasteProblem::tooLarge:
            return "Nothing was pasted: the text is over " + juce::String (maxStateTextBytes / (1024 * 1024)) +
                   " MB, larger than any state.";
        case PasteProblem::noState:
            return "Nothing was pasted: the text holds no " + productName + " state.";
        case PasteProblem::unreadable:
            return "Nothing was pasted: the " + productName + " state in the text cannot be read.";
        case PasteProblem::otherProduct:
            return "Nothing was pasted: the text holds the state of another product.";
    }

    return {};
}

void KestruneEditor::loadStateText (const juce::String& text)
{
    PasteProblem problem;
    const auto element = parseStateText (text, kestruneProcessor.getStateTag(), &problem);

    if (element == nullptr)
    {
        const auto why = describe (problem, kestruneProcessor.getProductInfo().name);

        // The same refusal again leaves the banner that says it as it is.
        if (auto* banner = getInfoBanner(); banner == nullptr || banner->getText() != why)
            showInfoBanner (juce::Colours::orange, why, {}, 0, false);

        return;
    }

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
