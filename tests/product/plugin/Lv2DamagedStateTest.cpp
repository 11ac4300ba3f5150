#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <stdexcept>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** JUCE's LV2 host with the bundle under a private HOME's ~/.lv2, as PluginHostTest has it. The
    host saves a state as Turtle holding the plug-in's own string under
    <urn:...:StateString> ("5172.VMjL..."); a test damages that string and restores. */
class Lv2DamagedStateTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        const juce::File built (KESTRUNE_LV2_BUNDLE);
        const auto lv2 = tempHome.home().getChildFile (".lv2");
        ASSERT_TRUE (lv2.createDirectory());
        ASSERT_TRUE (built.createSymbolicLink (lv2.getChildFile (built.getFileName()), false));

        // JUCE's LV2 host reads its search path when the format is made: after HOME moved.
        format = std::make_unique<juce::LV2PluginFormat>();
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, KESTRUNE_LV2_URI);
        ASSERT_EQ (types.size(), 1);
        juce::String error;
        instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** One block through the plug-in: it takes the host's values and tells its own with a run. */
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
    }

    juce::AudioProcessorParameter& outGain() const
    {
        for (auto* p : instance->getParameters())
            if (p->getName (64) == "OUT Gain")
                return *p;

        throw std::logic_error ("no OUT Gain");
    }

    void setOutGain (float normalised)
    {
        outGain().setValueNotifyingHost (normalised);
        run();
    }

    juce::String saved()
    {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        return block.toString();
    }

    /** Where the plug-in's string stands in a host state. */
    static juce::Range<int> pluginStringIn (const juce::String& state)
    {
        const auto key = state.indexOf (juce::String (KESTRUNE_LV2_URI) + ":StateString>");
        const auto open = state.indexOfChar (key, '"') + 1;
        return { open, state.indexOfChar (open, '"') };
    }

    static juce::String pluginString (const juce::String& state)
    {
        return state.substring (pluginStringIn (state).getStart(), pluginStringIn (state).getEnd());
    }

    static juce::String withPluginString (const juce::String& state, const juce::String& text)
    {
        const auto range = pluginStringIn (state);
        return state.replaceSection (range.getStart(), range.getLength(), text);
    }

    void restore (const juce::String& state)
    {
        const auto utf8 = state.toStdString();
        instance->setStateInformation (utf8.data(), (int) utf8.size());
        run();
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (Lv2DamagedStateTest, AStateStringJucesEncoderDidNotWriteLeavesThePluginAsItWas)
{
    // OUT Gain -12 dB: the state whose string is damaged; then +6 dB, which every damaged
    // restore must leave as it is.
    setOutGain (1.0f / 6.0f);
    const auto minus12 = saved();
    const auto original = pluginString (minus12);
    const auto dot = original.indexOfChar ('.');
    ASSERT_GT (dot, 0) << minus12;
    const auto count = original.substring (0, dot);
    const auto body = original.substring (dot + 1);

    setOutGain (2.0f / 3.0f);
    const auto plus6 = pluginString (saved());
    ASSERT_NE (plus6, original);

    const struct
    {
        const char* damage;
        juce::String text;
    } cases[] = {
        { "a count of 2^32, zero as an int", "4294967296." + body },
        { "not a number", "abc." + body },
        { "no dot", count + body },
        { "a leading space", " " + count + "." + body },
        { "a plus sign", "+" + count + "." + body },
        { "a count far beyond the body", count + "0." + body },
        { "a count one short of the body", juce::String (count.getIntValue() - 1) + "." + body },
        { "a truncated body", original.dropLastCharacters (body.length() / 2) },
        { "a character outside JUCE's alphabet", original.replaceSection (dot + 50, 1, "-") },
        { "nothing", "" },
        { "a negative count", "-1e39." + body },
        { "a count of 2^31", "2147483648." + body },
        { "a count of 2^31 - 1", "2147483647." + body },
    };

    for (const auto& c : cases)
    {
        restore (withPluginString (minus12, c.text));
        EXPECT_EQ (pluginString (saved()), plus6) << c.damage;
    }

    EXPECT_NEAR (outGain().getValue(), 2.0f / 3.0f, 1.0e-4f);

    // The whole string still restores (the host hears the values with the run after it).
    restore (minus12);
    EXPECT_NEAR (outGain().getValue(), 1.0f / 6.0f, 1.0e-4f);
}
} // namespace kestrune
