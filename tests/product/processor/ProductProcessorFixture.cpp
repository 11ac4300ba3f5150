/*
 * Drives a processor the way a host would and measures what comes out. The central path is
 * measureSine: it makes a sine, waits until a live engine has taken the latest changes, sends the
 * sine through in blocks under the callback lock, and fits a sine to the settled part of the
 * output. The processor must be prepared first, because the sample rate is read from it. The other
 * helpers change parameters and layout, read state under the proper locks, and count the process's
 * threads by name.
 */
#include "ProductProcessorFixture.h"

#include "framework/files/SettingsXml.h"
#include "support/EqProbe.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kestrune::test
{
namespace
{
constexpr double pi = 3.141592653589793;

// The amplitude is the peak, while the residual is an RMS value, so a ratio of the two needs the
// factor of the square root of 2 that measureSine applies.
struct Fit
{
    double amplitude, residualRms;
};

/** Least-squares fit of a sin + b cos at hz over x; exact for a pure sine on any window. */
Fit fitSine (const float* x, int count, double hz, double rate)
{
    // Sums for the two normal equations of the fit: the sine and cosine with themselves and each
    // other, then the signal with both.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;

    for (int n = 0; n < count; ++n)
    {
        const double w = 2.0 * pi * hz * n / rate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[n] * s;
        xc += x[n] * c;
    }

    // Near zero when sine and cosine can't be told apart on the samples, as at 0 Hz or half the
    // rate, so hz must lie between those. Over whole periods sc vanishes and ss and cc are both
    // count / 2.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    double residual = 0.0;

    for (int n = 0; n < count; ++n)
    {
        const double w = 2.0 * pi * hz * n / rate;
        const double e = x[n] - (a * std::sin (w) + b * std::cos (w));
        residual += e * e;
    }

    // Combining both parts makes the amplitude independent of phase, so a delay in the processor
    // doesn't matter: a = 3 and b = 4 give 5.
    return { std::sqrt (a * a + b * b), std::sqrt (residual / count) };
}
} // namespace

// Takes the value in the parameter's own units and asks the processor at once to apply what is
// pending, which setFromHost does not do.
void ProductProcessorTest::set (Processor& p, int index, double value)
{
    param (p, index).setValue (true, value);
    p.applyPendingChangesIfFree();
}

void ProductProcessorTest::setFromHost (Processor& p, int index, double value)
{
    // A host speaks in normalised values from 0 to 1, so the plain value is converted by the same
    // parameter first.
    p.getHostParameter (index)->setValue (param (p, index).valueToNormalised (value));
}

void ProductProcessorTest::setLayout (Processor& p, bool mono)
{
    const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A failed assertion leaves just this helper; the calling test carries on.
    ASSERT_TRUE (p.setBusesLayout (layout));
}

void ProductProcessorTest::prepare (Processor& p, double rate, int blockSize)
{
    // JUCE's prepareToPlay doesn't record the rate and block size in the base class, so they are
    // set first, as a host does.
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

std::vector<std::vector<float>> ProductProcessorTest::run (Processor& p,
                                                           const std::vector<std::vector<float>>& channels,
                                                           int blockSize, bool bypassedEntry)
{
    // JUCE processes in place, so the buffer needs room for whichever side has more channels.
    const int numChannels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    // The first channel sets the length, so there must be at least one and the others must be no
    // shorter.
    const int length = (int) channels.front().size();
    std::vector<std::vector<float>> out ((size_t) p.getTotalNumOutputChannels(), std::vector<float> ((size_t) length));
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = juce::jmin (blockSize, length - start);
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488. The final
        // argument keeps the memory already allocated.
        buffer.setSize (numChannels, n, false, false, true);
        // The buffer still holds the previous block's output. Without this, a channel that has no
        // input would be fed that output again.
        buffer.clear();

        // Surplus input is ignored, so a mono processor can be given two channels and takes the
        // first.
        for (int c = 0; c < juce::jmin (numChannels, (int) channels.size()); ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data() + start, n);

        {
            const juce::ScopedLock cl (p.getCallbackLock());

            if (bypassedEntry)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
        }

        for (size_t c = 0; c < out.size(); ++c)
            std::copy (buffer.getReadPointer ((int) c), buffer.getReadPointer ((int) c) + n, out[c].data() + start);
    }

    return out;
}

void ProductProcessorTest::waitForLiveRefresh (Processor& p)
{
    // Generic because the mono and stereo chains are different types.
    const auto wait = [] (auto& chain)
    {
        if (EqProbe::qualityMode (chain) != QualityMode::live)
            return;

        auto& engine = EqProbe::liveEngine (chain);
        // A safety net only: the thread takes a change within its 20 ms period on a quiet machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (EqProbe::settingsDirty (engine).load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // Leaves the lambda alone, so the caller goes on and measures even after this failure.
        ASSERT_FALSE (EqProbe::settingsDirty (engine).load()) << "the refresh thread took no change";
        // The update that took the change has published it once it lets go of this lock.
        const kestrune::RankedScopedLock updating (EqProbe::updateLock (engine));
    };

    if (p.dsp.isStereoChainInUse())
        wait (EqProbe::stereoChain (p.dsp));
    else
        wait (EqProbe::monoChain (p.dsp));
}

int ProductProcessorTest::modelType (Processor& p)
{
    // In live mode the answer comes from the engine's pending core, otherwise from the direct one.
    // There is no wait here, so after a change in live mode call waitForLiveRefresh first.
    const auto type = [] (auto& chain)
    {
        return EqProbe::qualityMode (chain) == QualityMode::live
                   ? EqProbe::modelType (EqProbe::pendingCore (EqProbe::liveEngine (chain)))
                   : EqProbe::modelType (EqProbe::directCore (chain));
    };

    return p.dsp.isStereoChainInUse() ? type (EqProbe::stereoChain (p.dsp)) : type (EqProbe::monoChain (p.dsp));
}

// Gain relative to the input's peak amplitude: twice the amplitude gives about 6.02 dB. The range
// from start must lie within x.
double ProductProcessorTest::sineGainDb (const std::vector<float>& x, int start, int count, double hz, double rate,
                                         double amplitude)
{
    return 20.0 * std::log10 (fitSine (x.data() + start, count, hz, rate).amplitude / amplitude);
}

std::vector<float> ProductProcessorTest::sine (int count, double hz, double rate, double amplitude)
{
    std::vector<float> x ((size_t) count);

    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float) (amplitude * std::sin (2.0 * pi * hz * (double) n / rate));

    return x;
}

