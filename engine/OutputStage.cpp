#include "engine/OutputStage.h"

#include "engine/FixedFilters.h"
#include "engine/S_Sample.h"

#include <cmath>

namespace
{
// The compensation the Funky flavour needs at its stage rate, in dB.
double funkyCompensationDb (double stageRate)
{
    if (stageRate == 44100.0 || stageRate == 88200.0)
        return 0.43;
    if (stageRate == 48000.0 || stageRate == 96000.0)
        return 0.325;
    return 0.1;
}
} // namespace

template <typename T>
void OutputStage<T>::prepare (double stageRate)
{
    silkyFilter1.setCoefficients (besselLowpass (200.0 / stageRate));
    silkyFilter2.setCoefficients (besselLowpass (20.0 / stageRate));
    sidechainHighPass.setCoefficients (rbjHighpass (50.0 / stageRate, butterworthTwoQ));

    // A 0.375 ms detector time constant.
    mellowAlpha = deepLowAlpha = deepHighAlpha = 1.0 / (0.000375 * stageRate);

    const BiquadCoefficients smoother = smootherLowpass (3000.0 / stageRate);
    mellowSmoother.setCoefficients (smoother);
    deepLowSmoother.setCoefficients (smoother);
    deepHighSmoother.setCoefficients (smoother);

    deepSplit.setCoefficients (firstOrderLowpass (1500.0 / stageRate));
    funkyPreEmphasis.setCoefficients (firstOrderLowpass (5.5 / stageRate));

    const bool highStageRate = stageRate > 48000.0;
    funkyDeEmphasis.setCoefficients (firstOrderHighpass ((highStageRate ? 11000.0 : 5500.0) / stageRate));
    funkyPreEmphasisGain = highStageRate ? 2000.0 : 1000.0;

    funkyGainCompensation = std::exp (funkyCompensationDb (stageRate) * 0.1151292546497023);

    funkyDcBlocker.setCoefficients (firstOrderHighpass (5.0 / stageRate));
    funkyDriveSmoother.setCoefficients (firstOrderLowpass (32.0 / stageRate));
}

template class OutputStage<double>;
template class OutputStage<S_Sample>;
