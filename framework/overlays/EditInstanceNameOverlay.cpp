/*
 * Runs the small dialog that renames the plug-in instance. Text changes pass through
 * updateRenameButton to isNameAccepted, and the button and the Return key both end in
 * commitRename, which stores the name and then reports the answer. The constructor and setScale
 * set the bounds from the scale, and resized lays out the controls and fonts to match.
 */
#include "framework/overlays/EditInstanceNameOverlay.h"

#include "framework/overlays/DialogLayout.h"
#include "framework/overlays/NameRules.h"
#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
using DialogLayout::scaled;

EditInstanceNameOverlay::EditInstanceNameOverlay (const juce::String& windowTitle, std::unique_ptr<InstanceNames> names)
    : WindowOverlay (windowTitle), renameButton ("Rename Instance"), cancelButton ("Cancel"),
      processor (std::move (names))
{
    jassert (processor != nullptr);

    NameRules::restrict(nameEditor);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    nameEditor.setLookAndFeel (&overlayLookAndFeel);
    // The current name as it is (a host may have given it); the button follows the rule at once.
    nameEditor.setText (processor->getInstanceName(), false);
    // Selected, as name fields open: typing replaces the old name instead of adding to it.
    nameEditor.selectAll();
    addAndMakeVisible (nameEditor);

    DialogLayout::wireButton (*this, renameButton);
    DialogLayout::wireButton (*this, cancelButton);
    // setText was told to send no change message, so the button's first state is set here.
    updateRenameButton();

    setBounds (getX(), getY(), scaled (360.5f, scale), scaled (140.5f, scale));
}

EditInstanceNameOverlay::~EditInstanceNameOverlay() = default;

void EditInstanceNameOverlay::paint (juce::Graphics& g)
{
    paintWindowFrame (g, title);
    DialogLayout::paintMessage (*this, g, innerMargin, "Rename this specific plugin instance.",
                                getWidth() - scaled (30.5f, scale));
    DialogLayout::paintCaption (*this, g, innerMargin, "Instance name:");
}

void EditInstanceNameOverlay::resized()
{
    computeLayout();
    overlayLookAndFeel.scale = scale;
    DialogLayout::placeNameDialogControls (*this, innerMargin, &nameEditor, renameButton, cancelButton);
    // Text already in the field keeps its old font unless the new one is applied to all of it.
    nameEditor.applyFontToAllText (getRegularFont (14.0f * scale));
}

void EditInstanceNameOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    // Comes after the base call, because the size is computed from the scale that call updates.
    setBounds (getX(), getY(), scaled (360.5f, scale), scaled (140.5f, scale));
}

void EditInstanceNameOverlay::buttonClicked (juce::Button* button)
{
    if (button == &renameButton)
        commitRename();
    else if (button == &cancelButton)
        sendChangeMessage();
}

void EditInstanceNameOverlay::textEditorTextChanged (juce::TextEditor&)
{
    updateRenameButton();
}

void EditInstanceNameOverlay::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return does not go through the button, so its disabled state would not stop a refused name.
    if (isNameAccepted())
        commitRename();
}

bool EditInstanceNameOverlay::isNameAccepted() const
{
    const auto text = nameEditor.getText();
    // A blank name would leave the instance nameless in the menu and the title.
    return text.trim().isNotEmpty() && !processor->isInstanceNameInUse (text);
}

void EditInstanceNameOverlay::updateRenameButton()
{
    renameButton.setEnabled (isNameAccepted());
}

// Does not test the text itself, so callers check isNameAccepted first. The name is set before the
// answer goes out, so whoever receives it finds the new name in place.
void EditInstanceNameOverlay::commitRename()
{
    processor->setInstanceName (nameEditor.getText().trim(), false);
    DialogLayout::answer (*this, "editInstanceNamerOverlay_rename");
}
} // namespace kestrune
