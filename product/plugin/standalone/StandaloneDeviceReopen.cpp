#include "product/plugin/standalone/StandaloneDeviceReopen.h"

#include "product/plugin/standalone/BoundedAudioDevice.h"

namespace kestrune
{
namespace
{
/** Whether `combo` lists `names` as JUCE's settings list devices: each at its index + 1, then
    "none" (-1). */
bool listsDevices (const juce::ComboBox& combo, const juce::StringArray& names)
{
    if (names.isEmpty() || combo.getNumItems() != names.size() + 1)
        return false;

    for (int i = 0; i < names.size(); ++i)
        if (combo.getItemId (i) != i + 1 || combo.getItemText (i) != names[i])
            return false;

    return combo.getItemId (names.size()) == -1;
}

/** Whether `list` is JUCE's list of input devices: its label says so. */
bool isInputList (const juce::ComboBox& list)
{
    if (auto* parent = list.getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child);
                label != nullptr && label->getAttachedComponent() == &list)
                return label->getText() == TRANS ("Input:");

    return false;
}

template <typename Visit>
void forEachNested (juce::Component& root, Visit&& visit)
{
    for (auto* child : root.getChildren())
    {
        visit (*child);
        forEachNested (*child, visit);
    }
}
} // namespace

StandaloneDeviceReopen::StandaloneDeviceReopen (juce::AudioDeviceManager& managerToUse,
                                                std::function<void()> reopenedToTell)
    : manager (managerToUse), reopened (std::move (reopenedToTell))
{
    manager.addChangeListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

StandaloneDeviceReopen::~StandaloneDeviceReopen()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    manager.removeChangeListener (this);
}

void StandaloneDeviceReopen::arm (juce::Component& root)
{
    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (&root);

    if (selector == nullptr || &selector->deviceManager != &manager)
    {
        for (auto* child : root.getChildren())
            arm (*child);

        return;
    }

    forEachNested (*selector,
                   [this] (juce::Component& component)
                   {
                       if (auto* list = dynamic_cast<juce::ComboBox*> (&component))
                           armList (*list);
                   });
}

void StandaloneDeviceReopen::armList (juce::ComboBox& list)
{
    auto* type = manager.getCurrentDeviceTypeObject();
    const auto isInput = isInputList (list);

    if (type == nullptr || !listsDevices (list, type->getDeviceNames (isInput)))
        return;

    for (juce::PopupMenu::MenuItemIterator item (*list.getRootMenu()); item.next();)
        if (item.getItem().itemID > 0)
            item.getItem().action =
                [self = juce::WeakReference<StandaloneDeviceReopen> (this), name = item.getItem().text, isInput]
            {
                if (self != nullptr)
                    self->chosen (name, isInput);
            };
}

void StandaloneDeviceReopen::chosen (const juce::String& name, bool isInput)
{
    // Another device changes the set-up, and with no device made the same one is a change too:
    // JUCE's settings open those themselves.
    const auto setup = manager.getAudioDeviceSetup();

    if ((isInput ? setup.inputDeviceName : setup.outputDeviceName) == name &&
        manager.getCurrentAudioDevice() != nullptr)
        reopen();
}

juce::String StandaloneDeviceReopen::reopen()
{
    const auto setup = manager.getAudioDeviceSetup();

    // Its set-up stays; with no device made, the same set-up makes and opens one, whole: a part
    // that does not open stands in, and the title says which.
    manager.closeAudioDevice();
    juce::String error;
    {
        BoundedAudioDevice::ScopedKeepChosenSetUp keepChosen;
        error = manager.setAudioDeviceSetup (setup, true);
    }

    // The settings show the new device, and what listens to the manager sees it.
    manager.sendChangeMessage();

    if (reopened != nullptr)
        reopened();

    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                TRANS ("Error when trying to open audio device!"), error);

    return error;
}

void StandaloneDeviceReopen::armOpenWindows()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            arm (*window);
}

void StandaloneDeviceReopen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // After every listener ran: the settings rebuild their lists in theirs.
    juce::MessageManager::callAsync (
        [self = juce::WeakReference<StandaloneDeviceReopen> (this)]
        {
            if (self != nullptr)
                self->armOpenWindows();
        });
}

void StandaloneDeviceReopen::globalFocusChanged (juce::Component*)
{
    armOpenWindows();
}
} // namespace kestrune
