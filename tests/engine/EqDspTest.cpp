#include "engine/EqDsp.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

namespace
{
void prepareDirectCores (EqDsp& dsp, double rate)
{
    dsp.stereoChain.directCore.prepare (rate, rate);
    dsp.monoChain.directCore.prepare (rate, rate);
}
} // namespace

TEST (EqDspTest, BandsGoToTheChainInUseAtItsProcessingRate)
{
    EqDsp dsp;
    dsp.stereoChain.osFactor = dsp.monoChain.osFactor = 4;
    prepareDirectCores (dsp, 176400.0);

    // Stereo mode with a stereo layout: the stereo chain, 1 kHz at 4 x 44.1 kHz.
    dsp.channelMode = ChannelMode::stereo;
    dsp.setBand (1, BandShape::midBell, false, 1000.0 / 44100.0, 2.0);
    EXPECT_TRUE (dsp.stereoChain.directCore.enabledBands.test (1));
    EXPECT_FALSE (dsp.monoChain.directCore.enabledBands.test (1));
    EXPECT_NEAR (
        kestrune::test::magnitudeDb (dsp.stereoChain.directCore.bandFilters[1].getCoefficients(), 1000.0 / 176400.0),
        kestrune::test::toDb (2.0), 1e-9);

    // Every other mode, and a mono layout, use the mono chain.
    for (int mode : { ChannelMode::mono, ChannelMode::sum, ChannelMode::diff, ChannelMode::left, ChannelMode::right })
    {
        EqDsp other;
        other.channelMode = mode;
        other.setBand (0, BandShape::shelf, false, 0.001, 2.0);
        EXPECT_TRUE (other.monoChain.directCore.enabledBands.test (0)) << mode;
        EXPECT_FALSE (other.stereoChain.directCore.enabledBands.test (0)) << mode;
    }

    EqDsp monoLayout;
    monoLayout.monoLayout = true;
    monoLayout.setBand (2, BandShape::shelf, false, 0.01, 2.0);
    EXPECT_TRUE (monoLayout.monoChain.directCore.enabledBands.test (2));
}

TEST (EqDspTest, LiveQualityLeavesTheDirectCoreAlone)
{
    EqDsp dsp;
    dsp.stereoChain.qualityMode = QualityMode::live;
    dsp.setBand (1, BandShape::midBell, false, 0.01, 2.0);
    EXPECT_TRUE (dsp.stereoChain.directCore.enabledBands.none());
    EXPECT_TRUE (dsp.stereoChain.directCore.bandFilters[1].isIdentity());
}
