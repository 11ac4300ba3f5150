#include "ProductProcessorFixture.h"
#include "support/EqProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** Live quality at 44.1 kHz: a change is faded in over ceil(0.02 x 44100) = 882 samples from
    the chunk that takes it over. A 1 kHz sine through a flat mid band at 1 kHz, then a 12 dB
    bell there: the output's gain at 1 kHz goes from 0 to 12 dB. */
class KestruneTemplateAudioProcessorLiveTest : public ProductProcessorTest
{
protected:
    static constexpr double rate = 44100.0;
    static constexpr double hz = 1000.0;
    static constexpr double amplitude = 0.25;
    static constexpr int crossfade = 882;

    static std::unique_ptr<Processor> makeLive (int blockSize, bool offline)
    {
        auto p = make();
        set (*p, ParamIndex::quality, QualityMode::live);
        set (*p, ParamIndex::autoGain, 0.0);
        set (*p, ParamIndex::midBandFreq, hz);
        p->setNonRealtime (offline);
        prepare (*p, rate, blockSize);
        EXPECT_EQ (p->dsp.getQualityMode(), QualityMode::live);
        return p;
    }

    /** The two halves of one sine, so that it runs on unbroken across a change. */
    static std::pair<std::vector<float>, std::vector<float>> splitSine (int first, int second)
    {
        const auto x = sine (first + second, hz, rate, amplitude);
        return { { x.begin(), x.begin() + first }, { x.begin() + first, x.end() } };
    }

    static double gainDb (const std::vector<float>& x, int start, int count)
    {
        return sineGainDb (x, start, count, hz, rate, amplitude);
    }

    /** The gain n samples into the crossfade from flat to the 12 dB bell, whose phase at its
        centre is 0: the two outputs' amplitudes mix linearly. */
    static double crossfadeGainDb (double n)
    {
        const double k = n / crossfade;
        return 20.0 * std::log10 ((1.0 - k) + k * std::pow (10.0, 12.0 / 20.0));
    }
};

struct ChangePath
{
    const char* what;
    int blockSize;
    bool offline;
    /** Wait for the refresh thread to stage the change before the audio goes on. */
    bool waitForRefresh;
};

const ChangePath changePaths[] = {
    { "the refresh thread stages it", 512, false, true },
    { "a block longer than 1023 samples stages it itself", 1024, false, false },
    { "an offline block stages it itself", 512, true, false },
};
} // namespace

TEST_F (KestruneTemplateAudioProcessorLiveTest, ABandChangeReachesTheAudioAfterTheCrossfade)
{
    for (const auto& path : changePaths)
    {
        SCOPED_TRACE (path.what);
        const auto p = makeLive (path.blockSize, path.offline);
        const auto [before, after] = splitSine (4096, 2048);

        const auto played = run (*p, { before, before }, path.blockSize);
        EXPECT_NEAR (gainDb (played[0], 3072, 1024), 0.0, 0.05);

        set (*p, ParamIndex::midBandGain, 12.0);

        if (path.waitForRefresh)
        {
            waitForLiveRefresh (*p);
            EXPECT_TRUE (EqProbe::stagedReady (EqProbe::liveEngine (EqProbe::stereoChain (p->dsp))).load());
        }

        // The first chunk of the next block takes the change over: mostly the old core at
        // first, half of each in the middle, the new one alone once the 882 samples are over.
        const auto out = run (*p, { after, after }, path.blockSize);

        for (const auto& channel : out)
        {
            EXPECT_NEAR (gainDb (channel, 0, 64), crossfadeGainDb (31.5), 0.1);
            EXPECT_NEAR (gainDb (channel, crossfade / 2 - 40, 80), crossfadeGainDb (crossfade / 2 - 0.5), 0.1);
            EXPECT_NEAR (gainDb (channel, crossfade + 18, 1024 - crossfade - 18), 12.0, 0.1);
            EXPECT_NEAR (gainDb (channel, 1024, 1024), 12.0, 0.05);
        }
    }
}

