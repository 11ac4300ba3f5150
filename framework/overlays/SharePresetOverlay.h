#pragma once

#include "framework/lookandfeel/LfTextEditor.h"
#include "framework/overlays/NameRules.h"
#include "framework/overlays/ShareCodeBox.h"
#include "framework/overlays/WindowOverlay.h"
#include "framework/widgets/BetterTextEditor.h"

#include <string>

namespace kestrune
{
/**
    Shows the whole state as one line of text to copy or mail, with an optional preset name
    that a paste of the code offers to create. The code is the state text with the attribute
    _preset_name="NAME" right after the tag when the name field is not empty. "Copy to
    Clipboard" puts it on the clipboard, "Share via e-mail" opens a new mail carrying it; both
    leave the dialog open, and it sends no action. Clipboard and mail go through
    kestrune::platform(). Message thread only.
*/
class SharePresetOverlay : public WindowOverlay, public juce::TextEditor::Listener
{
public:
    /** stateText: the state as one line of XML (the editor's copied text), taken once;
        productName: the display name the mail's subject and body give. */
    SharePresetOverlay (const juce::String& title, const juce::String& stateText, const juce::String& productName);
    ~SharePresetOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** As WindowOverlay's, then the size for the new scale: int(440.5 x s) by int(370.5 x s). */
    void setScale (float newScale) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}

    /** The code for the current name field: stateText with its _preset_name attribute replaced,
        added or removed. */
    juce::String buildShareCode() const;

    /** How the preset name's attribute begins, right after the tag. */
    static constexpr const char* nameAttributeStart = " _preset_name=\"";
    /** The most the preset name's attribute adds to a state text, in bytes: the name holds only
        the name field's characters, all ASCII. */
    static constexpr int maxNameAttributeBytes =
        (int) std::char_traits<char>::length (nameAttributeStart) + NameRules::maxLength + 1;

    /** The code for stateText and name: the attribute holds name as given (blanks kept); an empty
        name removes it. */
    static juce::String buildShareCode (const juce::String& stateText, const juce::String& name);

    /** The "mailto:" address of a new mail, without recipient, whose subject names the product and
        whose body carries code between two marker lines; every query value percent-encoded. */
    static juce::String buildEmailAddress (const juce::String& code, const juce::String& productName);

    /** UTF-8 bytes: letters, digits and _ - . ~ ( ) stay, every other byte becomes %XX. */
    static juce::String percentEncode (const juce::String& text);

    /** The text copied and mailed: the last built code. */
    const juce::String& getStateText() const noexcept { return stateText; }

    juce::TextButton& getCopyButton() noexcept { return copyButton; }
    juce::TextButton& getEmailButton() noexcept { return emailButton; }
    ShareCodeBox& getCodeEditor() noexcept { return codeEditor; }
    BetterTextEditor& getNameEditor() noexcept { return nameEditor; }

private:
    void copyToClipboard();
    void sendByEmail();

    LfTextEditor codeLookAndFeel;
    juce::TextButton copyButton;
    juce::TextButton emailButton;
    ShareCodeBox codeEditor;
    BetterTextEditor nameEditor;
    juce::String stateText;
    juce::String productName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePresetOverlay)
};
} // namespace kestrune
