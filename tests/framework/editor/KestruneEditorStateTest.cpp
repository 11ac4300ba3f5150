/*
 * Drives the editor's copy, paste and share of its state as one XML element, through a scripted
 * clipboard. A test typically sets values, takes the text from copyStateToClipboard() or
 * getStateText(), changes the values or the text, pastes, and then looks at the values, the undo
 * count, the processor's recorded follow-ups and the banner or dialog that came up. Those records
 * pile up during a test, so they are cleared right before the step whose effect is checked. Where
 * only acceptance matters, the parser is called directly.
 */
#include "EditorTestSupport.h"

#include "framework/overlays/AddUserPresetOverlay.h"
#include "framework/overlays/CannotCreatePresetOverlay.h"
#include "framework/overlays/NameRules.h"
#include "framework/overlays/SharePresetOverlay.h"
#include "framework/params/SharedSettings.h"
#include "support/CostRatio.h"
#include "support/CostlyXmlShapes.h"
#include "support/FakePlatform.h"
#include "support/Latch.h"

#include <thread>

namespace kestrune::test
{
/** An editor whose dialogs need no display, on a scripted clipboard. */
class EditorStateTest : public EditorTest
{
protected:
    TestEditor& open() { return openEditorHoldingDialogs(); }

    ParamStateController& controller() { return processor->stateController; }
    // In the parameter's own units, whereas changeParameter() takes a normalised 0 to 1: setting
    // inputGain to 0.2 reads back here as -14.4.
    double value (int index) { return controller().getManager().getParameter (index).getValue(); }
    // Reads the history under the controller's lock and gives the lock back on return, so it is
    // free again before the test's next step.
    int undoCount()
    {
        const kestrune::RankedScopedLock sl (controller().getLock());
        return controller().getHistory().getUndoCount();
    }
    /** Changes two values as the user would, one undo entry each. */
    void changeValues()
    {
        controller().changeParameter (inputGain, 0.9f);
        controller().changeParameter (firstBand, 0.1f);
    }
    // Saves presets until the current preset file has no free slot left, which the search reports
    // as -1. A failing ASSERT leaves only this helper, not the test that called it.
    void fillUserSlots()
    {
        for (int slot = 0; slot < 10; ++slot)
        {
            // Searched afresh in each round, because the save at the end of a round uses up the
            // slot that was found.
            const int free = controller().getManager().findFreeUserPresetSlot (controller().getPresetFileName());
            ASSERT_GE (free, 0);
            ASSERT_TRUE (controller().saveUserPreset (free, "User " + juce::String (slot)));
        }
        ASSERT_EQ (controller().getManager().findFreeUserPresetSlot (controller().getPresetFileName()), -1);
    }

