/*
 * Sets every parameter to chosen values and checks that each way of saving gives them back: the
 * state chunk, the editor's state text and a user preset. The case table is dealt out into rounds;
 * each round is applied to a new processor, which is then read into a snapshot that later
 * instances are compared with. Chunk and preset must match the values exactly, the state text only
 * the displayed texts. A second test fills the chunk, the settings file and the share code with
 * all it can and holds their size against a quarter of the parser's limits.
 */
#include "ProductProcessorFixture.h"

#include "framework/editor/KestruneEditor.h"
#include "framework/files/SafeXmlParser.h"
#include "framework/files/SettingsXml.h"
#include "framework/overlays/NameRules.h"
#include "framework/overlays/SharePresetOverlay.h"
#include "framework/processor/StateChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** The most attributes an element of a document holds, and the distinct names of its elements
    and attributes. */
struct NameUse
{
    int mostAttributes = 0;
    // One set for tags and attributes together, so a name used as both counts once.
    std::set<juce::String> names;

    explicit NameUse (const juce::XmlElement& root) { add (root); }

    // Walks the tree depth first. JUCE keeps a text node as an element with an empty tag name, so
    // without the early return that empty name and the node's inner attribute would be counted as
    // names of the document.
    void add (const juce::XmlElement& e)
    {
        if (e.isTextElement())
            return;

        names.insert (e.getTagName());
        mostAttributes = std::max (mostAttributes, e.getNumAttributes());

        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.insert (e.getAttributeName (i));

        for (const auto* child : e.getChildIterator())
            add (*child);
    }
};

/** A value of one parameter: exact, or a knob position set through the host adaptor. */
struct ValueCase
{
    int index;
    double value;
    // When true, value is a position from 0 to 1 for the host adaptor, such as 0.37. What the
    // parameter then holds is up to the conversion, so the tests compare with the value read back
    // and not with this one.
    bool position = false;
};