ProductProcessorTest::SineResult ProductProcessorTest::measureSine (Processor& p, double hz, double amplitude,
                                                                    bool leftOnly)
{
    const double rate = p.preparedSampleRate;
    // The first quarter second, 12000 samples at 48 kHz, is left out of the fit so that filters
    // and smoothing can settle.
    const int settle = (int) (0.25 * rate);
    // At least 0.1 s and at least 20 periods. At 48 kHz, 1 kHz gets 4800 samples and 50 Hz gets
    // 19200.
    const int window = (int) std::ceil (std::max (0.1 * rate, 20.0 * rate / hz));
    const auto input = sine (settle + window, hz, rate, amplitude);
    const std::vector<float> silence (input.size(), 0.0f);
    // Must come before the run, or a live engine could still be using the old settings for part of
    // the measurement.
    waitForLiveRefresh (p);
    const auto out = run (p, { input, leftOnly ? silence : input }, 512);
    SineResult result{};

    for (int c = 0; c < 2; ++c)
    {
        // With a mono output the second result repeats the first channel.
        const auto& channel = out[(size_t) juce::jmin (c, (int) out.size() - 1)];
        const Fit fit = fitSine (channel.data() + settle, window, hz, rate);
        result.gainDb[c] = 20.0 * std::log10 (fit.amplitude / amplitude);
        // Relative to the RMS of the fitted sine. The tiny addend keeps the logarithm finite for a
        // perfect fit, which then reads -600 dB.
        result.residualDb[c] = 20.0 * std::log10 (fit.residualRms / (fit.amplitude / std::sqrt (2.0)) + 1e-30);
    }

    return result;
}

juce::var ProductProcessorTest::dataItem (Processor& p, int index)
{
    // The same lock that run holds while it processes.
    const juce::ScopedLock cl (p.getCallbackLock());
    return p.getDataValue (index);
}

void ProductProcessorTest::writeProductSettings (const juce::String& text)
{
    const juce::File file (SettingsXml::getDataFilePath (juce::String (Processor::productName) + ".conf"));
    // The folder may not exist yet on a fresh machine, and the file can't be written without it.
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

int ProductProcessorTest::countThreadsNamedEq()
{
    int count = 0;
    // With an error code, a folder that can't be opened gives an empty listing and a count of 0
    // instead of an exception.
    std::error_code error;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        // Linux keeps one folder per thread, with the thread's name in comm. A thread can end
        // between the listing and this read; the read then fails and it isn't counted.
        std::ifstream comm (task.path() / "comm");
        std::string name;

        if (std::getline (comm, name) && name == "eq")
            ++count;
    }

    return count;
}

// Returns the last count, whether or not it was reached in time, so the caller has to compare it.
// A count that already matches returns without sleeping.
int ProductProcessorTest::awaitThreadsNamedEq (int expected)
{
    int count = countThreadsNamedEq();

    // Threads end and start when the machine lets them: up to 30 s, a safety net only.
    for (int wait = 0; wait < 6000 && count != expected; ++wait)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        count = countThreadsNamedEq();
    }

    return count;
}
} // namespace kestrune::test
