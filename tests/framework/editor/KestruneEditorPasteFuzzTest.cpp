/*
 * Throws ten thousand damaged state texts at the editor's paste and checks that no parameter
 * leaves its range and no user preset is lost. The mutator starts from a few real state texts and
 * damages them by a seeded random sequence. Each text is loaded on top of the state the earlier
 * ones left, so a failure may depend on the rounds before it and has to be replayed from round 0.
 * Parameters are checked after every paste, preset names now and then, and the preset file once at
 * the end.
 */
#include "EditorTestSupport.h"

#include <cmath>

namespace kestrune::test
{
namespace
{
/** Makes hostile variants of real state texts: edits, splices, odd numbers, odd names. */
class StateTextMutator
{
public:
    // The texts must not be empty as a list, since next() draws an index from it and JUCE's
    // nextInt needs a limit above zero.
    StateTextMutator (juce::StringArray seedTexts, juce::int64 seed) : seeds (std::move (seedTexts)), random (seed) {}

    juce::String next()
    {
        // One text in twenty on average is pure noise of 0 to 299 pieces; the others keep enough
        // structure to get past the first checks.
        if (random.nextInt (20) == 0)
            return randomText (random.nextInt (300));

        auto text = seeds[random.nextInt (seeds.size())];
        // One to four edits, each working on the result of the one before, so damage can combine.
        const int edits = 1 + random.nextInt (4);

        for (int i = 0; i < edits; ++i)
            text = mutate (text);

        return text;
    }

private:
    juce::String mutate (const juce::String& text)
    {
        const int n = text.length();
        // The limit n + 1 lets the position be the very end, where an edit appends, and stays
        // above zero for a text that is already empty.
        const int at = random.nextInt (n + 1);

        switch (random.nextInt (8))
        {
            case 0: // one character replaced by a character XML cares about
                return text.substring (0, at) + pick (specials) + text.substring (at + 1);
            case 1: // a piece cut out
                // Cuts 0 to 39 characters; near the end it takes what is left.
                return text.substring (0, at) + text.substring (at + random.nextInt (40));
            case 2: // a piece of another text spliced in
            {
                const auto& other = seeds[random.nextInt (seeds.size())];
                // The lower bound of 1 keeps the limit valid should the other text be empty.
                const int from = random.nextInt (juce::jmax (1, other.length()));
                return text.substring (0, at) + other.substring (from, from + random.nextInt (80)) +
                       text.substring (at);
            }
            case 3: // a value replaced by an odd number
            {
                // Looks from the random position onwards, so a position behind the last attribute
                // changes nothing. With "nan" picked, a="12" b becomes a="nan" b.
                const int quote = text.indexOf (at, "=\"");
                if (quote < 0)
                    return text;
                // The closing quote may be gone through an earlier edit; then the text ends after
                // the new value.
                const int end = text.indexOf (quote + 2, "\"");
                return text.substring (0, quote + 2) + pick (numbers) +
                       (end < 0 ? juce::String() : text.substring (end));
            }
            case 4: // cut short
                return text.substring (0, at);
            case 5: // a preset name of any characters
                // A text without this tag ending comes back unchanged. The random name is not
                // escaped, so it may contain quotes and angle brackets that break the tag open.
                return text.replaceFirstOccurrenceOf ("Brellix ", "Brellix _preset_name=\"" +
                                                                      randomText (random.nextInt (60)) + "\" ");
            case 6: // nesting and declarations
                return text.substring (0, at) + pick (structures) + text.substring (at);
            default: // an attribute doubled or invented
                // The first space may lie inside the XML declaration or in plain words, so the
                // attribute does not always land on the state's own tag.
                return text.replaceFirstOccurrenceOf (" ", " " + pick (attributes) + "=\"" + pick (numbers) + "\" ");
        }
    }

    // The length counts pieces, not characters: one drawn from the specials may be as long as
    // "&#x1F600;". Plain characters run from 1 to 0x2ff, leaving out zero, which would end the
    // string.
    juce::String randomText (int length)
    {
        juce::String s;
        for (int i = 0; i < length; ++i)
            s += random.nextInt (4) == 0 ? pick (specials)
                                         : juce::String::charToString ((juce::juce_wchar) (1 + random.nextInt (0x2ff)));
        return s;
    }

    juce::String pick (const juce::StringArray& from) { return from[random.nextInt (from.size())]; }

