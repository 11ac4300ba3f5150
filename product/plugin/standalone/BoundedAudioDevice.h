#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kestrune
{
/**
    An audio device of another type (JUCE's ALSA device) whose calls that may wait on a sound
    server (open, close, its destruction) run through StandaloneDeviceCalls, each within a bound.

    JUCE's close, open and destruction of an ALSA device stop its thread with `stopThread (6000)`,
    which kills a thread that waits in a sound library and aborts the process. So none of them
    runs while the inner device's thread runs: the thread is first told to exit (which never
    waits) and seen ending within the bound; a device whose thread does not end in time, or that
    the watch drops, is retired (StandaloneRetiredDevices: destroyed once its thread ended) and
    this one stands in for the set-up from then on. An open that does not return in time stands
    in too (the set-up chosen stays chosen); once it returned, the device it opened plays in
    its place when it still stands in for that set-up, else it is retired. The callbacks of the inner device are counted
   (calls, samples, xruns and the CPU time spent in them, with its thread's id), which tells a device that runs away
   (faster than real time, or its thread spinning in the driver) from one that plays or waits (StandaloneDeviceWatch).

    Standing in, it holds no device: it "opens" with no channels, never calls, at the rate and
    size JUCE's device manager asks for, so that the manager keeps, shows and saves the set-up
    the user chose (it keeps only one that opened); choosing it again opens it anew
    (StandaloneDeviceReopen). Message thread, as JUCE's device manager uses it.
*/
class BoundedAudioDevice final : public juce::AudioIODevice
{
public:
    /** The inner device's own thread, or null when it has none (never opened). */
    using ThreadOf = std::function<juce::Thread*(juce::AudioIODevice&)>;

    BoundedAudioDevice (std::unique_ptr<juce::AudioIODevice> inner, const juce::String& outputName,
                        const juce::String& inputName, ThreadOf threadOf);
    ~BoundedAudioDevice() override;

    /** A device whose making did not answer, made all the same: it stands in from the start. */
    static std::unique_ptr<BoundedAudioDevice> standIn (const juce::String& typeName, const juce::String& outputName,
                                                        const juce::String& inputName);

    /** What "does not answer" says, as the error of an open that did not return in time. */
    static const char* const notAnswering;

    /** While one lives, an open that fails stands in for the set-up (its error kept for
        `whyNotOpen`) rather than failing, and one of input and output that fails while the
        output alone opens plays the output (`inputNotOpened` says why): the set-up the user
        chose stays chosen and saved whole when the Standalone opens it itself (at the start,
        a retry, the same device chosen again). Message thread. */
    class ScopedKeepChosenSetUp
    {
    public:
        ScopedKeepChosenSetUp();
        ~ScopedKeepChosenSetUp();

        ScopedKeepChosenSetUp (const ScopedKeepChosenSetUp&) = delete;
        ScopedKeepChosenSetUp& operator= (const ScopedKeepChosenSetUp&) = delete;
    };

    /** Calls and samples the inner device handed over so far, the CPU time its thread spent
        inside the calls (the rest of its CPU time, read from the system, it spent in the
        driver: next to nothing while it waits for the next period, all it gets while it spins),
        and that thread's id (0 before the first call). The counts start again, under a new
        run, whenever the inner device is replaced (an open that returned late and was taken
        up); a new device may also sit where a destroyed one was, so the run, not the address,
        tells them apart. 0 while it holds no device (a stand-in). Also the under- and overruns
        the inner device counted in those calls. Any thread. */
    struct Progress
    {
        std::uint64_t calls = 0, samples = 0, cpuNanosInsideCalls = 0;
        std::uint64_t run = 0;
        int thread = 0;
        std::uint64_t xruns = 0;
    };
    Progress progress() const noexcept;

    /** Whether it was started and not stopped since: JUCE's ALSA device says it no longer
        plays after its thread's first failed call, however it goes on. */
    bool isStarted() const noexcept;

    /** Whether it stands in because a device retired earlier still waits on its server: the
        set-up is opened anew once none waits (StandaloneAudioStart), so that however many
        choices a user makes while a server hangs, one device at most waits beside the one that
        played. */
    bool isHeldBack() const noexcept { return inner == nullptr && heldBack; }

    /** Whether it stands in for the set-up, holding no device. */
    bool standsIn() const noexcept { return inner == nullptr; }

    /** Stops using the inner device now, without waiting, and stands in from then on. */
    void retire();

    /** Why it stands in for the set-up: the open's error, "does not answer"; empty otherwise. */
    juce::String whyNotOpen() const { return standsIn() ? lastError : juce::String(); }

    /** The input's error when the output plays without the input chosen; empty otherwise. */
    juce::String inputNotOpened() const { return inner != nullptr ? inputError : juce::String(); }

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

    /** The inner device's thread when it runs. */
    juce::Thread* runningThread() const;

    /** Tells the inner device's thread to exit and waits for its end, at most the bound. */
    bool endThread();

    /** Opens the inner device through the bounded calls; JUCE's error, or "does not answer". */
    juce::String openInner (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                            double sampleRate, int bufferSizeSamples);

    /** Keeps what it answers while standing in. */
    void remember();

    /** Takes up `device`, opened too late by this one (with `caller` as its callback), when it
        still stands in for what that device opened: it plays from then on, started as JUCE's
        device manager started this one. Message thread. */
    bool adopt (juce::AudioIODevice& device, Relay& caller);

    /** Ends an inner device given up: destroyed through the bounded calls once its thread ended
        within the bound, else retired. */
    static void end (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<Relay> relay, juce::Thread* thread);

    std::unique_ptr<juce::AudioIODevice> inner;
    // Called by the inner device's thread; goes with the inner device, which may still call it.
    std::unique_ptr<Relay> relay;
    ThreadOf threadOf;
    juce::String lastError, inputError;
    bool heldBack = false;
    // What JUCE's device manager started it with while it stood in, for a device taken up.
    juce::AudioIODeviceCallback* startedWhileStandingIn = nullptr;
    // Null once it is gone: an open returned late looks here for its owner.
    std::shared_ptr<BoundedAudioDevice*> self = std::make_shared<BoundedAudioDevice*> (this);

    // What it answers while standing in: what it was asked for, or what the device had.
    struct Remembered
    {
        double rate = 0.0;
        int bufferSize = 0;
        juce::Array<double> rates{ 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
        juce::Array<int> bufferSizes;
        juce::StringArray outputChannels, inputChannels;
    };
    Remembered remembered;

    JUCE_DECLARE_NON_COPYABLE (BoundedAudioDevice)
};
} // namespace kestrune
