#pragma once

#include "framework/params/ParamManager.h"

namespace kestrune::test
{
/** What a product's createParamManager does once its parameters and properties exist: names the
    slots ("Default", "PRST001".., "USER001"..), fills them from the parameters and keeps them as
    first built, reads the factory document over them, keeps them again and starts from slot 0. */
inline void buildProductPresetSlots (ParamManager& m, const juce::XmlElement& factoryDocument)
{
    for (int i = 0; i < m.getSlotCount(); ++i)
        m.presets[(size_t) i].name = i == 0 ? juce::String ("Default")
                                     : i < m.factoryCount
                                         ? juce::String::formatted ("PRST%03d", i)
                                         : juce::String::formatted ("USER%03d", i - m.factoryCount + 1);

    m.fillSlotsFromParameters();
    m.markSlotsUnchanged();
    m.takeSlotsAsOriginals();
    m.stateA = m.stateB = m.presets[0];

    m.readPresetList (factoryDocument, false);
    m.markSlotsUnchanged();
    m.takeSlotsAsOriginals();
    m.startFromActiveSlot();
}
} // namespace kestrune::test
