#pragma once

#include "framework/overlays/WindowOverlay.h"
#include "framework/widgets/BetterTextEditor.h"

#include <memory>

namespace kestrune
{
/**
    Renames this plug-in instance. Opens with the current instance name; "Rename Instance" is
    enabled only for a name that is not blank and that no live instance bears exactly (so the
    unchanged name leaves it disabled). A commit (the button, or Return on an accepted name)
    renames the instance to the trimmed text, then sends "editInstanceNamerOverlay_rename" and
    the change message. Message thread only.

    The overlays do not see the processor: the instance names come through InstanceNames, which
    the editor adapts to its processor (forProcessor).
*/
class EditInstanceNameOverlay : public WindowOverlay, public juce::ChangeListener, public juce::TextEditor::Listener
{
public:
    /** What the dialog needs of the processor whose instance it renames. */
    class InstanceNames
    {
    public:
        virtual ~InstanceNames() = default;
        virtual juce::String getInstanceName() const = 0;
        /** Whether any live instance, this one included, bears exactly name. */
        virtual bool isInstanceNameInUse (const juce::String& name) const = 0;
        virtual void setInstanceName (const juce::String& name, bool makeUnique) = 0;
    };

    /** InstanceNames over a processor with those three operations (isInstanceNameInUse may be
        static). The processor must outlive the dialog. */
    template <typename Processor>
    class ProcessorNames final : public InstanceNames
    {
    public:
        explicit ProcessorNames (Processor& p) : processor (p) {}
        juce::String getInstanceName() const override { return processor.getInstanceName(); }
        bool isInstanceNameInUse (const juce::String& name) const override
        {
            return processor.isInstanceNameInUse (name);
        }
        void setInstanceName (const juce::String& name, bool makeUnique) override
        {
            processor.setInstanceName (name, makeUnique);
        }

    private:
        Processor& processor;
    };

    EditInstanceNameOverlay (const juce::String& title, std::unique_ptr<InstanceNames> names);
    ~EditInstanceNameOverlay() override;

    template <typename Processor>
    static std::unique_ptr<EditInstanceNameOverlay> forProcessor (const juce::String& title, Processor& processor)
    {
        return std::make_unique<EditInstanceNameOverlay> (title,
                                                          std::make_unique<ProcessorNames<Processor>> (processor));
    }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** As WindowOverlay's, then the size for the new scale: int(360.5 x s) by int(140.5 x s). */
    void setScale (float newScale) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    /** Renames the instance to the trimmed field text (as typed, not made unique), then sends
        "editInstanceNamerOverlay_rename" and the change message. */
    void commitRename();

    /** Whether the rule accepts the field's text as it is now. */
    bool isNameAccepted() const;

    /** The name field: typing goes straight into it. */
    juce::Component* getInitialFocus() override { return &nameEditor; }

    BetterTextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextButton& getRenameButton() noexcept { return renameButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void updateRenameButton();

    BetterTextEditor nameEditor;
    juce::TextButton renameButton;
    juce::TextButton cancelButton;
    std::unique_ptr<InstanceNames> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditInstanceNameOverlay)
};
} // namespace kestrune
