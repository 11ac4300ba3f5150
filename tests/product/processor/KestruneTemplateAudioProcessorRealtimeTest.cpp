#include "ProductProcessorFixture.h"
#include "support/AudioThreadWatch.h"
#include "support/TestThreads.h"

#include "framework/params/PresetFileCache.h"
#include "product/processor/ProductParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <random>
#include <xmmintrin.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** A host thread's floating-point mode as it starts: round to nearest, every exception masked,
    flush-to-zero and denormals-are-zero off. */
constexpr unsigned int defaultMxcsr = 0x1f80;
/** A host that keeps flush-to-zero on (and the sticky flags set) for its own reasons. */
constexpr unsigned int hostFlushingMxcsr = 0x9fa0;

/** The control bits of the MXCSR: rounding, exception masks, flush-to-zero and
    denormals-are-zero. The low six are sticky exception flags that any arithmetic may raise. */
constexpr unsigned int mxcsrControlBits = ~0x3fu;

unsigned int floatingPointMode()
{
    return _mm_getcsr() & mxcsrControlBits;
}

/** Sets the calling thread's MXCSR for as long as it lives, and back afterwards. */
class ScopedMxcsr
{
public:
    explicit ScopedMxcsr (unsigned int value) : saved (_mm_getcsr()) { _mm_setcsr (value); }
    ~ScopedMxcsr() { _mm_setcsr (saved); }

private:
    unsigned int saved;
};

bool isSubnormal (float x)
{
    return x != 0.0f && std::abs (x) < std::numeric_limits<float>::min();
}

/** What an audio thread's watch found, handed to the test's thread when the audio is done. */
struct AudioThreadFindings
{
    void take (const ScopedAudioThreadWatch& watch)
    {
        allocations = watch.allocations();
        waits = watch.contendedLocks();
        events = watch.describe();
        done = true;
    }

    void expectNone() const
    {
        EXPECT_EQ (allocations, 0) << events;
        EXPECT_EQ (waits, 0) << events;
    }

    long allocations = 0, waits = 0;
    std::string events;
    std::atomic<bool> done{ false };
};

class KestruneTemplateAudioProcessorRealtimeTest : public ProductProcessorTest
{
protected:
    static void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& rng, float level = 0.5f)
    {
        std::uniform_real_distribution<float> noise (-level, level);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, noise (rng));
    }

    /** One host block of float audio under the callback lock, as JUCE's wrappers hold it. */
    static void processFloat (Processor& p, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        const juce::ScopedLock cl (p.getCallbackLock());
        p.processBlock (buffer, midi);
    }

    /** Keys of a custom band model for the "British" choice: ranges, snap maps and, when
        asked, an expression, as a preset or a host state brings them. */
    static void loadCustomModel (Processor& p, bool withExpression)
    {
        juce::XmlElement state ("state");
        state.setAttribute ("CUSTOM_MODEL_British_LOW_FREQ_MIN", "20");
        state.setAttribute ("CUSTOM_MODEL_British_LOW_FREQ_MAX", "400");
        state.setAttribute ("CUSTOM_MODEL_British_MID_GAIN_MIN", "-12");
        state.setAttribute ("CUSTOM_MODEL_British_MID_GAIN_MAX", "12");
        state.setAttribute ("CUSTOM_MODEL_British_HIGH_FREQ_SNAPMAP", "2000,4000,8000,12000");
        state.setAttribute ("CUSTOM_MODEL_British_EXPRESSION",
                            withExpression ? "seq(peak(band, freq, gain, 0.7), filter(band, peak(gain, 0.7, freq)))"
                                           : "");
        p.stateController.loadStateFromXml (state, false);
        p.applyPendingChangesIfFree();
    }
};
} // namespace

