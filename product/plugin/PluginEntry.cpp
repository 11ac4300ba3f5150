#include "product/plugin/standalone/StandaloneQuitSignals.h"
#include "product/plugin/standalone/StandaloneWindowLook.h"
#include "product/processor/KestruneTemplateAudioProcessor.h"

/** The factory every JUCE plug-in wrapper (VST3, LV2, Standalone) calls for a new instance. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    kestrune::installStandaloneQuitSignals();
    kestrune::installStandaloneWindowLook();
    return new kestrune::KestruneTemplateAudioProcessor();
}
