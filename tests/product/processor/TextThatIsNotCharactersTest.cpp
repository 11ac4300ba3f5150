/*
 * Puts bytes and code points that are not valid characters into the model name of a state and
 * checks that every route gives back the same cleaned name. The routes are pasted text, state
 * chunks, JUCE's base 64, user presets and share codes. Fixed cases are spliced into XML that JUCE
 * wrote, since its writer would escape them; random code points go through the writers themselves.
 * The tests with fixed cases also check the mid band gain, which shows that the rest of the state
 * came through with the name.
 */
#include "ProductProcessorFixture.h"

#include "framework/editor/KestruneEditor.h"
#include "framework/files/SettingsXml.h"
#include "framework/files/ValidText.h"
#include "framework/overlays/SharePresetOverlay.h"
#include "framework/processor/StateChunk.h"
#include "support/NonCharacterText.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
constexpr const char* modelNameKey = "CUSTOM_MODEL_German_NAME";

/** Text from outside: its bytes, and the model name it is to give. */
struct OutsideText
{
    std::string what, bytes;
    juce::String read;
};

/** The byte table, and the references JUCE's writer stores for a lone surrogate and for a value
    beyond U+10FFFF (in a text that XML escapes). */
std::vector<OutsideText> outsideTexts (bool escaped)
{
    // Both references below are expected to read like the first case of the byte table, so they
    // share its result.
    const auto one = validBetween (nonCharacterByteCases()[0]);
    std::vector<OutsideText> texts;

    if (escaped)
    {
        // 55296 is 0xD800, the first surrogate, and 1114112 is 0x110000, one past the last code
        // point. They only mean this where an XML parser resolves references, hence the flag.
        texts.push_back ({ "a lone surrogate as JUCE's writer stores it", "a&#55296;b", one });
        texts.push_back ({ "beyond U+10FFFF as JUCE's writer stores it", "a&#1114112;b", one });
    }

    // The letters on both sides show whether a reader drops or swallows a neighbour of the bad
    // bytes.
    for (const auto& c : nonCharacterByteCases())
        texts.push_back ({ c.what, "a" + c.bytes + "b", validBetween (c) });

    return texts;
}

/** element as one line with the model name's value given as these bytes, unescaped. */
std::string withModelNameBytes (juce::XmlElement element, const std::string& bytes)
{
    // element is a copy, so the caller's state keeps its own name. A marker goes in first and is
    // replaced in the finished text, as bytes passed to setAttribute() would be escaped by the
    // writer.
    element.setAttribute (modelNameKey, "MODELNAME");
    const auto text = element.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString();
    const auto at = text.find ("MODELNAME");
    // 9 is the length of MODELNAME. The first match is taken, so the marker must not occur earlier
    // in the text; the key does not match, as its MODEL and NAME stand apart.
    return text.substr (0, at) + bytes + text.substr (at + 9);
}

/** The chunk a host stores, around text. */
juce::MemoryBlock chunkOf (const std::string& text)
{
    // Magic number, byte count, the bytes, then a zero that the count leaves out: 100 bytes of
    // text make a chunk of 4 + 4 + 100 + 1 = 109 bytes.
    juce::MemoryOutputStream out;
    out.writeInt ((int) StateChunk::magic);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A state as JUCE's LV2 wrapper stores and restores it: the chunk in its base 64. */
juce::MemoryBlock throughLv2State (const juce::MemoryBlock& chunk)
{
    // MemoryBlock has its own base 64 form, with the size in front, so both directions have to go
    // through MemoryBlock.
    juce::MemoryBlock restored;
    EXPECT_TRUE (restored.fromBase64Encoding (chunk.toBase64Encoding()));
    return restored;
}

class TextThatIsNotCharactersTest : public ProductProcessorTest
{
protected:
    static juce::String modelName (Processor& p)
    {
        return p.stateController.getManager().getStringProperty (modelNameKey);
    }

    static juce::XmlElement stateOf (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto root = StateChunk::read (block.getData(), (int) block.getSize());
        // An unreadable chunk gives an element named "none" instead of a null pointer, and the
        // checks on the restored values then fail.
        return root != nullptr ? *root : juce::XmlElement ("none");
    }

    /** The user presets of a processor that reads the settings file now; no file set aside. */
    static juce::StringArray userPresetsReadAfresh()
    {
        const auto p = make();
        const auto& m = p->stateController.getManager();
        juce::StringArray names;

        // User slots start right after the factory ones; empty slots are passed over, so the list
        // holds just the saved names, in slot order.
        for (int i = m.factoryCount; i < m.getSlotCount(); ++i)
            if (m.presets[(size_t) i].inUse)
                names.add (m.presets[(size_t) i].name);

        EXPECT_TRUE (takeSettingsNotices().empty());
        return names;
    }
};
} // namespace