//==============================================================================
TEST_F (KestruneTemplateAudioProcessorRealtimeTest, EveryEntryPointLeavesTheCallersFloatingPointModeAsItFoundIt)
{
    for (const unsigned int callerMode : { defaultMxcsr, hostFlushingMxcsr })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) callerMode).toStdString());
        const ScopedMxcsr caller (callerMode);
        auto expectUnchanged = [callerMode] (const char* what)
        {
            EXPECT_EQ (floatingPointMode(), callerMode & mxcsrControlBits) << what;
            _mm_setcsr (callerMode);
        };

        auto p = make();
        expectUnchanged ("construction");

        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            prepare (*p, rate, 512);
            expectUnchanged ("prepareToPlay");
        }

        juce::AudioBuffer<float> floats (2, 512);
        std::mt19937 rng (7);
        fillNoise (floats, rng);
        processFloat (*p, floats);
        expectUnchanged ("float block");

        juce::AudioBuffer<double> doubles (2, 512);
        doubles.clear();
        juce::MidiBuffer midi;
        {
            const juce::ScopedLock cl (p->getCallbackLock());
            p->processBlock (doubles, midi);
            p->processBlockBypassed (floats, midi);
        }
        expectUnchanged ("double and bypassed blocks");

        // Host automation applies its change at once while the callback lock is free.
        setFromHost (*p, ParamIndex::midBandGain, 6.0);
        setFromHost (*p, ParamIndex::quality, 1.0);
        expectUnchanged ("host automation");

        p->setCurrentProgram (1);
        expectUnchanged ("setCurrentProgram");

        juce::MemoryBlock state;
        p->getStateInformation (state);
        expectUnchanged ("getStateInformation");
        p->setStateInformation (state.getData(), (int) state.getSize());
        expectUnchanged ("setStateInformation");

        p->releaseResources();
        expectUnchanged ("releaseResources");

        p.reset();
        expectUnchanged ("destruction");
    }
}

TEST_F (KestruneTemplateAudioProcessorRealtimeTest, FloatBlocksHoldNoSubnormalNonFiniteSampleAfterAFreshPreparation)
{
    // The audio thread starts with the default mode (as one other than the preparing thread
    // does): only the plug-in's own guard may flush.
    const ScopedMxcsr caller (defaultMxcsr);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int blockSize : { 64, 128, 256, 500, 512, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            const auto p = make();
            prepare (*p, rate, blockSize);
            _mm_setcsr (defaultMxcsr);

            juce::AudioBuffer<float> buffer (2, blockSize);
            std::mt19937 rng ((unsigned) blockSize);
            int bad = 0;

            for (int block = 0; block < 8; ++block)
            {
                fillNoise (buffer, rng);
                processFloat (*p, buffer);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        if (const float x = buffer.getSample (c, i); isSubnormal (x) || !std::isfinite (x))
                            ++bad;
            }

            EXPECT_EQ (bad, 0);
        }
    }
}

TEST_F (KestruneTemplateAudioProcessorRealtimeTest, AFloatBlocksTailBelowTheFloatRangeLeavesAsZero)
{
    // Doubles far below the smallest normal float, as a decaying filter's tail gives them.
    const ScopedMxcsr caller (defaultMxcsr);
    const auto p = make();
    prepare (*p, 48000.0, 64);
    set (*p, ParamIndex::bypass, 1.0);

    const float tiny[] = { 1.0e-39f, -3.0e-42f, 1.4e-45f, std::numeric_limits<float>::min() };
    juce::AudioBuffer<float> buffer (2, 64);

    // Bypassed after its crossfade, the input passes unchanged but for the latency: the output
    // holds the normal samples exactly, and zeros where the input was subnormal.
    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, tiny[i % 4]);

        _mm_setcsr (defaultMxcsr);
        processFloat (*p, buffer);
    }

    const int latency = p->getLatencySamples();

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 64; ++i)
        {
            const int input = ((i - latency) % 4 + 4) % 4;
            const float expected = input == 3 ? std::numeric_limits<float>::min() : 0.0f;
            ASSERT_EQ (buffer.getSample (c, i), expected) << c << ", " << i;
        }
    }
}

//==============================================================================
namespace
{
/** CPU time the calling thread has used, in seconds. */
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace

// Automating a band under a band model written as an expression designs the band on the audio
// thread at every change, running the model; what its filter() calls are held to is measured
// where the rate is set, so a call costs about a microsecond. Measured at each call (the
// built-in bands at every sixth of an octave, about 40 us a call), ten calls would make a block
// of 64 samples with a change cost about 20 times the built-in model's; measured once, they add
// well under the block's own cost. A ratio within one run: the two processors' blocks alternate,
// each timed on the thread's own clock.
TEST_F (KestruneTemplateAudioProcessorRealtimeTest, AnAutomatedBandModelCostsTheAudioThreadLittleMoreThanABuiltInOne)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    juce::StringArray calls;
    for (int i = 0; i < 10; ++i)
        calls.add ("filter(band, peak(gain, 1, freq))");

    const auto builtIn = make(), expression = make();
    juce::XmlElement state ("state");
    state.setAttribute ("CUSTOM_MODEL_German_EXPRESSION", "seq(" + calls.joinIntoString (", ") + ")");
    expression->stateController.loadStateFromXml (state, false);

