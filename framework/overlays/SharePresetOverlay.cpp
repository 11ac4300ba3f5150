/*
 * Offers a state text for copying or mailing, with an optional preset name written into it as an
 * attribute. Each edit of the name field runs buildShareCode on stateText, stores the result back
 * there and shows it in codeEditor. This feedback works because buildShareCode replaces an earlier
 * name instead of adding a second one. Both buttons send stateText: one to the platform's
 * clipboard, the other percent-encoded inside a mailto: address to the platform's launcher.
 */
#include "framework/overlays/SharePresetOverlay.h"

#include "framework/overlays/DialogLayout.h"
#include "framework/overlays/NameRules.h"
#include "framework/platform/PlatformServices.h"
#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
using DialogLayout::scaled;

namespace
{
const juce::String attributeStart (SharePresetOverlay::nameAttributeStart);
}

SharePresetOverlay::SharePresetOverlay (const juce::String& windowTitle, const juce::String& state,
                                        const juce::String& displayName)
    : WindowOverlay (windowTitle), copyButton ("Copy to Clipboard"), emailButton ("Share via e-mail"),
      productName (displayName)
{
    DialogLayout::wireButton (*this, copyButton);
    DialogLayout::wireButton (*this, emailButton);

    codeEditor.setLookAndFeel (&codeLookAndFeel);
    addAndMakeVisible (codeEditor);

    NameRules::restrict(nameEditor);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    nameEditor.setTextToShowWhenEmpty ("Preset Name (optional)", juce::Colour (0xff808080u));
    nameEditor.setLookAndFeel (&overlayLookAndFeel);
    addAndMakeVisible (nameEditor);

    // A changed size makes setBounds call resized, which sets the code editor's font before
    // setCode below fills in the text.
    setBounds (getX(), getY(), scaled (440.5f, scale), scaled (370.5f, scale));

    stateText = state;
    // The dialog already listens to this editor; false keeps textEditorTextChanged from being
    // called here.
    nameEditor.setText ({}, false);
    codeEditor.setCode (buildShareCode());
}

SharePresetOverlay::~SharePresetOverlay() = default;

juce::String SharePresetOverlay::buildShareCode() const
{
    return buildShareCode (stateText, nameEditor.getText());
}

// Cuts the state behind its tag name, drops a name attribute found there and puts the new one in
// its place. An empty name therefore removes an existing attribute, and a text not starting with
// "<" comes back unchanged.
juce::String SharePresetOverlay::buildShareCode (const juce::String& state, const juce::String& name)
{
    // head: "<" and the tag; the attribute, when there, follows it directly. A text that is not
    // an element has nowhere to put it.
    if (!state.startsWithChar ('<'))
        return state;

    int tagEnd = 1;
    // Stops at the first blank, slash or closing bracket, or at the end of the text. With a tag
    // name of four letters tagEnd is 5, and head holds the bracket and those letters.
    while (tagEnd < state.length() && !juce::String (" />").containsChar (state[tagEnd]))
        ++tagEnd;

    const auto head = state.substring (0, tagEnd);
    auto tail = state.substring (tagEnd);

    // Recognised only directly behind the tag name, where this method writes it; the same
    // attribute further along is left alone.
    if (tail.startsWith (attributeStart))
    {
        // The search starts behind attributeStart, so it finds the quote that ends the value.
        // Without one, the whole rest of the text is dropped.
        const int closingQuote = tail.indexOfChar (attributeStart.length(), '"');
        tail = closingQuote >= 0 ? tail.substring (closingQuote + 1) : juce::String();
    }

    // The field cannot take a character XML would escape; a name from anywhere else is held to
    // the same rules.
    const auto safeName = NameRules::filter (name);
    if (safeName.isEmpty())
        return head + tail;
    return head + attributeStart + safeName + "\"" + tail;
}

// Works on UTF-8 bytes, so a character outside ASCII becomes several groups: a blank gives %20, a
// line end %0A and "é" %C3%A9.
juce::String SharePresetOverlay::percentEncode (const juce::String& text)
{
    static const char* const hex = "0123456789ABCDEF";
    const char* utf8 = text.toRawUTF8();
    // A stream, not a String appended to: a String grows by copying itself whole each time.
    juce::MemoryOutputStream result (text.getNumBytesAsUTF8() * 3 + 1);

    // Unsigned, because a byte from 0x80 up could be negative as a plain char and c >> 4 would
    // then index before the start of hex.
    for (auto* p = reinterpret_cast<const unsigned char*> (utf8); *p != 0; ++p)
    {
        const auto c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.' || c == '~' || c == '(' || c == ')';
        if (keep)
        {
            result.writeByte ((char) c);
        }
        else
        {
            result.writeByte ('%');
            result.writeByte (hex[c >> 4]);
            result.writeByte (hex[c & 15]);
        }
    }

    return result.toUTF8();
}

