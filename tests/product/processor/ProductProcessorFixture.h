#pragma once

#include "product/processor/KestruneTemplateAudioProcessor.h"
#include "product/processor/ProductParameters.h"
#include "support/TempHome.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrune::test
{
/** Sets the wrapper type the next processor is built for, as a plug-in wrapper does, and
    back to none at the end of the scope. */
class ScopedWrapperType
{
public:
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

/** Names the instances of a test run once per quality mode ("Full", "Eco", "Live"). */
inline std::string qualityName (const ::testing::TestParamInfo<int>& info)
{
    return info.param == QualityMode::live ? "Live" : info.param == QualityMode::eco ? "Eco" : "Full";
}

/** Fixture: a private HOME; every processor made by it is gone before the HOME is. */
class ProductProcessorTest : public TempHomeTest
{
protected:
    using Processor = KestruneTemplateAudioProcessor;

    static std::unique_ptr<Processor> make() { return std::make_unique<Processor>(); }

    static Parameter& param (Processor& p, int index) { return p.stateController.getManager().getParameter (index); }

    /** Sets parameter index exactly, as a preset or a state would, and applies it when the
        callback lock is free (always on the test's own thread). */
    static void set (Processor& p, int index, double value);
    /** Sets parameter index through its host adaptor, as host automation does. */
    static void setFromHost (Processor& p, int index, double value);

    /** The main buses as mono/mono (true) or stereo/stereo (false). */
    static void setLayout (Processor& p, bool mono);
    /** setRateAndBufferSizeDetails, then prepareToPlay, as hosts do. */
    static void prepare (Processor& p, double rate, int blockSize);

    /** Runs channels (one per input channel of the layout) through p in blocks of blockSize,
        under the callback lock as a wrapper holds it; returns the output channels. */
    static std::vector<std::vector<float>> run (Processor& p, const std::vector<std::vector<float>>& channels,
                                                int blockSize, bool bypassedEntry = false);

    /** In Live quality, waits (up to 2 s) until the refresh thread has published every change
        the chain in use's engine holds pending; then the next chunk takes it over. */
    static void waitForLiveRefresh (Processor& p);

    /** The model type of the core the chain in use designs its bands on: the direct core, or
        in Live the engine's pending core. */
    static int modelType (Processor& p);

    /** A stereo sine of frequency hz through p; the gain in dB of each output channel at hz,
        measured after it settled (and after pending Live changes reached the audio). leftOnly
        feeds the right input silence. */
    struct SineResult
    {
        double gainDb[2];
        /** Everything but the fundamental, in dB relative to it: harmonics and noise. */
        double residualDb[2];
    };
    static SineResult measureSine (Processor& p, double hz, double amplitude = 0.25, bool leftOnly = false);

    /** The gain in dB at hz of count samples of x from start, for a sine of amplitude. */
    static double sineGainDb (const std::vector<float>& x, int start, int count, double hz, double rate,
                              double amplitude);

    /** count samples of a sine, n = 0 at its first. */
    static std::vector<float> sine (int count, double hz, double rate, double amplitude);

    static juce::var dataItem (Processor& p, int index);

    /** Writes the product settings file, as a user's earlier sessions left it. */
    static void writeProductSettings (const juce::String& text);

    /** The refresh threads of the process: threads named "eq". */
    static int countThreadsNamedEq();

    /** Polls for up to two seconds until countThreadsNamedEq() == expected; returns the last count.
        A stopped thread's OS task lingers a moment after stopThread() returns (JUCE threads are
        detached and end after signalling), so a count taken at once can still see it. */
    static int awaitThreadsNamedEq (int expected);
};
} // namespace kestrune::test