    for (auto* p : { builtIn.get(), expression.get() })
    {
        prepare (*p, rate, blockSize);
        set (*p, ParamIndex::eqModel, 2.0); // German
        set (*p, ParamIndex::lowBandGain, 6.0);
    }
    ASSERT_EQ (modelType (*builtIn), EqModel::german);
    ASSERT_EQ (modelType (*expression), EqModel::custom);

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);
    double seconds[2] = { 0.0, 0.0 };

    for (int block = 0; block < 420; ++block)
    {
        for (int i = 0; i < 2; ++i)
        {
            const int which = (block + i) % 2;
            auto& p = which == 0 ? *builtIn : *expression;
            fillNoise (buffer, rng);
            const float v = position (rng);

            const double start = threadCpuSeconds();
            p.getHostParameter (ParamIndex::lowBandFreq)->setValueNotifyingHost (v);
            processFloat (p, buffer);
            if (block >= 20) // past the first blocks' warm-up
                seconds[which] += threadCpuSeconds() - start;
        }
    }

    // Halfway, in proportion, between the two: about 1.5 and 20 times.
    EXPECT_LT (seconds[1], 5.0 * seconds[0]) << "built-in " << seconds[0] << " s, expression " << seconds[1] << " s";
}

//==============================================================================
TEST_F (KestruneTemplateAudioProcessorRealtimeTest, HostAutomationNeverWaitsForTheControllerLock)
{
    const auto p = make();
    prepare (*p, 48000.0, 512);
    auto& gain = param (*p, ParamIndex::midBandGain);
    const float target = gain.valueToNormalised (4.5);
    gain.clearDirty (ChangeBit::changedForHost);
    ASSERT_FALSE (p->stateController.isActivePresetModified());

    juce::WaitableEvent held, automated;
    long waits = -1;
    TestThreads threads;

    // Another thread holds the controller lock, as while it writes the settings file...
    threads.start (
        [&]
        {
            const kestrune::RankedScopedLock sl (p->stateController.getLock());
            held.signal();
            automated.wait();
        });

    // ...while the wrapper hands the host's value over on the audio thread.
    threads.start (
        [&]
        {
            held.wait();
            {
                const ScopedAudioThreadWatch watch;
                p->getHostParameter (ParamIndex::midBandGain)->setValueNotifyingHost (target);
                waits = watch.contendedLocks();
            }
            automated.signal();
        });

    threads.joinOrAbort (std::chrono::seconds (60));

    if (ScopedAudioThreadWatch::isAvailable())
    {
        EXPECT_EQ (waits, 0);
    }

    EXPECT_EQ (gain.getNormalised(), target);
    EXPECT_DOUBLE_EQ (gain.getValue(), 4.5);
    EXPECT_FALSE (gain.isDirty (ChangeBit::changedForHost)) << "never echoed back to the host";

    // The comparison flags catch up at their next read under the lock.
    EXPECT_TRUE (p->stateController.isActivePresetModified());
    EXPECT_FALSE (p->stateController.isEqualToOtherState());

    // An operation that sets the flags itself after the host's change supersedes its notice.
    p->stateController.selectPreset (1);
    EXPECT_FALSE (p->stateController.isActivePresetModified());
}

//==============================================================================
TEST_F (KestruneTemplateAudioProcessorRealtimeTest, AProgramChangeOnTheAudioThreadNeitherAllocatesNorWaits)
{
    if (!ScopedAudioThreadWatch::isAvailable())
    {
        GTEST_SKIP() << "the allocation and lock hooks are off under a sanitizer";
    }

    // JUCE's LV2 wrapper restores a program on whatever thread the host restores it on, perhaps
    // the one that runs the plug-in.
    const ScopedWrapperType lv2 (juce::AudioProcessor::wrapperType_LV2);
    const auto p = make();
    constexpr int up = 20, down = 21;
    set (*p, ParamIndex::midBandGain, 3.0);
    ASSERT_TRUE (p->stateController.saveUserPreset (up, "Up"));
    set (*p, ParamIndex::midBandGain, -3.0);
    ASSERT_TRUE (p->stateController.saveUserPreset (down, "Down"));
    prepare (*p, 48000.0, 256);

    AudioThreadFindings audio;
    TestThreads threads;

    threads.start (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            const ScopedAudioThreadWatch watch;

            for (int change = 0; change < 200; ++change)
            {
                p->setCurrentProgram (change % 2 == 0 ? up : down);
                juce::MidiBuffer midi;
                const juce::ScopedLock cl (p->getCallbackLock());
                p->processBlock (buffer, midi);
            }

            audio.take (watch);
        });

    // Meanwhile another instance keeps renaming a preset of the settings file, and this process
    // reads the file.
    const auto other = make();
    EXPECT_TRUE (other->stateController.saveUserPreset (22, "Other"));

    for (int round = 0; !audio.done; ++round)
    {
        EXPECT_TRUE (other->stateController.overwriteActivePreset ("Other " + juce::String (round)));
        PresetFileCache::look (p->stateController.getPresetFilePath());
    }

    threads.joinOrAbort (std::chrono::seconds (120));
    audio.expectNone();
    EXPECT_EQ (p->getCurrentProgram(), down);
    EXPECT_DOUBLE_EQ (param (*p, ParamIndex::midBandGain).getValue(), -3.0);
}

