#include "framework/platform/X11Windows.h"
#include "product/plugin/standalone/StandaloneQuitSignals.h"
#include "product/plugin/standalone/StandaloneWindowLook.h"
#include "product/processor/KestruneTemplateAudioProcessor.h"

namespace kestrune
{
namespace
{
/** The product's processor as the wrappers make it: inside a host (VST3, LV2), an X error of
    the editor's connection must not reach the host's handler, which may end the host. The
    Standalone's JUCE installs a handler of its own. */
class BundleProcessor final : public KestruneTemplateAudioProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override
    {
        if (wrapperType == wrapperType_VST3 || wrapperType == wrapperType_LV2)
            X11Windows::keepOurErrorsFromTheHost();

        return KestruneTemplateAudioProcessor::createEditor();
    }
};
} // namespace
} // namespace kestrune

/** The factory every JUCE plug-in wrapper (VST3, LV2, Standalone) calls for a new instance. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    kestrune::installStandaloneQuitSignals();
    kestrune::installStandaloneWindowLook();
    return new kestrune::BundleProcessor();
}