// Each parameter's ends, values just inside them, values between display steps and a knob
// position; for choices and switches every end and one step inside.
// clang-format off
const ValueCase valueCases[] = {
    { ParamIndex::lowBandGain, -18.0 }, { ParamIndex::lowBandGain, -17.96 }, { ParamIndex::lowBandGain, -0.04 },
    { ParamIndex::lowBandGain, 0.05 }, { ParamIndex::lowBandGain, 17.96 }, { ParamIndex::lowBandGain, 18.0 },
    { ParamIndex::lowBandGain, 0.37, true },
    { ParamIndex::lowBandFreq, 30.0 }, { ParamIndex::lowBandFreq, 30.4 }, { ParamIndex::lowBandFreq, 60.53 },
    { ParamIndex::lowBandFreq, 999.6 }, { ParamIndex::lowBandFreq, 1000.0 }, { ParamIndex::lowBandFreq, 0.37, true },
    { ParamIndex::lowBandShape, 0.0 }, { ParamIndex::lowBandShape, 1.0 },
    { ParamIndex::midBandGain, -18.0 }, { ParamIndex::midBandGain, -17.95 }, { ParamIndex::midBandGain, 3.14159 },
    { ParamIndex::midBandGain, 17.99 }, { ParamIndex::midBandGain, 18.0 }, { ParamIndex::midBandGain, 0.37, true },
    { ParamIndex::midBandFreq, 100.0 }, { ParamIndex::midBandFreq, 100.3 }, { ParamIndex::midBandFreq, 2500.4 },
    { ParamIndex::midBandFreq, 2540.0 }, { ParamIndex::midBandFreq, 2551.0 }, { ParamIndex::midBandFreq, 9999.7 },
    { ParamIndex::midBandFreq, 10000.0 }, { ParamIndex::midBandFreq, 0.37, true },
    { ParamIndex::highBandGain, -18.0 }, { ParamIndex::highBandGain, -17.99 }, { ParamIndex::highBandGain, -0.05 },
    { ParamIndex::highBandGain, 17.95 }, { ParamIndex::highBandGain, 18.0 }, { ParamIndex::highBandGain, 0.37, true },
    { ParamIndex::highBandFreq, 500.0 }, { ParamIndex::highBandFreq, 500.3 }, { ParamIndex::highBandFreq, 12345.6 },
    { ParamIndex::highBandFreq, 39990.0 }, { ParamIndex::highBandFreq, 40000.0 },
    { ParamIndex::highBandFreq, 0.37, true },
    { ParamIndex::highBandShape, 1.0 }, { ParamIndex::highBandShape, 0.0 },
    { ParamIndex::eqModel, 0.0 }, { ParamIndex::eqModel, 1.0 }, { ParamIndex::eqModel, 2.0 },
    { ParamIndex::eqModel, 3.0 },
    { ParamIndex::eqSat, 0.0 }, { ParamIndex::eqSat, 1.0 },
    { ParamIndex::hpFreq, 10.0 }, { ParamIndex::hpFreq, 10.1 }, { ParamIndex::hpFreq, 10.46 },
    { ParamIndex::hpFreq, 10.0004 }, { ParamIndex::hpFreq, 349.7 }, { ParamIndex::hpFreq, 350.0 },
    { ParamIndex::hpFreq, 0.37, true }, { ParamIndex::hpFreq, 0.0001, true },
    { ParamIndex::outSatModel, 0.0 }, { ParamIndex::outSatModel, 1.0 }, { ParamIndex::outSatModel, 3.0 },
    { ParamIndex::outSatModel, 4.0 },
    { ParamIndex::outSatDrive, 0.0 }, { ParamIndex::outSatDrive, 0.03 }, { ParamIndex::outSatDrive, 6.0 },
    { ParamIndex::outSatDrive, 17.97 }, { ParamIndex::outSatDrive, 18.0 }, { ParamIndex::outSatDrive, 0.37, true },
    { ParamIndex::outGain, -18.0 }, { ParamIndex::outGain, -0.04 }, { ParamIndex::outGain, 0.04 },
    { ParamIndex::outGain, 17.96 }, { ParamIndex::outGain, 18.0 }, { ParamIndex::outGain, 0.37, true },
    { ParamIndex::bypass, 0.0 }, { ParamIndex::bypass, 1.0 },
    { ParamIndex::mode, 0.0 }, { ParamIndex::mode, 1.0 }, { ParamIndex::mode, 4.0 }, { ParamIndex::mode, 5.0 },
    { ParamIndex::lowBandBypass, 0.0 }, { ParamIndex::lowBandBypass, 1.0 },
    { ParamIndex::midBandBypass, 1.0 }, { ParamIndex::midBandBypass, 0.0 },
    { ParamIndex::highBandBypass, 0.0 }, { ParamIndex::highBandBypass, 1.0 },
    { ParamIndex::autoGain, 0.0 }, { ParamIndex::autoGain, 1.0 },
    { ParamIndex::quality, 0.0 }, { ParamIndex::quality, 1.0 }, { ParamIndex::quality, 2.0 },
};
// clang-format on

/** Round r sets each parameter to its r-th case, or leaves it when it has fewer. */
std::vector<std::vector<ValueCase>> rounds()
{
    // How many cases of each parameter are placed so far; the count before the increment is the
    // round. The seventh case of lowBandGain, position 0.37, therefore lands in round 6.
    std::array<int, ParamIndex::count> seen{};
    std::vector<std::vector<ValueCase>> result;

    for (const auto& c : valueCases)
    {
        const auto r = (size_t) seen[(size_t) c.index]++;

        // One more round is enough: a parameter's r-th case comes after its case r - 1, which
        // already made the list at least r long.
        if (result.size() <= r)
            result.resize (r + 1);

        result[r].push_back (c);
    }

    return result;
}

class SavedValuesTest : public ProductProcessorTest
{
protected:
    // What a processor held after a round, read from its parameters and not from the case table,
    // so rounding or conversion on the way in is part of the expected value.
    struct Saved
    {
        std::array<double, ParamIndex::count> values;
        std::array<juce::String, ParamIndex::count> texts, textsWithUnit;
    };

    static Saved setRound (Processor& p, const std::vector<ValueCase>& round)
    {
        for (const auto& c : round)
        {
            if (c.position)
                p.getHostParameter (c.index)->setValue ((float) c.value);
            else
                set (p, c.index, c.value);
        }

        // set() applies its own change, but a position given to the host adaptor may still be
        // pending here. The snapshot must wait for it, or it would record the value from before.
        p.applyPendingChangesIfFree();
        Saved saved;

        for (int i = 0; i < ParamIndex::count; ++i)
        {
            saved.values[(size_t) i] = param (p, i).getValue();
            saved.texts[(size_t) i] = param (p, i).getValueText();
            saved.textsWithUnit[(size_t) i] = param (p, i).getValueTextWithUnit();
        }

        return saved;
    }

