#pragma once

#include "framework/overlays/WindowOverlay.h"
#include "framework/widgets/BetterTextEditor.h"

namespace kestrune
{
class ParamStateController;

/**
    Asks for the name of a new user preset. The create button is enabled only for a name the
    rule accepts: not blank and, ignoring case, no preset's name yet. A commit (the button, or
    Return on an accepted name) stores the trimmed name in presetName, sends actionPrefix + "add"
    and then the change message; the editor reads presetName while the dialog still exists.
    Cancel sends the change message only. Message thread only.
*/
class AddUserPresetOverlay : public WindowOverlay, public juce::ChangeListener, public juce::TextEditor::Listener
{
public:
    AddUserPresetOverlay (const juce::String& title, ParamStateController& controller);
    ~AddUserPresetOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** As WindowOverlay's, then the size for the new scale: int(360.5 x s) by int(140.5 x s). */
    void setScale (float newScale) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    /** Puts a name that came from outside (a pasted state text) into the field: filtered to the
        allowed characters and cut to the maximum length; the button follows the rule. */
    void setNameFromOutside (const juce::String& name);

    /** Whether the rule accepts the field's text as it is now. */
    bool isNameAccepted() const;

    /** Whether the rule still accepts the committed name (the editor asks when the answer
        arrives: another instance may have taken the name meanwhile). */
    bool isCommittedNameAccepted() const { return acceptsName (presetName); }
    /** The committed name: the trimmed field text at the commit; empty before one. */
    const juce::String& getPresetName() const noexcept { return presetName; }
    const juce::String& getActionPrefix() const noexcept { return actionPrefix; }

    /** The name field: typing goes straight into it. */
    juce::Component* getInitialFocus() override { return &presetNameEditor; }

    BetterTextEditor& getNameEditor() noexcept { return presetNameEditor; }
    juce::TextButton& getCreateButton() noexcept { return createButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** Width and height at scale 1 before truncation. */
    static constexpr float baseWidth = 360.5f;
    static constexpr float baseHeight = 140.5f;

protected:
    /** The rule for a trimmed name. */
    virtual bool acceptsName (const juce::String& trimmedName) const;

    /** The window body, message, caption "New preset name:" (the field's caption). */
    void paintNameDialog (juce::Graphics& g, const juce::String& message);

    /** Enables the create button by the rule. */
    void updateCreateButton();

    void commit();

    BetterTextEditor presetNameEditor;
    juce::TextButton createButton;
    juce::TextButton cancelButton;
    juce::String presetName;
    juce::String actionPrefix;
    ParamStateController* controller = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddUserPresetOverlay)
};
} // namespace kestrune
