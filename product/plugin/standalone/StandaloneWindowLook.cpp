#include "product/plugin/standalone/StandaloneWindowLook.h"

#include "framework/lookandfeel/LookAndFeelFileChooser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace kestrune
{
namespace
{
template <typename Wanted>
bool holds (const juce::Component& component)
{
    for (auto* child : component.getChildren())
        if (dynamic_cast<const Wanted*> (child) != nullptr || holds<Wanted> (*child))
            return true;

    return false;
}

/** JUCE's windows of the Standalone: the one that holds the plug-in's editor, its Audio/MIDI
    settings windows and its choosers (JUCE's own where the desktop offers none). */
bool isStandaloneWindow (const juce::Component& window)
{
    if (dynamic_cast<const juce::FileChooserDialogBox*> (&window) != nullptr)
        return true;

    if (dynamic_cast<const juce::DialogWindow*> (&window) != nullptr)
        return holds<juce::AudioDeviceSelectorComponent> (window);

    return dynamic_cast<const juce::DocumentWindow*> (&window) != nullptr && holds<juce::AudioProcessorEditor> (window);
}

class StandaloneWindowLook final : private juce::FocusChangeListener,
                                   private juce::AsyncUpdater,
                                   private juce::DeletedAtShutdown
{
public:
    StandaloneWindowLook()
    {
        instance = this;
        juce::Desktop::getInstance().addFocusChangeListener (this);
        // The main window gets its editor after the plug-in is made, which is now.
        triggerAsyncUpdate();
    }

    ~StandaloneWindowLook() override
    {
        instance = nullptr;
        cancelPendingUpdate();
        juce::Desktop::getInstance().removeFocusChangeListener (this);

        // A look-and-feel must outlive what uses it; windows still open go back to the default.
        for (auto& window : styled)
            if (window != nullptr)
                window->setLookAndFeel (nullptr);
    }

    static inline StandaloneWindowLook* instance = nullptr;

    void styleWindows()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* window = desktop.getComponent (i);

            // A window with a look of its own (the product's own choosers among them) keeps it.
            if (window == nullptr || &window->getLookAndFeel() != &juce::LookAndFeel::getDefaultLookAndFeel() ||
                !isStandaloneWindow (*window))
                continue;

            window->setLookAndFeel (&look);

            // JUCE gives its chooser the default look's background as it makes it.
            if (auto* chooser = dynamic_cast<juce::FileChooserDialogBox*> (window))
                chooser->setBackgroundColour (look.findColour (juce::ResizableWindow::backgroundColourId));

            styled.removeIf ([] (const auto& w) { return w == nullptr; });
            styled.add (window);
        }
    }

private:
    void globalFocusChanged (juce::Component*) override { styleWindows(); }
    void handleAsyncUpdate() override { styleWindows(); }

    LookAndFeelFileChooser look;
    juce::Array<juce::Component::SafePointer<juce::Component>> styled;
};
} // namespace

void installStandaloneWindowLook()
{
    static bool installed = false;

    if (!juce::JUCEApplicationBase::isStandaloneApp() || installed)
        return;

    installed = true;
    // Deleted at JUCE's shutdown, after the application has closed its windows.
    new StandaloneWindowLook();
}

void styleStandaloneWindows()
{
    if (StandaloneWindowLook::instance != nullptr)
        StandaloneWindowLook::instance->styleWindows();
}
} // namespace kestrune
