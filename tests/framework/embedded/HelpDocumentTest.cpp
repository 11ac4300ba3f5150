/*
 * Reads the two embedded help documents through the resource lookup and pins their entries and
 * parts of their wording. parseHelp turns a resource name into an XML tree, and the tests then
 * view that tree in two ways: idsAndTitles for the list of entries and description for the text of
 * one. Each test first asserts that the tree is there, because both helpers take a reference to
 * its root.
 */
#include "framework/embedded/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace kestrune
{
namespace
{
// Null stands for both a name that is not in the table and text that does not parse; the caller
// owns the tree otherwise.
std::unique_ptr<juce::XmlElement> parseHelp (const char* name)
{
    int size = 0;
    const char* data = findEmbeddedResource (name, size);

    if (data == nullptr)
        return {};

    juce::XmlDocument document (juce::String::fromUTF8 (data, size));
    return document.getDocumentElement();
}

// An entry's id is its tag name. Children are taken in document order and without filtering, so an
// extra, missing or moved entry changes the result, and a missing title shows up as an empty
// string.
std::vector<std::pair<juce::String, juce::String>> idsAndTitles (const juce::XmlElement& root)
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    for (auto* entry : root.getChildIterator())
        entries.emplace_back (entry->getTagName(), entry->getStringAttribute ("title"));
    return entries;
}

// Joins all the text inside the entry. An unknown id gives the same empty string as an entry
// without text, so comparing two descriptions with each other does not prove that either exists.
juce::String description (const juce::XmlElement& root, const char* id)
{
    auto* entry = root.getChildByName (id);
    return entry != nullptr ? entry->getAllSubText() : juce::String();
}
} // namespace

TEST (HelpDocumentTest, ProductHelpHasTheTwentyTwoEntriesInOrder)
{
    const auto root = parseHelp ("help_xml");
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("helpResources"));

    // One comparison of the whole list covers the number of entries, their order, ids and titles.
    // The ids run alphabetically, which is where a new one belongs if that order is to be kept.
    const std::vector<std::pair<juce::String, juce::String>> expected{
        { "autoGain", "Auto Gain" },
        { "bypass", "Bypass" },
        { "eqModel", "EQ Model" },
        { "eqSat", "EQ Saturation" },
        { "highBandFreq", "High Band Frequency" },
        { "highBandGain", "High Band Gain" },
        { "highBandOnOff", "High Band On/Off" },
        { "highBandShape", "High Band Shape" },
        { "hpFreq", "Highpass Frequency" },
        { "lowBandFreq", "Low Band Frequency" },
        { "lowBandGain", "Low Band Gain" },
        { "lowBandOnOff", "Low Band On/Off" },
        { "lowBandShape", "Low Band Shape" },
        { "midBandFreq", "Mid Band Frequency" },
        { "midBandGain", "Mid Band Gain" },
        { "midBandOnOff", "Mid Band On/Off" },
        { "outGain", "Output Gain" },
        { "outGainTrim", "Output Gain Trim" },
        { "outSat", "Output Stage" },
        { "outSatDrive", "Output Stage Calibration" },
        { "processMode", "Process Mode" },
        { "qualityMode", "Quality Mode" },
    };

    EXPECT_EQ (idsAndTitles (*root), expected);
}

// The comparisons are exact down to the line ends and trailing spaces: a CR LF that became a bare
// LF in the document would fail here.
TEST (HelpDocumentTest, ProductDescriptionsKeepTheirLineBreaks)
{
    const auto root = parseHelp ("help_xml");
    ASSERT_NE (root, nullptr);
    const juce::String gain = "Controls the amount of boost or reduction applied to the selected frequency region.";

    EXPECT_EQ (description (*root, "eqSat"),
               "Activates a smooth non-linearity inside the filter network. This function affects EQ boosts only.");
    // Paragraphs are separated by an empty line, CR LF twice; the first one ends in a space.
    EXPECT_EQ (description (*root, "hpFreq"),
               "High-pass filter frequency controls a 18db/Octave Butterworth filter. \r\n\r\n"
               "To disable the filter, turn the knob fully counter-clockwise. The control will grey out to indicate "
               "its disabled state.");
    // The three bands share one wording, so a change to one description has to be made in all of
    // them.
    for (const char* id : { "highBandGain", "lowBandGain", "midBandGain" })
        EXPECT_EQ (description (*root, id), gain) << id;
    // Only equality is checked here; that both entries exist is pinned by the list in the test
    // before.
    EXPECT_EQ (description (*root, "midBandFreq"), description (*root, "lowBandFreq"));

    // Single line breaks between the four models.
    EXPECT_EQ (juce::StringArray::fromLines (description (*root, "eqModel")).size(), 4);
    // An empty line between two models would also count as a line of its own in the check above.
    EXPECT_FALSE (description (*root, "eqModel").contains ("\r\n\r\n"));

    // Quality: the empty lines after the first and third paragraphs hold four spaces.
    const auto quality = description (*root, "qualityMode");
    // Because of the four spaces, a search for CR LF twice in a row would not find this paragraph
    // break.
    EXPECT_TRUE (quality.startsWith ("\"Full\" activates Brellix's high fidelity processing.\r\n    \r\n\"Eco\""));
    // The break before "Live" is a plain empty line and the one before NOTE holds the spaces, so
    // tidying white space in the document changes the result.
    EXPECT_TRUE (quality.contains (
        "saturation options.\r\n\r\n\"Live\" offers a zero latency, yet high quality mode.\r\n    \r\nNOTE:"));
}

TEST (HelpDocumentTest, FrameworkHelpHasItsFiveEntries)
{
    const auto root = parseHelp ("defaultHelp_xml");
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("helpResources"));

    const std::vector<std::pair<juce::String, juce::String>> expected{
        { "abStates", "A/B States" }, { "help", "Dynamic help mode" }, { "presetManagement", "Preset management" },
        { "settings", "Settings" },   { "undoRedo", "Undo/Redo" },
    };

    EXPECT_EQ (idsAndTitles (*root), expected);
    EXPECT_EQ (description (*root, "undoRedo"),
               "The undo/redo buttons allow to navigate previous control states. A detailed description of the event "
               "is shown in a tooltip.\r\n\r\n"
               "Note: Certain controls are not being tracked by the undo history (e.g. \"Bypass\").");
    // Checks just that some text is there, which also fails if the entry is missing; its wording
    // may change freely.
    EXPECT_TRUE (description (*root, "settings").isNotEmpty());
}
} // namespace kestrune
