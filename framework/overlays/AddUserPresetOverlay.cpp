/*
 * Runs a dialog that asks for a preset name and answers by message. Typing leads to
 * updateCreateButton, which enables the button only for an accepted name; the button and Return
 * both end in commit. The button, Return and the later check of the committed name share
 * acceptsName, so an override changes them together.
 */
#include "framework/overlays/AddUserPresetOverlay.h"

#include "framework/overlays/DialogLayout.h"
#include "framework/overlays/NameRules.h"
#include "framework/params/ParamStateController.h"
#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
using DialogLayout::scaled;

// The controller is kept as a plain pointer, so it must outlive the dialog.
AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& windowTitle, ParamStateController& stateController)
    : WindowOverlay (windowTitle), presetNameEditor ("presetNameEditor"), createButton ("Create preset"),
      cancelButton ("Cancel"), actionPrefix ("addUserPresetOverlay_"), controller (&stateController)
{
    NameRules::restrict(presetNameEditor);
    presetNameEditor.setWantsKeyboardFocus (true);
    presetNameEditor.addListener (this);
    presetNameEditor.setLookAndFeel (&overlayLookAndFeel);
    addAndMakeVisible (presetNameEditor);

    DialogLayout::wireButton (*this, createButton);
    DialogLayout::wireButton (*this, cancelButton);

    // The empty name fails the rule.
    createButton.setEnabled (false);
    // Comes after the children are wired, since a size change runs resized, which places them.
    setBounds (getX(), getY(), scaled (baseWidth, scale), scaled (baseHeight, scale));
}

AddUserPresetOverlay::~AddUserPresetOverlay() = default;

void AddUserPresetOverlay::paint (juce::Graphics& g)
{
    paintNameDialog (g, "You are about to create a new global user preset.");
}

void AddUserPresetOverlay::paintNameDialog (juce::Graphics& g, const juce::String& message)
{
    paintWindowFrame (g, title);
    DialogLayout::paintMessage (*this, g, innerMargin, message, getWidth() - scaled (30.5f, scale));
    DialogLayout::paintCaption (*this, g, innerMargin, "New preset name:");
}

void AddUserPresetOverlay::resized()
{
    computeLayout();
    overlayLookAndFeel.scale = scale;

    DialogLayout::placeNameDialogControls (*this, innerMargin, &presetNameEditor, createButton, cancelButton);

    // Changes the text already typed as well; setFont would affect only text entered later.
    presetNameEditor.applyFontToAllText (getRegularFont (14.0f * scale));
}

void AddUserPresetOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    // Follows the base call because it reads the scale member: at 1.25 the size is 450 by 175, cut
    // from 450.625 and 175.625.
    setBounds (getX(), getY(), scaled (baseWidth, scale), scaled (baseHeight, scale));
}

void AddUserPresetOverlay::buttonClicked (juce::Button* button)
{
    if (button == &createButton)
        commit();
    else if (button == &cancelButton)
        sendChangeMessage();
}

void AddUserPresetOverlay::commit()
{
    // Stored before the messages go out, because their receiver reads the name from the dialog.
    presetName = presetNameEditor.getText().trim();
    DialogLayout::answer (*this, actionPrefix + "add");
}

void AddUserPresetOverlay::textEditorTextChanged (juce::TextEditor&)
{
    updateCreateButton();
}

void AddUserPresetOverlay::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return commits only what the button would, so no duplicate or blank name gets through.
    if (isNameAccepted())
        commit();
}

void AddUserPresetOverlay::setNameFromOutside (const juce::String& name)
{
    // The false suppresses the change notification, so the button has to be updated by hand
    // afterwards.
    presetNameEditor.setText (NameRules::filter (name), false);
    updateCreateButton();
}

bool AddUserPresetOverlay::isNameAccepted() const
{
    // Trims as commit does, so the name tested is the name stored: " Bass " is checked as "Bass".
    return acceptsName (presetNameEditor.getText().trim());
}

bool AddUserPresetOverlay::acceptsName (const juce::String& trimmedName) const
{
    // An empty name is refused before the controller is asked.
    return trimmedName.isNotEmpty() && !controller->presetNameExists (trimmedName, true);
}

void AddUserPresetOverlay::updateCreateButton()
{
    createButton.setEnabled (isNameAccepted());
}
} // namespace kestrune