    const juce::StringArray specials{ "<", ">",  "/",    "\"",        "'",     "=",    "&",       ";",  "!",  "?",  "-",
                                      " ", "\n", "&#0;", "&#x1F600;", "&amp;", "&lt;", "&bogus;", "/>", "<!", "]]>" };
    // Texts that number parsers treat differently: not finite, beyond a double's range (1e309),
    // below its normal range (1e-320), empty, half a number, or a word.
    const juce::StringArray numbers{ "nan",    "NaN",   "inf",   "-inf", "1e309",  "-1e309",
                                     "1e-320", "",      "0x10",  "--3",  "1e",     "99999999999999999999999999",
                                     "-0",     "3 kHz", "Funky", "Live", "1.#INF", "+",
                                     "." };
    const juce::StringArray attributes{ "inputGainParam", "widthParam",   "flavourParam", "qualityParam", "bypassParam",
                                        "band1GainParam", "_preset_name", "xmlns",        "a:b" };
    // Inserted at any position, even inside a tag. "&e;" means something only if another edit has
    // also put in the DOCTYPE that declares it.
    const juce::StringArray structures{ "<child/>",
                                        "<a><b><c><d/></c></b></a>",
                                        "<!DOCTYPE x [<!ENTITY e \"ee\">]>",
                                        "<!-- c -->",
                                        "<![CDATA[x]]>",
                                        "<?pi?>",
                                        "<KSNPLXBrellix ",
                                        "<Kestrune ",
                                        "</KSNPLXBrellix>",
                                        "&e;" };

    juce::StringArray seeds;
    juce::Random random;
};
} // namespace

TEST_F (EditorTest, PastingTenThousandHostileTextsKeepsTheStateSound)
{
    auto& e = openEditor();
    e.dialogsWithoutWindow = true;
    auto& controller = processor->stateController;
    auto& manager = controller.getManager();

    // Two user presets that no paste may lose.
    for (const auto* name : { "Keep One", "Keep Two" })
        ASSERT_TRUE (controller.saveUserPreset (manager.findFreeUserPresetSlot (controller.getPresetFileName()), name));
    // Lists the slots behind the factory presets, with "-" for a free one, so a preset that
    // changes its slot shows as well as one that is lost. The lock is held while the names are
    // read.
    const auto userPresets = [&]
    {
        juce::StringArray names;
        const kestrune::RankedScopedLock sl (controller.getLock());
        for (int i = manager.factoryCount; i < manager.getSlotCount(); ++i)
            names.add (manager.presets[(size_t) i].inUse ? manager.presets[(size_t) i].name : "-");
        return names;
    };
    const auto keptPresets = userPresets();
    // The whole text is kept, so a paste that wrote anything different to the file would show at
    // the end.
    const auto keptFile = juce::File (controller.getPresetFilePath()).loadFileAsString();

    // Real texts: the defaults, edited values, a factory preset, a named share code, the maker's tag.
    juce::StringArray seeds;
    seeds.add (e.getStateText());
    // A fixed seed, so the edited values are the same in each run.
    juce::Random values (7);
    for (int i = 0; i < manager.getCount(); ++i)
        controller.changeParameter (i, values.nextFloat());
    seeds.add (e.getStateText());
    controller.selectPreset (5);
    seeds.add (e.getStateText());
    // The order of the texts counts here: index 1 is the one with edited values, index 2 the
    // factory preset.
    seeds.add (seeds[1].replaceFirstOccurrenceOf ("Brellix ", "Brellix _preset_name=\"Shared (1)\" "));
    seeds.add ("Look:\n" + seeds[2].replace ("KSNPLXBrellix", "Kestrune") + "\nbye");

    constexpr juce::int64 seed = 20261214;
    StateTextMutator mutator (seeds, seed);
    int loaded = 0;

    for (int round = 0; round < 10000; ++round)
    {
        const auto text = mutator.next();
        const auto before = e.getStateText();
        e.loadStateText (text);
        // Counts pastes that changed the state; one that loads the values already there is not
        // counted, so the figure is a lower bound.
        loaded += e.getStateText() != before ? 1 : 0;

        for (int i = 0; i < manager.getCount(); ++i)
        {
            const auto& p = manager.getParameter (i);
            const double v = p.getValue();
            // The seed, round and text go into the message so that a failing round can be found
            // again.
            ASSERT_TRUE (std::isfinite (v) && std::isfinite (p.getNormalised()))
                << "seed " << seed << ", round " << round << ", parameter " << i << ", text: " << text;
            ASSERT_TRUE (v >= p.getMin() && v <= p.getMax()) << "round " << round << ", parameter " << i << ": " << v;
        }

        // Reading the presets 20 times, not 10000, keeps the run short; clearing the two lists
        // keeps them from growing with each paste.
        if (round % 500 == 0)
        {
            ASSERT_EQ (userPresets(), keptPresets) << "round " << round;
            processor->hostLog.clear();
            processor->followUps.clear();
        }
    }

    // Covers the rounds after 9500, the last one checked in the loop.
    EXPECT_EQ (userPresets(), keptPresets);
    EXPECT_EQ (juce::File (controller.getPresetFilePath()).loadFileAsString(), keptFile);
    // The variants reach the loading, not only the refusals.
    EXPECT_GT (loaded, 1000);
}
} // namespace kestrune::test