    /** Every parameter to an end it is not at, as a user's later edits would. */
    static void moveAway (Processor& p)
    {
        // A parameter at its minimum goes to its maximum, any other to its minimum, so each is set
        // to a value it does not have. Without this step a restore into the same instance would
        // pass even if it changed nothing.
        for (int i = 0; i < ParamIndex::count; ++i)
        {
            const auto& q = param (p, i);
            set (p, i, q.getValue() != q.getMin() ? q.getMin() : q.getMax());
        }
    }

    // Compares doubles with no tolerance: a chunk that kept 10.0004 as 10.0 would fail here,
    // though both may be displayed alike.
    static void expectValues (Processor& p, const Saved& saved, const char* path)
    {
        for (int i = 0; i < ParamIndex::count; ++i)
            EXPECT_EQ (param (p, i).getValue(), saved.values[(size_t) i])
                << path << ": " << param (p, i).getId() << " saved as " << saved.texts[(size_t) i];
    }

    static void expectTexts (Processor& p, const Saved& saved, const char* path)
    {
        for (int i = 0; i < ParamIndex::count; ++i)
        {
            // Nine decimals show in a failure message which value lies behind a rounded text.
            const auto trace = juce::String (path) + ": " + param (p, i).getId() + " saved as " +
                               juce::String (saved.values[(size_t) i], 9);
            EXPECT_EQ (param (p, i).getValueText(), saved.texts[(size_t) i]) << trace;
            EXPECT_EQ (param (p, i).getValueTextWithUnit(), saved.textsWithUnit[(size_t) i]) << trace;
        }
    }

    // Reads the text from a short-lived editor. No other editor of p may be open, because
    // createEditorIfNeeded() would hand back that one and it would be deleted here. JUCE wants
    // editorBeingDeleted() called while the editor still exists, so it comes before the unique_ptr
    // goes out of scope. Another editor type gives an empty string, which the test asserts
    // against.
    static juce::String copyStateText (Processor& p)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        auto* ours = dynamic_cast<KestruneEditor*> (editor.get());
        const auto text = ours != nullptr ? ours->getStateText() : juce::String();
        p.editorBeingDeleted (editor.get());
        return text;
    }

    // Same editor lifetime as in copyStateText(). With another editor type nothing is loaded,
    // which shows only when the caller compares the texts.
    static void pasteStateText (Processor& p, const juce::String& text)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());

        if (auto* ours = dynamic_cast<KestruneEditor*> (editor.get()))
            ours->loadStateText (text);

        p.editorBeingDeleted (editor.get());
    }
};
} // namespace

// The host's state and a preset give back exactly what was set ("10.1 Hz" stays above "Off");
// the copied state text, which holds texts only, gives back the same texts.
TEST_F (SavedValuesTest, ChunkPresetAndStateTextGiveBackWhatWasSet)
{
    const auto allRounds = rounds();
    // Round r is saved in slot 20 + r, so ten rounds fill slots 20 to 29. The longest rows of the
    // table, midBandFreq and hpFreq, have eight cases each and make eight rounds.
    ASSERT_LE (allRounds.size(), 10u) << "one user slot per round";

    for (size_t r = 0; r < allRounds.size(); ++r)
    {
        SCOPED_TRACE ("round " + std::to_string (r));
        // A new processor for each round, so a parameter without a case in it has its starting
        // value and not the one left by the round before.
        const auto p = make();
        const auto saved = setRound (*p, allRounds[r]);

        juce::MemoryBlock chunk;
        p->getStateInformation (chunk);
        // A fresh instance shows that the chunk alone carries the values, but it passes trivially
        // where the saved value is also the starting one. The restore after moveAway() closes that
        // gap.
        const auto fresh = make();
        fresh->setStateInformation (chunk.getData(), (int) chunk.getSize());
        expectValues (*fresh, saved, "chunk, fresh instance");
        moveAway (*p);
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        expectValues (*p, saved, "chunk, same instance");

        // The second restore has brought p back to the saved values, so both the text and the
        // preset below are taken from them. Moving this ahead of the restore would save the ends
        // set by moveAway().
        const auto text = copyStateText (*p);
        ASSERT_TRUE (text.isNotEmpty());
        const auto pasted = make();
        pasteStateText (*pasted, text);
        expectTexts (*pasted, saved, "state text");

        const int slot = 20 + (int) r;
        ASSERT_TRUE (p->stateController.saveUserPreset (slot, "Values " + juce::String ((int) r)));
        // A separate instance made after the save: the preset has to reach it through what was
        // stored, not through the parameters of p.
        const auto reader = make();
        reader->stateController.selectPreset (slot);
        // Selecting a preset may leave changes pending, so they are applied before the live values
        // are read.
        reader->applyPendingChangesIfFree();
        const auto& manager = reader->stateController.getManager();

        for (int i = 0; i < ParamIndex::count; ++i)
        {
            EXPECT_EQ (manager.presets[(size_t) slot].getValue (i), saved.values[(size_t) i])
                << "preset: " << param (*p, i).getId() << " saved as " << saved.texts[(size_t) i];

            // A parameter kept on preset change keeps its own value; the record holds the saved one.
            if ((param (*reader, i).getFlags() & ParameterFlag::keepOnPresetChange) == 0)
            {
                EXPECT_EQ (param (*reader, i).getValue(), saved.values[(size_t) i])
                    << "preset selected: " << param (*p, i).getId() << " saved as " << saved.texts[(size_t) i];
            }
        }
    }
}