//==============================================================================
namespace
{
/** Which parameters the host automates, and at which quality. */
struct AutomationCase
{
    const char* name;
    int quality;
    bool eqModel;
    bool expression;
};

void PrintTo (const AutomationCase& c, std::ostream* os)
{
    *os << c.name;
}

class KestruneTemplateAudioProcessorAutomationTest : public KestruneTemplateAudioProcessorRealtimeTest,
                                                     public ::testing::WithParamInterface<AutomationCase>
{
};

const AutomationCase automationCases[] = {
    { "Full", QualityMode::full, false, false },
    { "Eco", QualityMode::eco, false, false },
    { "FullWithEqModel", QualityMode::full, true, false },
    { "EcoWithEqModel", QualityMode::eco, true, false },
    { "FullWithEqModelAndExpression", QualityMode::full, true, true },
};

INSTANTIATE_TEST_SUITE_P (Realtime, KestruneTemplateAudioProcessorAutomationTest, ::testing::ValuesIn (automationCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

TEST_P (KestruneTemplateAudioProcessorAutomationTest, AutomationNeitherAllocatesNorWaitsWhilePresetsAndStatesChange)
{
    if (!ScopedAudioThreadWatch::isAvailable())
    {
        GTEST_SKIP() << "the allocation and lock hooks are off under a sanitizer";
    }

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int blocks = 3000;
    const auto p = make();
    loadCustomModel (*p, GetParam().expression);
    set (*p, ParamIndex::quality, GetParam().quality);

    // Every preset and state of the loop holds this quality, whose change alone may allocate.
    // A deleted user preset gives way to the factory "Default", which is Full: in Eco the loop
    // saves the active user preset again instead of saving and deleting one.
    ASSERT_TRUE (p->stateController.saveUserPreset (23, "Base"));
    const bool deletes = GetParam().quality == QualityMode::full;
    prepare (*p, rate, blockSize);

    std::vector<int> automated;

    for (int i = 0; i < ParamIndex::count; ++i)
        if (i != ParamIndex::quality && (GetParam().eqModel || i != ParamIndex::eqModel))
            automated.push_back (i);

    // The message thread works on presets and states until the audio thread is done; the
    // audio thread starts once the first of that work has begun.
    AudioThreadFindings audio;
    juce::WaitableEvent messageThreadBusy;
    TestThreads threads;

    threads.start (
        [&]
        {
            messageThreadBusy.wait();
            juce::AudioBuffer<float> buffer (2, blockSize);
            std::mt19937 rng (11);
            std::uniform_real_distribution<float> position (0.0f, 1.0f);
            const ScopedAudioThreadWatch watch;

            for (int block = 0; block < blocks; ++block)
            {
                {
                    const ScopedAudioThreadWatchPause pause;
                    fillNoise (buffer, rng, 0.25f);
                }

                // As JUCE's VST3 and LV2 wrappers do: the host's values first, then the block.
                for (const int index : automated)
                {
                    float v;
                    {
                        const ScopedAudioThreadWatchPause pause;
                        v = position (rng);
                    }
                    p->getHostParameter (index)->setValueNotifyingHost (v);
                }

                juce::MidiBuffer midi;
                const juce::ScopedLock cl (p->getCallbackLock());
                p->processBlock (buffer, midi);
            }

            audio.take (watch);
        });

    for (int round = 0; !audio.done; ++round)
    {
        if (deletes)
            ASSERT_TRUE (p->stateController.saveUserPreset (20 + round % 3, "Take " + juce::String (round)));
        else
            ASSERT_TRUE (p->stateController.saveActivePreset());

        messageThreadBusy.signal();
        juce::MemoryBlock state;
        p->getStateInformation (state);

        if (deletes)
        {
            EXPECT_TRUE (p->stateController.deleteActiveUserPreset());
        }

        p->setStateInformation (state.getData(), (int) state.getSize());
    }

    threads.joinOrAbort (std::chrono::seconds (120));
    audio.expectNone();
}
} // namespace kestrune