TEST_F (TextThatIsNotCharactersTest, APastedCodeAndThePresetCreatedFromItReadBackWithEveryUserPreset)
{
    for (const auto& c : outsideTexts (true))
    {
        SCOPED_TRACE (c.what);
        // Must come before make(), which reads the settings. Otherwise presets written for the
        // previous case could satisfy the list checked at the end.
        juce::File (SettingsXml::getDataFilePath ("")).deleteRecursively();
        const auto p = make();
        const int firstUser = p->stateController.getManager().factoryCount;
        ASSERT_TRUE (p->stateController.saveUserPreset (firstUser, "Kept"));
        // Set before the state is copied, so that 6.0 travels inside the pasted text and can be
        // checked after reopening.
        set (*p, ParamIndex::midBandGain, 6.0);

        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        auto* ours = dynamic_cast<KestruneEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);
        const auto copied = juce::parseXML (ours->getStateText());
        ASSERT_NE (copied, nullptr);

        // The words in front of the element are part of the test: loadStateText() has to find the
        // state behind them.
        ours->loadStateText (rawText ("Pasted: " + withModelNameBytes (*copied, c.bytes)));
        EXPECT_EQ (modelName (*p), c.read);

        // "Create", then the project saved and reopened (as a chunk, and as an LV2 state).
        ASSERT_TRUE (p->stateController.saveUserPreset (firstUser + 1, "Created"));
        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        p->editorBeingDeleted (editor.get());
        editor.reset();

        for (const auto& block : { saved, throughLv2State (saved) })
        {
            const auto reopened = make();
            reopened->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (modelName (*reopened), c.read);
            EXPECT_EQ (param (*reopened, ParamIndex::midBandGain).getValue(), 6.0);
        }

        // "Kept" was saved before the bad name arrived and "Created" after it, so finding both
        // shows that the second save did not cost the file its earlier preset.
        EXPECT_EQ (userPresetsReadAfresh(), juce::StringArray ("Kept", "Created"));
    }
}

TEST_F (TextThatIsNotCharactersTest, AHostsStateWithSuchBytesComesBack)
{
    const auto p = make();
    set (*p, ParamIndex::midBandGain, 6.0);
    // Taken once; each case splices its bytes into a copy of it.
    const auto state = stateOf (*p);

    for (const auto& c : outsideTexts (true))
    {
        SCOPED_TRACE (c.what);
        const auto chunk = chunkOf (withModelNameBytes (state, c.bytes));

        for (const auto& block : { chunk, throughLv2State (chunk) })
        {
            const auto restored = make();
            restored->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (modelName (*restored), c.read);
            EXPECT_EQ (param (*restored, ParamIndex::midBandGain).getValue(), 6.0);
        }
    }
}

TEST_F (TextThatIsNotCharactersTest, WhatEveryWriterWritesOfAnyCodePointsReadsBack)
{
    const auto p = make();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    auto* ours = dynamic_cast<KestruneEditor*> (editor.get());
    ASSERT_NE (ours, nullptr);
    auto state = *juce::parseXML (ours->getStateText());
    const int firstUser = p->stateController.getManager().factoryCount;
    // A fixed seed gives the same texts in every run, so a failure can be repeated.
    juce::Random random (4303);

    for (int i = 0; i < 40; ++i)
    {
        // nextInt (30) gives 0 to 29, so a text has 1 to 30 code points and is never empty.
        const auto written = randomCodePoints (random, 1 + random.nextInt (30));
        const auto expected = ValidText::of (written);
        // Replaces the name of the round before; the rest of the state stays the same through all
        // rounds.
        state.setAttribute (modelNameKey, written);
        ours->loadStateText (state.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()));
        // Stops the test on a mismatch, because everything below is written from the name p holds
        // now.
        ASSERT_EQ (modelName (*p), expected);

        // The state chunk and the LV2 state string.
        juce::MemoryBlock chunk;
        p->getStateInformation (chunk);

        for (const auto& block : { chunk, throughLv2State (chunk) })
        {
            const auto restored = make();
            restored->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (modelName (*restored), expected);
        }

        // The share code.
        const auto code = SharePresetOverlay::buildShareCode (ours->getStateText(), "Shared");
        const auto pasted = KestruneEditor::parseStateText (code, p->getStateTag());
        ASSERT_NE (pasted, nullptr) << code;
        EXPECT_EQ (pasted->getStringAttribute (modelNameKey), expected);

        // The settings file, in each user slot once.
        if (i < 10)
        {
            // Rounds 0 to 9 use one slot each, the other thirty skip this part. The reader is made
            // after the save, so it gets the name from the stored preset.
            ASSERT_TRUE (p->stateController.saveUserPreset (firstUser + i, "Preset"));
            const auto reader = make();
            reader->stateController.selectPreset (firstUser + i);
            EXPECT_EQ (modelName (*reader), expected);
            EXPECT_TRUE (takeSettingsNotices().empty());
        }
    }

    p->editorBeingDeleted (editor.get());
}
} // namespace kestrune