// What we write, we read back: the fullest state chunk, settings file and share code use far
// fewer names, and far fewer attributes on one element, than the reader takes.
TEST_F (SavedValuesTest, TheFullestWritersStayFarWithinTheReadersBounds)
{
    const auto p = make();
    auto& c = p->stateController;

    // Every band-model key given, every user slot saved with them, a snap list for every
    // parameter, A and B apart, and a history of restores, switches, copies and renames.
    {
        // The lock covers reading, filling and writing back, so no other holder can change the
        // properties in between. The block ends before the presets are saved.
        const kestrune::RankedScopedLock sl (c.getLock());
        // auto makes a copy here, so the loop changes nothing in the manager until setProperties()
        // hands the copy back.
        auto properties = c.getManager().getProperties();

        for (auto& property : properties)
            property.second = "1";

        c.getManager().setProperties (properties);
    }

    // Saved after the properties were filled, so that each preset is stored with the filled keys.
    for (int slot = 20; slot < 30; ++slot)
        ASSERT_TRUE (c.saveUserPreset (slot, "User " + juce::String (slot)));

    for (int i = 0; i < ParamIndex::count; ++i)
        c.setSharedSetting ("snap", param (*p, i).getId(), "1,2");

    // The editor writes its own settings too.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    auto* ours = dynamic_cast<KestruneEditor*> (editor.get());
    ASSERT_NE (ours, nullptr);
    ours->loadStateText (ours->getStateText());
    // The copy comes before the change: made afterwards, it would overwrite B and leave the two
    // sides equal again.
    c.copyAToB();
    c.switchToB();
    c.changeParameter (ParamIndex::outGain, 0.25f);
    c.renamePreset (c.getActivePresetIndex(), "Renamed");
    // Taken after all edits and while the editor still exists; the share code below is built from
    // it.
    const auto stateText = ours->getStateText();
    // The processor is told first, then the editor is deleted, the order JUCE expects.
    p->editorBeingDeleted (editor.get());
    editor.reset();

    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);
    const auto chunkRoot = StateChunk::read (chunk.getData(), (int) chunk.getSize());
    const auto settings = SettingsXml::read (juce::File (SettingsXml::getDataFilePath (p->getName() + ".conf")));
    const auto code = SafeXmlParser::parse (
        SharePresetOverlay::buildShareCode (stateText, juce::String::repeatedString ("N", NameRules::maxLength)));

    // A null entry means that a reader did not accept what was written, and ends the test at the
    // first assertion.
    for (const auto* document : { chunkRoot.get(), settings.get(), code.get() })
    {
        ASSERT_NE (document, nullptr);
        SCOPED_TRACE (document->getTagName());
        const NameUse use (*document);
        // Guards the test itself: if no element held more attributes than there are parameters,
        // the filling above would have had no effect and the limits below would be met for
        // nothing.
        EXPECT_GT (use.mostAttributes, ParamIndex::count) << "the values and band-model keys on one element";
        // The factor keeps a margin of four: 60 attributes on one element would need a limit of at
        // least 240.
        EXPECT_LE (use.mostAttributes * 4, SafeXmlParser::maxAttributes);
        EXPECT_LE ((int) use.names.size() * 4, SafeXmlParser::maxNames);
    }
}
} // namespace kestrune
