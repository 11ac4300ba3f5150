#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace kestrune
{
/**
    An audio device of another type (JUCE's ALSA device) whose calls that may wait on a sound
    server (open, close, its destruction) run through StandaloneDeviceCalls, each within a bound.

    A call that does not return in time leaves the inner device: it is never closed or destroyed
    while that call runs, since JUCE's close of a device whose thread is stuck in i/o closes the
    handles under that thread and then kills it. For the same reason an open device is closed
    only while its thread is seen going round its loop (calling back), and is otherwise left as
    well. An open left running that returns after all (the server answered late) has its device
    closed then the same way, so that no thread of it plays into nothing holding the device; any
    other device left stays to the process's end. The callbacks of the inner device are counted
    (calls and samples), which tells a device that fails again and again (its thread busy between
    calls, or calling far faster than its rate) from one that stopped or hangs (it calls nobody).
    Message thread, as JUCE's device manager uses it.
*/
class BoundedAudioDevice final : public juce::AudioIODevice
{
public:
    BoundedAudioDevice (std::unique_ptr<juce::AudioIODevice> inner, const juce::String& outputName,
                        const juce::String& inputName);
    ~BoundedAudioDevice() override;

    /** A device whose making did not answer, made all the same: it opens without a device (no
        channels, never calling), at the rate and size JUCE's device manager asks for, so that
        the manager keeps and saves the set-up the user chose, as it keeps only one that opened.
        Choosing it again makes it anew (StandaloneDeviceReopen). */
    static std::unique_ptr<BoundedAudioDevice> standIn (const juce::String& typeName, const juce::String& outputName,
                                                        const juce::String& inputName);

    /** What "does not answer" says, as the error of an open that did not return in time. */
    static const char* const notAnswering;

    /** Calls and samples the inner device handed over so far, and the CPU time its thread
        spent outside the calls (in the driver: next to nothing while it waits for the next
        period, a core while it recovers in a loop). Any thread. */
    struct Progress
    {
        std::uint64_t calls = 0, samples = 0, cpuNanosOutsideCalls = 0;
    };
    Progress progress() const noexcept;

    /** Whether it was started and not stopped since: JUCE's ALSA device says it no longer
        plays after its thread's first failed call, however it goes on. */
    bool isStarted() const noexcept;

    /** Whether the inner device was left to the process's end. */
    bool wasLeft() const noexcept { return inner == nullptr; }

    /** Leaves the inner device to the process's end now, without closing it (a device that
        stopped calling: its thread may be stuck in i/o). */
    void leave();

    /** Leaves the inner device to the process's end with its thread held in its next call, for
        good: a device that fails again and again. JUCE's close would wait for that thread
        between two recoveries, each slower than the last, and kill it after six seconds. */
    void leaveWithItsThreadHeld();

    const juce::String outputName, inputName;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

private:
    class Relay;

    BoundedAudioDevice (const juce::String& typeName, const juce::String& outputName, const juce::String& inputName);

    /** Whether the inner device may be closed now: never opened, an open that failed in time
        (JUCE's thread then never ran, or ended), or a device seen calling. */
    bool mayClose();

    /** Ends an inner device whose open was left running, once it returned: closed and destroyed
        through the bounded calls when it did not open or is seen calling, else left. */
    static void endLateOpen (juce::AudioIODevice* device, Relay* relay);

    std::unique_ptr<juce::AudioIODevice> inner;
    // Called by the inner device's thread; left with the inner device, which may still call it.
    std::unique_ptr<Relay> relay;
    bool openedInTime = false;
    juce::String lastError;
    // A stand-in's: what it was opened with.
    bool isStandIn = false;
    double standInRate = 0.0;
    int standInBufferSize = 0;

    JUCE_DECLARE_NON_COPYABLE (BoundedAudioDevice)
};
} // namespace kestrune
