#include "product/processor/KestruneTemplateAudioProcessor.h"

#include "product/processor/ProductParameters.h"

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
            dsp.setEqSat (on);
            break;
        }
        case ParamIndex::outSatModel:
        {
            const int model = parameter (index).getIntValue();
            dsp.setOutputStageModel (model);
            break;
        }
        case ParamIndex::outSatDrive:
        {
            const double drive = parameter (index).getProcessValue() * driveScale;
            dsp.setDrive (drive);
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

    // The keys and the expression come prepared and compiled: installing them allocates
    // nothing on the audio thread, and the model a core hands back is still referenced by
    // customModels, so releasing it here frees nothing.
    CustomBandModels::CompiledModelPtr compiled;
    customModels.apply (stateController.getManager(), m, compiled);

    // A text that does not parse leaves the built-in model and its error for the editor. In
    // Live the engine redesigns its pending bands under the model when either changed; in Full
    // and Eco the bands follow below.
    dsp.setModel (m, compiled);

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

    dsp.setHighPass (!on, ratio);
}

void KestruneTemplateAudioProcessor::applyOutputGainAndAutoGain()
{
    const double gain = parameter (ParamIndex::outGain).getProcessValue();
    const bool autoGainOn = parameter (ParamIndex::autoGain).getBoolValue();

    dsp.setOutputGainAndAutoGain (gain, autoGainOn);
}

void KestruneTemplateAudioProcessor::applyBypass()
{
    const bool on = parameter (ParamIndex::bypass).getBoolValue();
    dsp.setForceBypass (on);
}

void KestruneTemplateAudioProcessor::applyChannelMode()
{
    const int mode = parameter (ParamIndex::mode).getIntValue();

    const int before = dsp.getStatus().channelMode;

    if (mode == before)
        return;

    const bool wasStereo = before == ChannelMode::stereo;
    dsp.setChannelMode (mode);
    noteChainInUse();

    // Another chain in use: it receives every setting in the following passes.
    if (wasStereo != (mode == ChannelMode::stereo))
        markAllPending (ChangeBit::changedForProcessing);
}
