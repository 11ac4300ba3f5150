#include "product/processor/KestruneTemplateAudioProcessor.h"

#include "product/processor/ProductParameters.h"

namespace
{
/** Live settings go to the engine's pending state, which its next update hands to the audio
    thread; Full and Eco write the direct core at once. */
template <typename T>
bool isLive (const EqChain<T>& chain) noexcept
{
    return chain.qualityMode == QualityMode::live;
}
} // namespace

void KestruneTemplateAudioProcessor::parameterChanged (int index)
{
    // Every change but bypass starts the editor's overload display afresh.
    if (index != ParamIndex::bypass)
        setControlValue (0, {});

    switch (index)
    {
        case ParamIndex::lowBandGain:
        case ParamIndex::lowBandFreq:
        case ParamIndex::lowBandShape:
        case ParamIndex::lowBandBypass:
            applyBand (0);
            break;
        case ParamIndex::midBandGain:
        case ParamIndex::midBandFreq:
        case ParamIndex::midBandBypass:
            applyBand (1);
            break;
        case ParamIndex::highBandGain:
        case ParamIndex::highBandFreq:
        case ParamIndex::highBandShape:
        case ParamIndex::highBandBypass:
            applyBand (2);
            break;
        case ParamIndex::eqModel:
            applyEqModel();
            break;
        case ParamIndex::eqSat:
        {
            const bool on = parameter (index).getIntValue() != 0;
            withChainInUse (
                [on] (auto& chain)
                {
                    if (isLive (chain))
                        chain.liveEngine.setEqSat (on);
                    else
                        chain.directCore.eqSat = on;
                });
            break;
        }
        case ParamIndex::outSatModel:
        {
            const int model = parameter (index).getIntValue();
            withChainInUse (
                [model] (auto& chain)
                {
                    if (isLive (chain))
                        chain.liveEngine.setOutputStageModel (model);
                    else
                        chain.directCore.outputStage.model = model;
                });
            break;
        }
        case ParamIndex::outSatDrive:
        {
            const double drive = parameter (index).getProcessValue() * driveScale;
            withChainInUse (
                [drive] (auto& chain)
                {
                    if (isLive (chain))
                        chain.liveEngine.setDrive (drive);
                    else
                        chain.directCore.outputStage.drive = drive;
                });
            break;
        }
        case ParamIndex::hpFreq:
            applyHighPass();
            break;
        case ParamIndex::outGain:
        case ParamIndex::autoGain:
            applyOutputGainAndAutoGain();
            break;
        case ParamIndex::bypass:
            applyBypass();
            break;
        case ParamIndex::mode:
            applyChannelMode();
            break;
        case ParamIndex::quality:
            parameter (index).clearDirty (ChangeBit::changedForProcessing);
            setQualityMode (parameter (index).getIntValue());
            break;
        default:
            break;
    }
}

double KestruneTemplateAudioProcessor::frequencyRatio (int index) const noexcept
{
    return parameter (index).getProcessValue() / preparedSampleRate.load();
}

void KestruneTemplateAudioProcessor::applyBand (int band)
{
    // Taking every parameter of the band designs it once per pass, however many changed.
    // The mid band has no shape parameter and is always sent shape 0.
    const auto& ids = bandTable[band];

    for (const int i : { ids.freqIndex, ids.gainIndex, ids.shapeIndex, ids.bypassIndex })
        if (i != BandInfo::noShape)
            parameter (i).clearDirty (ChangeBit::changedForProcessing);

    const int shape = ids.shapeIndex != BandInfo::noShape ? parameter (ids.shapeIndex).getIntValue() : 0;
    dsp.setBand (band, shape, parameter (ids.bypassIndex).getBoolValue(), frequencyRatio (ids.freqIndex),
                 parameter (ids.gainIndex).getProcessValue());
}

void KestruneTemplateAudioProcessor::applyEqModel()
{
    auto& model = parameter (ParamIndex::eqModel);
    model.clearDirty (ChangeBit::changedForProcessing);
    const int m = model.getIntValue();
    const auto modelText = model.getValueText();

    customModels.apply (stateController, modelText, preparedSampleRate);
    const auto expression = stateController.getManager().getStringProperty (customModelKey (modelText, "_EXPRESSION"));

    // A text that does not parse leaves the built-in model and its error for the editor. In
    // Live the engine redesigns its pending bands under the model when either changed; in Full
    // and Eco the bands follow below.
    withChainInUse (
        [m, &expression] (auto& chain)
        {
            if (isLive (chain))
                chain.liveEngine.setModel (m, expression);
            else
                chain.directCore.selectModel (m, expression);
        });

    // The bands are designed again under the new model and ranges; the editor shows the model.
    for (const auto& band : bandTable)
        parameter (band.freqIndex).setDirty (ChangeBit::changedForProcessing);

    model.setDirty (ChangeBit::changedForEditor);
}

void KestruneTemplateAudioProcessor::applyHighPass()
{
    auto& hp = parameter (ParamIndex::hpFreq);
    hp.clearDirty (ChangeBit::changedForProcessing);
    const bool on = !hp.isAtMinimum();
    const double ratio = frequencyRatio (ParamIndex::hpFreq);

    withChainInUse (
        [on, ratio] (auto& chain)
        {
            const double freq = ratio / chain.osFactor;

            // Off keeps the coefficients, so the switch fades (the direct core's ramp, the
            // Live engine's crossfade) rather than clicks.
            if (isLive (chain))
                chain.liveEngine.setHighPass (!on, freq);
            else
                chain.directCore.setHighPass (!on, freq);
        });
}

void KestruneTemplateAudioProcessor::applyOutputGainAndAutoGain()
{
    const double gain = parameter (ParamIndex::outGain).getProcessValue();
    const bool autoGainOn = parameter (ParamIndex::autoGain).getBoolValue();

    withChainInUse (
        [gain, autoGainOn] (auto& chain)
        {
            chain.outputGain = gain;

            if (isLive (chain))
                chain.liveEngine.setAutoGainOn (autoGainOn);
            else
                chain.directCore.setAutoGainOn (autoGainOn);
        });
}

void KestruneTemplateAudioProcessor::applyBypass()
{
    const bool on = parameter (ParamIndex::bypass).getBoolValue();
    withChainInUse ([on] (auto& chain) { chain.forceBypass = chain.bypassed = on; });
}

void KestruneTemplateAudioProcessor::applyChannelMode()
{
    const int mode = parameter (ParamIndex::mode).getIntValue();

    if (mode == dsp.channelMode)
        return;

    const bool wasStereo = dsp.channelMode == ChannelMode::stereo;
    dsp.channelMode = mode;
    noteChainInUse();

    // Another chain in use: it receives every setting in the following passes.
    if (wasStereo != (mode == ChannelMode::stereo))
        markAllPending (ChangeBit::changedForProcessing);
}