juce::String SharePresetOverlay::buildEmailAddress (const juce::String& code, const juce::String& product)
{
    const auto body = "This e-mail contains a " + product +
                      " Preset. To load it, just copy and paste the code below into a " + product +
                      " instance.\n\n-------- copy code below this line --------\n\n" + code +
                      "\n\n-------- copy code above this line --------\n\n\n";

    // No recipient is given, which leaves that to the user. Subject and body are encoded
    // separately, so an "&" or "=" inside the code cannot be taken for a separator of the address.
    return "mailto:?subject=" + percentEncode (product + " Preset") + "&body=" + percentEncode (body);
}

void SharePresetOverlay::paint (juce::Graphics& g)
{
    paintWindowFrame (g, title);

    // The two texts start at 30.5 and 49.5, above the name field that resized puts at 75.5; moving
    // one means moving the other.
    const int x = scaled (15.5f, scale);
    const int wrap = getWidth() - scaled (30.5f, scale);
    const juce::Colour black (0xff000000u);
    drawShadowedLabel (g, "Copy & paste the following code to share or recall the current plug-in state.", x,
                       scaled (30.5f, scale), wrap, black);
    drawShadowedLabel (g,
                       "Optional: By specifying a preset name, this code will automatically try to create a user "
                       "preset (when pasted).",
                       x, scaled (49.5f, scale), wrap, black);
}

void SharePresetOverlay::resized()
{
    computeLayout();

    codeEditor.setScrollBarThickness (scaled (8.5f, scale));
    // setFont serves the code put in after later name edits, applyFontToAllText the code already
    // shown.
    codeEditor.setFont (getRegularFont (13.0f * scale));
    codeEditor.applyFontToAllText (getRegularFont (13.0f * scale));
    nameEditor.applyFontToAllText (getRegularFont (14.0f * scale));

    const int width = getWidth();
    const int height = getHeight();
    nameEditor.setBounds (scaled (15.5f, scale), scaled (75.5f, scale), width - scaled (30.5f, scale),
                          scaled (20.5f, scale));

    // 45.5 covers the left, middle and right margins of about 15 each. The halving drops an odd
    // pixel, which ends up at the right.
    const int buttonWidth = (width - scaled (45.5f, scale)) / 2;
    copyButton.setBounds (scaled (15.5f, scale), height - scaled (41.5f, scale), buttonWidth, scaled (26.5f, scale));
    emailButton.setBounds (copyButton.getRight() + scaled (15.5f, scale), height - scaled (41.5f, scale), buttonWidth,
                           scaled (26.5f, scale));
    // Before scaling the box ends at 104.5 + 215.5 = 320, and the buttons start at 370.5 - 41.5 =
    // 329, so a taller box soon runs into them.
    codeEditor.setBounds (scaled (12.5f, scale), scaled (104.5f, scale), width - scaled (24.5f, scale),
                          scaled (215.5f, scale));
}

void SharePresetOverlay::setScale (float newScale)
{
    // The base class comes first because the lines below read the scale member, not newScale.
    WindowOverlay::setScale (newScale);
    setBounds (getX(), getY(), scaled (440.5f, scale), scaled (370.5f, scale));
    overlayLookAndFeel.scale = scale;
}

void SharePresetOverlay::buttonClicked (juce::Button* button)
{
    if (button == &copyButton)
        copyToClipboard();
    else if (button == &emailButton)
        sendByEmail();
}

void SharePresetOverlay::textEditorTextChanged (juce::TextEditor&)
{
    // The previous result is the input here. Typing "Ba" and then "Bas" leaves just the second
    // name, as the attribute is replaced each time.
    stateText = buildShareCode();
    codeEditor.setCode (stateText);
}

void SharePresetOverlay::copyToClipboard()
{
    // The selection shows what was copied.
    codeEditor.setHighlightedRegion ({ 0, codeEditor.getText().length() });
    // Takes stateText, not the editor's text, which carries line ends added for display. Without a
    // clipboard only the selection changes.
    if (auto* clipboard = kestrune::platform().clipboard)
        clipboard->copyText (stateText);
}

void SharePresetOverlay::sendByEmail()
{
    // Said the same whether the mail program could not start or failed once started; said
    // late only while the dialog is still there.
    const auto cannotOpen = [self = juce::Component::SafePointer<SharePresetOverlay> (this)]
    {
        if (auto* boxes = kestrune::platform().messageBoxes; boxes != nullptr && self != nullptr)
            boxes->showMessage (juce::MessageBoxIconType::WarningIcon, "Can't open e-mail",
                                "No e-mail program could be started. Use \"Copy to Clipboard\" and paste the code "
                                "into an e-mail.",
                                "Ok", self.getComponent(), {});
    };

    auto* launcher = kestrune::platform().launcher;

    // Covers a missing launcher and a launch refused at once; a later failure comes through the
    // callback handed to launch.
    if (launcher == nullptr || !launcher->launch (buildEmailAddress (stateText, productName), cannotOpen))
        cannotOpen();
}
} // namespace kestrune