TEST_F (KestruneTemplateAudioProcessorLiveTest, QualitySwitchesUnderAudioKeepTheSettings)
{
    const auto p = make();
    set (*p, ParamIndex::autoGain, 0.0);
    set (*p, ParamIndex::midBandFreq, hz);
    set (*p, ParamIndex::midBandGain, 12.0);
    set (*p, ParamIndex::hpFreq, 100.0);
    prepare (*p, rate, 512);
    const auto x = sine (8192, hz, rate, amplitude);

    for (const int quality : { QualityMode::live, QualityMode::full, QualityMode::live, QualityMode::eco,
                               QualityMode::live, QualityMode::full })
    {
        SCOPED_TRACE ("quality " + juce::String (quality));

        // Pending, as host automation that meets a running block: the audio thread's
        // housekeeping applies it between two chunks.
        param (*p, ParamIndex::quality).setValue (true, quality);
        const auto out = run (*p, { x, x }, 512);
        EXPECT_EQ (p->dsp.getQualityMode(), quality);
        EXPECT_EQ (p->pendingLatency, quality == QualityMode::full ? 183 : quality == QualityMode::eco ? 16 : 0);

        for (const auto& channel : out)
            for (const float y : channel)
                ASSERT_TRUE (std::abs (y) < 2.0f) << y;

        // The switch sent every setting again, to the engine in Live.
        const auto result = measureSine (*p, hz, amplitude);
        EXPECT_NEAR (result.gainDb[0], 12.0, 0.1);
        EXPECT_NEAR (result.gainDb[1], 12.0, 0.1);
        EXPECT_NEAR (measureSine (*p, 50.0, amplitude).gainDb[0], -18.13, 0.2) << "the high pass, an octave down";
    }
}

namespace
{
/** How an export starts in a host: whether the session played in Live before, when the host's
    Quality write reaches the plug-in, and what the host does to the plug-in at the start. */
struct ExportStart
{
    const char* what;
    bool playedInLive;
    bool liveWithFirstBlock; // else written before the export starts
    std::function<void (juce::AudioProcessor&)> restart;
};

void prepareOffline (juce::AudioProcessor& p)
{
    p.releaseResources();
    p.setNonRealtime (true);
    p.prepareToPlay (48000.0, 512);
}

void offlineOnly (juce::AudioProcessor& p)
{
    p.setNonRealtime (true);
}

void resetOffline (juce::AudioProcessor& p)
{
    p.setNonRealtime (true);
    p.reset();
}

const ExportStart exportStarts[] = {
    { "played, prepared again offline", true, false, prepareOffline },
    { "played, reset offline", true, false, resetOffline },
    { "Live written while stopped, prepared again offline", false, false, prepareOffline },
    { "Live written while stopped, offline blocks alone", false, false, offlineOnly },
    { "Live written while stopped, reset offline", false, false, resetOffline },
    { "Live with the first block, after preparing again offline", false, true, prepareOffline },
    { "Live with the first block, offline blocks alone", false, true, offlineOnly },
};

std::vector<float> noise (int count, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) count);

    for (auto& v : x)
        v = 0.5f * (random.nextFloat() * 2.0f - 1.0f);

    return x;
}

void selectProgram (juce::AudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == name)
            return p.setCurrentProgram (i);

    FAIL() << "no program " << name;
}
} // namespace

TEST_F (KestruneTemplateAudioProcessorLiveTest, AnExportFromAHostEqualsAnOfflineRender)
{
    constexpr int blockSize = 512;
    const auto left = noise (8192, 1), right = noise (8192, 2);

    // As the render tool does it: offline from the start, prepared once with every setting.
    const auto fresh = make();
    fresh->setNonRealtime (true);
    selectProgram (*fresh, "E Channel");
    setFromHost (*fresh, ParamIndex::quality, QualityMode::live);
    prepare (*fresh, 48000.0, blockSize);
    const auto expected = run (*fresh, { left, right }, blockSize);

    for (const auto& start : exportStarts)
    {
        SCOPED_TRACE (start.what);
        const auto p = make();
        prepare (*p, 48000.0, blockSize);
        selectProgram (*p, "E Channel");
        run (*p, { noise (4096, 3), noise (4096, 4) }, blockSize);

        if (start.playedInLive)
        {
            setFromHost (*p, ParamIndex::quality, QualityMode::live);
            waitForLiveRefresh (*p);
            run (*p, { noise (4096, 5), noise (4096, 6) }, blockSize);
        }
        else if (!start.liveWithFirstBlock)
        {
            setFromHost (*p, ParamIndex::quality, QualityMode::live);
        }

        start.restart (*p);

        if (start.liveWithFirstBlock)
            setFromHost (*p, ParamIndex::quality, QualityMode::live);

        const auto out = run (*p, { left, right }, blockSize);
        ASSERT_EQ (p->dsp.getQualityMode(), QualityMode::live);

        for (size_t c = 0; c < out.size(); ++c)
        {
            size_t first = out[c].size();
            float largest = 0.0f;

            for (size_t i = 0; i < out[c].size(); ++i)
            {
                const float d = std::abs (out[c][i] - expected[c][i]);
                first = d > 0.0f && first == out[c].size() ? i : first;
                largest = std::max (largest, d);
            }

            EXPECT_EQ (largest, 0.0f) << "channel " << c << ", from sample " << first;
        }
    }
}
} // namespace kestrune
