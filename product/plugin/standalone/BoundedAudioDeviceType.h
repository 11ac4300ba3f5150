#pragma once

#include "product/plugin/standalone/BoundedAudioDevice.h"

#include <functional>
#include <vector>

namespace kestrune
{
/**
    A device type of JUCE's (ALSA) whose scan and devices go through StandaloneDeviceCalls: a
    scan opens the default PCMs to test them, and making a device opens them again, either of
    which waits without end on a sound server that hangs. Under the inner type's name, so a
    saved audio set-up names it as before.

    A scan that does not return in time lists no device and is tried again, on a fresh inner
    type, at the next scan (JUCE's ALSA type scans only once); the one left is kept for the
    process's end, as is every inner type a device may have come from. A device whose making
    returned late is destroyed then, through the bounded calls. Message thread.
*/
class BoundedAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    using InnerFactory = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;

    /** `threadOf` tells the thread of a device the inner type made. */
    BoundedAudioDeviceType (const juce::String& typeName, InnerFactory makeInnerType,
                            BoundedAudioDevice::ThreadOf threadOf);
    ~BoundedAudioDeviceType() override;

    /** JUCE's ALSA device type, bounded. */
    static std::unique_ptr<BoundedAudioDeviceType> forAlsa();

    /** Whether the last scan or device made did not return in time. */
    bool lastCallFailed() const noexcept { return failed; }

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    struct Scan
    {
        juce::StringArray inputs, outputs;
        int defaultInput = 0, defaultOutput = 0;
        bool separate = true;
    };

    InnerFactory makeInner;
    BoundedAudioDevice::ThreadOf threadOf;
    // The inner type that scanned last; null until a scan returned in time.
    juce::AudioIODeviceType* scanned = nullptr;
    // Every inner type made: a device it made, or a call left running in it, may still use it.
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> innerTypes;
    Scan names;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (BoundedAudioDeviceType)
};
} // namespace kestrune
