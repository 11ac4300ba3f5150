#include "product/plugin/standalone/StandaloneDeviceRetry.h"

#include "product/plugin/standalone/BoundedAudioDeviceType.h"
#include "product/plugin/standalone/StandaloneDeviceCalls.h"
#include "product/plugin/standalone/StandaloneRetiredDevices.h"

namespace kestrune
{
namespace
{
bool isOpen (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen();
}
} // namespace

StandaloneDeviceRetry::StandaloneDeviceRetry (juce::AudioDeviceManager& managerToUse,
                                              std::function<void()> openChosenSetup)
    : manager (managerToUse), openChosen (std::move (openChosenSetup))
{
}

StandaloneDeviceRetry::Outcome StandaloneDeviceRetry::look()
{
    const auto mark = StandaloneRetiredDevices::retiredSoFar();

    if (StandaloneDeviceCalls::finishLateReturns())
    {
        pending = true;
        retiredByTheLateCall = mark;

        // An open that returned late and plays was taken up by the device that stood in for it.
        if (isOpen (manager))
        {
            pending = false;
            return Outcome::opened;
        }
    }

    // What the late call opened goes first: its thread, told to exit, ends within a period. One
    // that does not waits on its server (an open that returned without a first call): retried
    // now, it would leave one more such device each time.
    if (!pending || StandaloneRetiredDevices::isAnyWaitingSince (retiredByTheLateCall))
        return Outcome::none;

    pending = false;

    if (isOpen (manager))
        return Outcome::none;

    // JUCE's device manager scans once; a bounded type scans again until a scan returned in time.
    if (auto* type = dynamic_cast<BoundedAudioDeviceType*> (manager.getCurrentDeviceTypeObject()))
    {
        type->scanForDevices();

        if (StandaloneDeviceCalls::isAnyLeft())
            return Outcome::leftAgain;
    }

    // A device made but not open goes first: with none made, the same set-up opens anew.
    manager.closeAudioDevice();
    openChosen();

    if (isOpen (manager))
        return Outcome::opened;

    return StandaloneDeviceCalls::isAnyLeft() ? Outcome::leftAgain : Outcome::notOpened;
}
} // namespace kestrune
