#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace kestrune
{
/**
    Makes choosing the device already selected in JUCE's Audio/MIDI settings open it again: JUCE's
    list ignores a choice of its selected item, and its device manager a set-up that did not
    change, so a device whose server restarted under it, neither dropped nor playing, could not be
    opened again. Each item of the settings' device lists gets an action (JUCE's menu runs it
    when the item is chosen, the same one included); choosing the item the manager's set-up
    names, while a device is made, closes that device and opens the set-up anew, both through
    the bounded device type. The lists are armed when a window takes the focus (the settings as
    they open, a list as it is clicked) and after each change of the manager, which rebuilds
    them. Message thread.
*/
class StandaloneDeviceReopen final : private juce::ChangeListener, private juce::FocusChangeListener
{
public:
    /** `reopened` is told after each reopening, whether it opened or not. */
    StandaloneDeviceReopen (juce::AudioDeviceManager& manager, std::function<void()> reopened);
    ~StandaloneDeviceReopen() override;

    /** Arms the device lists of this manager's settings inside `root`. */
    void arm (juce::Component& root);

    /** Closes the device, then makes and opens the set-up chosen anew; JUCE's error, or empty. */
    juce::String reopen();

private:
    void armList (juce::ComboBox& list);
    void chosen (const juce::String& name, bool isInput);
    void armOpenWindows();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void globalFocusChanged (juce::Component*) override;

    juce::AudioDeviceManager& manager;
    std::function<void()> reopened;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneDeviceReopen)
    JUCE_DECLARE_NON_COPYABLE (StandaloneDeviceReopen)
};
} // namespace kestrune
