#include "product/processor/KestruneTemplateAudioProcessor.h"

#include "product/processor/ProductParameters.h"

namespace kestrune
{
void KestruneTemplateAudioProcessor::parameterChanged (int index)
{
    // Every change but bypass starts the editor's overload display afresh.
    if (index != ParamIndex::bypass)
        setControlValue (0, {});

    switch (index)
    {
        case ParamIndex::eqModel:
            applyEqModel();
            break;
        case ParamIndex::mode:
            applyChannelMode();
            break;
        case ParamIndex::quality:
            parameter (index).clearDirty (ChangeBit::changedForProcessing);
            setQualityMode (parameter (index).getIntValue());
            break;
        default:
            applySettingsOf (index);
            break;
    }

    requestLiveRefresh();
}

void KestruneTemplateAudioProcessor::readParameter (int index) noexcept
{
    const auto& p = parameter (index);
    readings.parameters[index] = { p.getProcessValue(), p.getIntValue(), p.getBoolValue(), p.isAtMinimum(),
                                   preparedSampleRate.load() };
}

void KestruneTemplateAudioProcessor::applySettingsOf (int index)
{
    const uint32_t parts = eqSettingsPartsOf (index);
    if (parts == 0)
        return;

    readParameter (index);

    for (int band = 0; band < 3; ++band)
    {
        if (parts != EqSettings::bandPart (band))
            continue;

        // Taking every parameter of the band designs it once per pass, however many changed.
        const auto& ids = bandTable[band];
        for (const int i : { ids.freqIndex, ids.gainIndex, ids.shapeIndex, ids.bypassIndex })
        {
            if (i == BandInfo::noShape)
                continue;

            parameter (i).clearDirty (ChangeBit::changedForProcessing);
            readParameter (i);
        }
    }

    // Output gain and auto gain go together; each applies both when it changes.
    if (parts == EqSettings::gainPart)
    {
        readParameter (ParamIndex::outGain);
        readParameter (ParamIndex::autoGain);
    }

    dsp.apply (makeEqSettings (readings), parts);
}

void KestruneTemplateAudioProcessor::applyEqModel()
{
    auto& model = parameter (ParamIndex::eqModel);
    model.clearDirty (ChangeBit::changedForProcessing);
    readParameter (ParamIndex::eqModel);

    // The keys and the expression come prepared and compiled: installing them allocates
    // nothing on the audio thread, and the model a core hands back is still referenced by
    // customModels, so releasing it here frees nothing.
    CustomBandModels::CompiledModelPtr compiled;
    customModels.apply (stateController.getManager(), readings.parameters[ParamIndex::eqModel].intValue, compiled);
    readings.bandModel = std::move (compiled);

    // A text that does not parse leaves the built-in model and its error for the editor. In
    // Live the engine redesigns its pending bands under the model when either changed; in Full
    // and Eco the bands follow below.
    dsp.apply (makeEqSettings (readings), EqSettings::modelPart);

    // The bands are designed again under the new model and ranges; the editor shows the model.
    for (const auto& band : bandTable)
        parameter (band.freqIndex).setDirty (ChangeBit::changedForProcessing);

    model.setDirty (ChangeBit::changedForEditor);
}

void KestruneTemplateAudioProcessor::applyChannelMode()
{
    readParameter (ParamIndex::mode);
    const int mode = readings.parameters[ParamIndex::mode].intValue;
    const int before = dsp.getStatus().channelMode;

    if (mode == before)
        return;

    const bool wasStereo = before == ChannelMode::stereo;
    dsp.apply (makeEqSettings (readings), EqSettings::channelModePart);
    noteChainInUse();

    // Another chain in use: it receives every setting in the following passes.
    if (wasStereo != (mode == ChannelMode::stereo))
        markAllPending (ChangeBit::changedForProcessing);
}
} // namespace kestrune
