#include "engine/OutputStage.h"
#include "engine/S_Sample.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrune::test;

namespace
{
const double minus3dB = toDb (std::sqrt (0.5));

template <typename Section>
double sectionDbAt (const Section& section, double hz, double rate)
{
    return toDb (std::abs (transfer (section.getCoefficients(), hz / rate)));
}
} // namespace

TEST (OutputStageTest, ConstructionIsAtRest)
{
    const OutputStage<S_Sample> stage;
    EXPECT_EQ (stage.model, 0);
    EXPECT_EQ (stage.drive, 1.0);
    EXPECT_EQ (stage.mellowGain.left(), 1.0);
    EXPECT_EQ (stage.deepHighGain.right(), 1.0);
    EXPECT_EQ (stage.mellowMeanSquare.left(), 0.0);
    EXPECT_EQ (stage.funkyState.left(), 0.0);
    EXPECT_EQ (stage.funkyRange, 125.89254117941688);
    EXPECT_NEAR (stage.funkyRange, std::pow (10.0, 42.0 / 20.0), 1e-12);
    EXPECT_EQ (stage.funkyGainCompensation, 1.0);
    EXPECT_TRUE (stage.silkyFilter1.isIdentity());
    EXPECT_EQ (stage.funkyDcBlocker.b0, 1.0);
}

TEST (OutputStageTest, ConstantsFollowTheStageRate)
{
    struct Case
    {
        double stageRate;
        double compensationDb, preEmphasisGain, deEmphasisHz;
    };
    const Case cases[] = {
        { 176400.0, 0.1, 2000.0, 11000.0 },  { 192000.0, 0.1, 2000.0, 11000.0 }, { 88200.0, 0.43, 2000.0, 11000.0 },
        { 96000.0, 0.325, 2000.0, 11000.0 }, { 44100.0, 0.43, 1000.0, 5500.0 },  { 48000.0, 0.325, 1000.0, 5500.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stageRate);
        OutputStage<double> stage;
        stage.prepare (c.stageRate);

        EXPECT_NEAR (stage.funkyGainCompensation, std::pow (10.0, c.compensationDb / 20.0), 1e-15);
        EXPECT_EQ (stage.funkyPreEmphasisGain, c.preEmphasisGain);
        EXPECT_NEAR (sectionDbAt (stage.funkyDeEmphasis, c.deEmphasisHz, c.stageRate), minus3dB, 1e-9);
        EXPECT_NEAR (stage.mellowAlpha, 1.0 / (0.000375 * c.stageRate), 1e-15);
        EXPECT_EQ (stage.deepLowAlpha, stage.mellowAlpha);
        EXPECT_EQ (stage.deepHighAlpha, stage.mellowAlpha);
    }

    OutputStage<double> stage;
    stage.prepare (176400.0);
    EXPECT_NEAR (stage.mellowAlpha, 1.0 / 66.15, 1e-15);
}

TEST (OutputStageTest, FixedFiltersSitAtTheirFrequencies)
{
    const double rate = 176400.0;
    OutputStage<S_Sample> stage;
    stage.prepare (rate);

    // Bessel lowpasses: 3 / sqrt(13) at their design frequency, 1 at DC.
    EXPECT_NEAR (sectionDbAt (stage.silkyFilter1, 200.0, rate), toDb (3.0 / std::sqrt (13.0)), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.silkyFilter2, 20.0, rate), toDb (3.0 / std::sqrt (13.0)), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.silkyFilter2, 0.0, rate), 0.0, 1e-7); // 1 - cos w is tiny at 20 Hz

    EXPECT_NEAR (sectionDbAt (stage.sidechainHighPass, 50.0, rate), minus3dB, 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.mellowSmoother, 3000.0, rate), toDb (0.72), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.deepLowSmoother, 3000.0, rate), toDb (0.72), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.deepHighSmoother, 3000.0, rate), toDb (0.72), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.deepSplit, 1500.0, rate), minus3dB, 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.funkyPreEmphasis, 5.5, rate), minus3dB, 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.funkyDcBlocker, 5.0, rate), minus3dB, 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.funkyDriveSmoother, 32.0, rate), minus3dB, 1e-9);

    // Coefficients only: the detector states wait for the reset.
    EXPECT_EQ (stage.mellowMeanSquare.left(), 0.0);
}