    FakePlatform platform;
};

TEST_F (EditorStateTest, CopiedTextIsOneSelfClosingLineOfTheProductElement)
{
    auto& e = open();
    changeValues();
    e.copyStateToClipboard();

    const auto text = platform.clipboard.text;
    // The space after the name is part of the check: a longer tag such as KSNPLXBrellixSE would
    // not match.
    EXPECT_TRUE (text.startsWith ("<KSNPLXBrellix "));
    EXPECT_TRUE (text.endsWith ("/>"));
    EXPECT_FALSE (text.contains ("<?xml"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_EQ (text, e.getStateText());

    const auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getNumChildElements(), 0);
    // Ties the attribute to valueToText(), so changing how a parameter prints its number also
    // changes the copied text.
    EXPECT_EQ (element->getStringAttribute ("inputGainParam"),
               controller().getManager().getParameter (inputGain).valueToText (value (inputGain)));
}

TEST_F (EditorStateTest, CopyChangePasteBringsTheValuesBackAsOneUndoStepFlushedAndApplied)
{
    auto& e = open();
    changeValues();
    const double gain = value (inputGain), band = value (firstBand);
    e.copyStateToClipboard();

    controller().changeParameter (inputGain, 0.2f);
    controller().changeParameter (firstBand, 0.8f);
    // Makes sure the paste has something to restore; without a difference the checks below would
    // pass even if it did nothing.
    ASSERT_NE (value (inputGain), gain);
    // Counted after the two changes above, so the one extra entry expected later can only be the
    // paste itself.
    const int undoBefore = undoCount();
    processor->followUps.clear();
    // A marker value, so that the later comparison shows the paste wrote the applied value rather
    // than finding an old one there.
    processor->applied[(size_t) inputGain] = -99.0;

    e.pasteStateFromClipboard();

    // Written as text with the parameter's decimals.
    EXPECT_NEAR (value (inputGain), gain, 1.0e-4);
    EXPECT_NEAR (value (firstBand), band, 1.0e-4);
    EXPECT_EQ (undoCount(), undoBefore + 1);
    EXPECT_EQ (processor->followUps, juce::StringArray ("flush"));
    // The lock was free: the processing has the pasted value already.
    EXPECT_DOUBLE_EQ (processor->applied[(size_t) inputGain], value (inputGain));
    EXPECT_EQ (e.dialogTitles.size(), 0);

    // One undo step takes the whole paste back.
    ASSERT_TRUE (controller().undo());
    // The values set just before the paste: the normalised 0.2 and 0.8 read as -14.4 and 10.8 in
    // the parameters' units. Both return in one step although the paste changed both.
    EXPECT_NEAR (value (inputGain), -14.4, 1.0e-4);
    EXPECT_NEAR (value (firstBand), 10.8, 1.0e-4);
}

// Checks that a paste finishes while another thread holds the callback lock, and leaves the change
// marked for that thread to process. The holder has to be another thread: a JUCE CriticalSection
// is re-entrant, so a lock taken on the test's own thread would not block the paste.
TEST_F (EditorStateTest, PasteOnlyTriesTheCallbackLock)
{
    auto& e = open();
    controller().changeParameter (inputGain, 0.9f);
    platform.clipboard.text = e.getStateText();
    controller().changeParameter (inputGain, 0.1f);
    auto& gain = controller().getManager().getParameter (inputGain);

    // The flush waits for the lock, so the audio thread stand-in takes it right after the
    // flush, with a change still pending, and keeps it until the paste has returned: a paste
    // that waited for the lock would never return.
    Latch locked, release;
    // Declared outside the hook that starts it, so that it can be joined after the paste, and
    // after the latches it uses, so that they still exist while it runs.
    std::thread audio;
    processor->onFlush = [&]
    {
        audio = std::thread (
            [&]
            {
                const juce::ScopedLock cl (processor->getCallbackLock());
                gain.setDirty (ChangeBit::changedForProcessing);
                locked.open();
                release.waitOrAbort ("the paste");
            });
        // Keeps the flush from returning until the lock is really taken; otherwise the paste could
        // reach its attempt first and find the lock free.
        locked.waitOrAbort ("the audio thread's lock");
    };

    e.pasteStateFromClipboard();
    // Left pending for the audio thread.
    EXPECT_TRUE (gain.isDirty (ChangeBit::changedForProcessing));
    // Only now may the thread let go of the lock. The pending flag is checked before this, while
    // the lock is still held.
    release.open();
    audio.join();
    // The hook refers to this test's locals, so it must not outlive them.
    processor->onFlush = nullptr;

    EXPECT_NEAR (gain.getNormalised(), 0.9f, 1.0e-3);
}

TEST_F (EditorStateTest, WhatPastedTextLoads)
{
    auto& e = open();
    changeValues();
    const auto state = e.getStateText();
    // Everything after the tag name, starting with the space before the first attribute. Putting
    // another tag in front gives a state that differs in its tag alone.
    const auto body = state.fromFirstOccurrenceOf ("<KSNPLXBrellix", false, false);
    // As long as the whole limit by itself, so the state in front of it takes the text over.
    const juce::String big (juce::String::repeatedString ("x", KestruneEditor::maxStateTextBytes));

    struct Case
    {
        const char* what;
        juce::String text;
        bool loads;
    };

    // Dropping the last two characters removes the closing "/>", so a case can go on with a
    // separate end tag or a child. Text around the element is accepted, but a declaration or
    // comment in front of it is refused even though the element itself is whole.
    const Case cases[] = {
        { "the copied text", state, true },
        { "words before and after", "Here it is:\n\n" + state + "\n\nregards, and <b>more</b>", true },
        { "the maker's tag", "<Kestrune" + body, true },
        { "the other edition", "<KSNPLXBrellixSE" + body, true },
        { "written open and closed", state.dropLastCharacters (2) + "></KSNPLXBrellix>", true },
        { "with a child", state.dropLastCharacters (2) + "><logical a=\"1\"/></KSNPLXBrellix>", false },
        { "another product", "<KSNPLXOther" + body, false },
        { "a longer tag", "<KSNPLXBrellixPro" + body, false },
        { "the tag in lower case", "<ksnplxbrellix" + body, false },
        { "empty", {}, false },
        { "no element", "just words", false },
        { "a declaration before it", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + state, false },
        { "a comment before it", "<!-- hi -->" + state, false },
        { "over the size limit", state + big, false },
        { "unterminated", state.substring (0, state.length() / 2), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto element = KestruneEditor::parseStateText (c.text, "KSNPLXBrellix");
        EXPECT_EQ (element != nullptr, c.loads);
    }

    // Just under the limit still loads.
    const auto padding = juce::String::repeatedString (" ", KestruneEditor::maxStateTextBytes - state.length());
    // length() counts characters and the limit counts bytes. With one byte per character the text
    // comes to the limit itself, so a check that refused this size would also refuse the largest
    // code that sharing can make.
    EXPECT_NE (KestruneEditor::parseStateText (state + padding, "KSNPLXBrellix"), nullptr);
}

// The maker's tag is turned into the product's tag, but the same word inside an attribute has to
// survive. The escaped "&lt;Kestrune" decodes to "<Kestrune", so replacing text after decoding
// would damage the value.
TEST_F (EditorStateTest, OnlyTheMakersTagIsRewritten)
{
    open();
    const auto element = KestruneEditor::parseStateText (
        "<Kestrune inputGainParam=\"3\" CUSTOM_MODEL_American_EXPRESSION=\"Kestrune Warm by &lt;Kestrune\"></Kestrune>",
        "KSNPLXBrellix");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "KSNPLXBrellix");
    EXPECT_EQ (element->getStringAttribute ("CUSTOM_MODEL_American_EXPRESSION"), "Kestrune Warm by <Kestrune");
}

TEST_F (EditorStateTest, ARefusedPasteSaysWhyInOneLine)
{
    auto& e = open();
    const auto state = e.getStateText();
    const auto body = state.fromFirstOccurrenceOf ("<KSNPLXBrellix", false, false);

    // The cases also fix which reason wins. The oversized text starts with a state that could be
    // read, yet size is reported; a comment in front of a state counts as an unreadable state, not
    // as a missing one.
    const struct
    {
        const char* what;
        juce::String text, says;
    } cases[] = {
        { "nothing", " \n ", "Nothing was pasted: the clipboard holds no text." },
        { "too large", state + juce::String::repeatedString (" ", KestruneEditor::maxStateTextBytes),
          "Nothing was pasted: the text is over 4 MB, larger than any state." },
        { "no state", "just words <b/>", "Nothing was pasted: the text holds no KSN PLX Brellix state." },
        { "damaged", state.substring (0, state.length() / 2),
          "Nothing was pasted: the KSN PLX Brellix state in the text cannot be read." },
        { "with a child", state.dropLastCharacters (2) + "><x/></KSNPLXBrellix>",
          "Nothing was pasted: the KSN PLX Brellix state in the text cannot be read." },
        { "behind a declaration", "<!-- hi -->" + state,
          "Nothing was pasted: the KSN PLX Brellix state in the text cannot be read." },
        { "another product", "<KSNPLXBrellixPro" + body,
          "Nothing was pasted: the text holds the state of another product." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        e.loadStateText (c.text);
        ASSERT_NE (e.getInfoBanner(), nullptr);
        EXPECT_EQ (e.getInfoBanner()->getText(), c.says);
        // Removed in each round, so the next case cannot pass on the banner of the one before it.
        e.getDialogHost().removeInfoBanner();
    }

    e.loadStateText (state);
    EXPECT_EQ (e.getInfoBanner(), nullptr);
}

// Pins the size limit from both sides. The largest state that copy accepts, shared under the
// longest name, gives a code of exactly the limit that paste still takes; one character more and
// both copy and share refuse.
TEST_F (EditorStateTest, EveryCodeCopyAndShareMakePasteTakes)
{
    auto& e = open();
    const juce::String key ("CUSTOM_MODEL_American_EXPRESSION");
    const auto name = juce::String::repeatedString ("N", NameRules::maxLength);
    const auto setModel = [&] (int characters)
    {
        const kestrune::RankedScopedLock sl (controller().getLock());
        // A copy of the properties is edited and then set as a whole, with reading and writing
        // under the same lock.
        auto properties = controller().getManager().getProperties();
        properties[key] = juce::String::repeatedString ("x", characters);
        controller().getManager().setProperties (properties);
    };
    // Emptied first, so the measurement below covers everything except the characters of this
    // value; each "x" then adds one byte.
    setModel (0);
    // The longest state text with room for the longest name: a code of exactly the limit.
    const int longest = KestruneEditor::maxStateTextBytes - SharePresetOverlay::maxNameAttributeBytes -
                        (int) e.getStateText().getNumBytesAsUTF8();
    setModel (longest);

    e.copyStateToClipboard();
    const auto code = SharePresetOverlay::buildShareCode (platform.clipboard.text, name);
    ASSERT_EQ ((int) code.getNumBytesAsUTF8(), KestruneEditor::maxStateTextBytes);
    // Emptied again, so the length found after the paste can only have come from the code.
    setModel (0);
    platform.clipboard.text = code;
    e.pasteStateFromClipboard();

    EXPECT_EQ (e.getInfoBanner(), nullptr);
    EXPECT_EQ (controller().getManager().getStringProperty (key).length(), longest);
    ASSERT_EQ (e.dialogTitles, juce::StringArray ("CREATE USER PRESET"));
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getNameEditor().getText(), name);

    // One character more makes neither a copy nor a code: the banner says why.
    setModel (longest + 1);
    platform.clipboard.text = "untouched";
    e.copyStateToClipboard();
    EXPECT_EQ (platform.clipboard.text, "untouched");
    ASSERT_NE (e.getInfoBanner(), nullptr);
    EXPECT_EQ (e.getInfoBanner()->getText(), "The state is too large to copy or share as text: over 4 MB.");

    // Banner and titles are cleared so that the share command has to produce its own message and
    // is seen to open no dialog.
    e.getDialogHost().removeInfoBanner();
    e.dialogTitles.clear();
    e.handlePresetMenuResult (PresetComboBox::shareStateItem);
    EXPECT_TRUE (e.dialogTitles.isEmpty());
    ASSERT_NE (e.getInfoBanner(), nullptr);
    EXPECT_EQ (e.getInfoBanner()->getText(), "The state is too large to copy or share as text: over 4 MB.");
}

TEST_F (EditorStateTest, TextThatLoadsNothingChangesNothing)
{
    auto& e = open();
    changeValues();
    const auto state = e.getStateText();
    const int undoBefore = undoCount();
    processor->followUps.clear();

    for (const juce::String& text : { juce::String(), juce::String ("<KSNPLXOther inputGainParam=\"-20\"/>"),
                                      state.dropLastCharacters (2) + "><x/></KSNPLXBrellix>" })
    {
        SCOPED_TRACE (text);
        // Only the last text contains the searched tag, so it too now names an input gain of -20.
        // The empty text and the other product's text pass through unchanged.
        platform.clipboard.text = text.replace ("KSNPLXBrellix ", "KSNPLXBrellix inputGainParam=\"-20\" ");
        e.pasteStateFromClipboard();
        EXPECT_EQ (e.getStateText(), state);
        EXPECT_EQ (undoCount(), undoBefore);
        EXPECT_TRUE (processor->followUps.isEmpty());
    }
}

// The name is decoded, filtered and then cut. "<", ">", "&" and "'" are dropped, which leaves two
// spaces where the "&" stood, and the rest is cut to 32 characters, ending at "really".
TEST_F (EditorStateTest, APastedPresetNameOpensTheCreateDialogWithTheNameFiltered)
{
    auto& e = open();
    platform.clipboard.text =
        "<KSNPLXBrellix _preset_name=\"My &lt;Best&gt; &amp; 'Bright' Mix (v2), really long name here\" "
        "inputGainParam=\"4.5\"/>";

    e.pasteStateFromClipboard();

    EXPECT_NEAR (value (inputGain), 4.5, 1.0e-6);
    ASSERT_EQ (e.dialogTitles, juce::StringArray ("CREATE USER PRESET"));
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    const auto name = dialog->getNameEditor().getText();
    EXPECT_EQ (name, "My Best  Bright Mix (v2), really");
    EXPECT_EQ (name.length(), 32);
    EXPECT_TRUE (dialog->getCreateButton().isEnabled());
}

// A taken name is still shown in the field as pasted, and only the button is blocked, so the user
// can edit the name from there.
TEST_F (EditorStateTest, APastedNameThatExistsLeavesCreateDisabled)
{
    auto& e = open();
    platform.clipboard.text = "<KSNPLXBrellix _preset_name=\"default\" inputGainParam=\"1\"/>";
    e.pasteStateFromClipboard();

    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getNameEditor().getText(), "default");
    EXPECT_FALSE (dialog->getCreateButton().isEnabled());
}

// A lack of slots stops only the saving: the values are loaded first-class, and a different dialog
// takes the place of the one for creating a preset.
TEST_F (EditorStateTest, WithEveryUserSlotUsedThePasteLoadsAndSaysSo)
{
    auto& e = open();
    fillUserSlots();
    platform.clipboard.text = "<KSNPLXBrellix _preset_name=\"Eleventh\" inputGainParam=\"-6\"/>";

    e.pasteStateFromClipboard();

    EXPECT_NEAR (value (inputGain), -6.0, 1.0e-6);
    EXPECT_EQ (e.dialogTitles, juce::StringArray ("ALL USER PRESET SLOTS IN USE"));
    EXPECT_NE (dynamic_cast<CannotCreatePresetOverlay*> (e.getDialogOverlay()), nullptr);
}

TEST_F (EditorStateTest, CommandKeysCopyAndPasteOthersPassOn)
{
    auto& e = open();
    const int cmd = juce::ModifierKeys::commandModifier;
    const int shift = juce::ModifierKeys::shiftModifier;

    for (const int mods : { cmd, cmd | shift })
    {
        // Cleared in each round, so the second key combination cannot pass on the text copied by
        // the first.
        platform.clipboard.text.clear();
        EXPECT_TRUE (e.keyPressed (juce::KeyPress ('C', mods, 0), &e));
        EXPECT_EQ (platform.clipboard.text, e.getStateText());
    }

    platform.clipboard.text = "<KSNPLXBrellix inputGainParam=\"7\"/>";
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('V', cmd, 0), &e));
    EXPECT_NEAR (value (inputGain), 7.0, 1.0e-6);

    platform.clipboard.text = "untouched";
    // Keys that are not handled must return false, so that they can go on to others; a plain C or
    // V is among them.
    for (const auto& key : { juce::KeyPress ('C', juce::ModifierKeys::altModifier, 0), juce::KeyPress ('C'),
                             juce::KeyPress ('V'), juce::KeyPress ('X', cmd, 0) })
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_FALSE (e.keyPressed (key, &e));
        EXPECT_EQ (platform.clipboard.text, "untouched");
    }
    EXPECT_NEAR (value (inputGain), 7.0, 1.0e-6);
}

TEST_F (EditorStateTest, APasteCostsTimeInProportionToTheText)
{
    auto& e = open();
    // Both under the size limit the paste had before it read the text in time in proportion.
    constexpr int small = 3584, large = 56 * 1024;

    for (const juce::String root : { "KSNPLXBrellix", "Kestrune" })
    {
        for (const auto& shape : costlyXmlShapes())
        {
            SCOPED_TRACE (root + ": " + shape.what);
            // Both texts are built before the measured calls, so building them does not count. The
            // words in front make the paste search for the element instead of finding it at the
            // start.
            const auto smallText = "Pasted: " + shape.make (root, small),
                       largeText = "Pasted: " + shape.make (root, large);
            expectCostInProportion ([&] { e.loadStateText (smallText); }, [&] { e.loadStateText (largeText); },
                                    (double) large / small);
        }
    }
}
} // namespace kestrune::test
