/*
 * Exercises a dialog that turns a state text and an optional preset name into a code to copy or
 * mail. The state enters through the constructor, buildShareCode() puts the typed name in as an
 * attribute, and the result is read back from getStateText(), the code editor, the clipboard or
 * the address given to the launcher. FakePlatform records what reaches the desktop, so the tests
 * that use it create it before the dialog. One mail test runs the real launcher instead, and two
 * tests bound how cost grows with the length of the code.
 */
#include "framework/overlays/SharePresetOverlay.h"
#include "DialogTestSupport.h"
#include "support/CostRatio.h"
#include "support/FakePlatform.h"
#include "support/StandInXdgOpen.h"

namespace kestrune
{
using namespace kestrune::test;

namespace
{
const juce::String state ("<KSNPLXBrellix lowGainParam=\"1.5\" hpFreqParam=\"Off\"/>");

class SharePresetOverlayTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the fake desktop is in place
    // for the dialog's whole life.
    FakePlatform desktop;
    SharePresetOverlay dialog{ "SHARE PRESET", state, "KSN PLX Brellix" };
};
} // namespace

TEST_F (SharePresetOverlayTest, OpensWithTheStateAsCodeAndAnEmptyName)
{
    EXPECT_EQ (dialog.getTitle(), "SHARE PRESET");
    EXPECT_EQ (dialog.getCodeEditor().getText(), state);
    EXPECT_EQ (dialog.getStateText(), state);
    EXPECT_EQ (dialog.getNameEditor().getText(), "");
    EXPECT_EQ (dialog.getNameEditor().getTextToShowWhenEmpty(), "Preset Name (optional)");
    // The hint is painted and is not part of the editor's text, so its colour is checked by
    // recording paintOverChildren() and keeping the glyph operations. The list must not be empty,
    // or the loop over it would pass without comparing a colour.
    const auto hint = opsOfKind (
        RecordingGraphicsContext::record ([this] (juce::Graphics& g) { dialog.getNameEditor().paintOverChildren (g); }),
        DrawOp::Kind::drawGlyph);
    ASSERT_FALSE (hint.empty());
    for (const auto& glyph : hint)
        EXPECT_EQ (glyph.colour(), juce::Colour (0xff808080u));
    EXPECT_EQ (dialog.getCopyButton().getButtonText(), "Copy to Clipboard");
    EXPECT_EQ (dialog.getEmailButton().getButtonText(), "Share via e-mail");
    EXPECT_TRUE (dialog.getCodeEditor().isReadOnly());
    EXPECT_TRUE (dialog.getCodeEditor().isMultiLine());
}

TEST_F (SharePresetOverlayTest, GeometryAtEachScale)
{
    // The e-mail button starts after two margins and one button width, each already rounded: 15 +
    // 197 + 15 = 227, 19 + 247 + 19 = 285 and 23 + 296 + 23 = 342. Multiplying 227 by 1.5 would
    // give 340.5 instead, so the expected values cannot be had by scaling the first row.
    const struct
    {
        float scale;
        // The two-number size is a rectangle at the origin, which is the form getLocalBounds()
        // returns.
        juce::Rectangle<int> size, name, copy, email, code;
    } cases[] = {
        { 1.0f, { 440, 370 }, { 15, 75, 410, 20 }, { 15, 329, 197, 26 }, { 227, 329, 197, 26 }, { 12, 104, 416, 215 } },
        { 1.25f,
          { 550, 463 },
          { 19, 94, 512, 25 },
          { 19, 412, 247, 33 },
          { 285, 412, 247, 33 },
          { 15, 130, 520, 269 } },
        { 1.5f,
          { 660, 555 },
          { 23, 113, 615, 30 },
          { 23, 493, 296, 39 },
          { 342, 493, 296, 39 },
          { 18, 156, 624, 323 } },
    };

    for (const auto& c : cases)
    {
        // One dialog takes the scales in turn, so a layout that multiplied its previous bounds
        // instead of starting from unscaled values would miss the later rows.
        dialog.setScale (c.scale);
        EXPECT_EQ (dialog.getLocalBounds(), c.size) << c.scale;
        EXPECT_EQ (dialog.getNameEditor().getBounds(), c.name) << c.scale;
        EXPECT_EQ (dialog.getCopyButton().getBounds(), c.copy) << c.scale;
        EXPECT_EQ (dialog.getEmailButton().getBounds(), c.email) << c.scale;
        EXPECT_EQ (dialog.getCodeEditor().getBounds(), c.code) << c.scale;
        EXPECT_FLOAT_EQ (dialog.getCodeEditor().getFont().getHeight(), 13.0f * c.scale);
        // The base overlay leaves this look to its subclasses, so the dialog has to pass the scale
        // on itself.
        EXPECT_EQ (dialog.overlayLookAndFeel.scale, c.scale);
    }
}

TEST_F (SharePresetOverlayTest, TypingANameKeepsOneAttributeRightAfterTheTag)
{
    // The name arrives letter by letter, so the code is rebuilt from a shorter name several times.
    // If a rebuild added an attribute instead of replacing the last one, "M", "Mi" and "Mix" would
    // pile up in the tag.
    for (const char* letter : { "M", "i", "x", " ", "2" })
        typeInto (dialog.getNameEditor(), letter);

    const juce::String expected ("<KSNPLXBrellix _preset_name=\"Mix 2\" lowGainParam=\"1.5\" hpFreqParam=\"Off\"/>");
    EXPECT_EQ (dialog.getStateText(), expected);
    EXPECT_EQ (dialog.getCodeEditor().getText(), expected);

    // Two spaces count as a name and are kept as typed; it takes an empty field to remove the
    // attribute and give back the original state.
    retype (dialog.getNameEditor(), "  ");
    EXPECT_EQ (dialog.getStateText(), "<KSNPLXBrellix _preset_name=\"  \" lowGainParam=\"1.5\" hpFreqParam=\"Off\"/>");

    retype (dialog.getNameEditor(), "");
    EXPECT_EQ (dialog.getStateText(), state);
    EXPECT_EQ (dialog.getCodeEditor().getText(), state);
}

TEST (SharePresetOverlayCode, ReplacesOrRemovesTheAttribute)
{
    const juce::String named ("<KSNPLXBrellix _preset_name=\"Old\" a=\"1\"/>");
    const struct
    {
        juce::String stateText, name, code;
    } cases[] = {
        { "<KSNPLXBrellix a=\"1\"/>", "New", "<KSNPLXBrellix _preset_name=\"New\" a=\"1\"/>" },
        { named, "New", "<KSNPLXBrellix _preset_name=\"New\" a=\"1\"/>" },
        { named, "", "<KSNPLXBrellix a=\"1\"/>" },
        { "<KSNPLXBrellix/>", "N", "<KSNPLXBrellix _preset_name=\"N\"/>" }, // no other attribute
        { "no element", "N", "no element" },
        // Outside the field's rules the name is held to them: nothing escapes the quotes.
        { "<KSNPLXBrellix a=\"1\"/>", "x\" b=\"y", "<KSNPLXBrellix _preset_name=\"x by\" a=\"1\"/>" },
    };

    // In the last row the quotes and the equals sign are dropped from x" b="y and the space stays,
    // which leaves "x by" as one attribute value. Text without an element has no tag to put a name
    // in and comes back unchanged.
    for (const auto& c : cases)
    {
        const auto code = SharePresetOverlay::buildShareCode (c.stateText, c.name);
        EXPECT_EQ (code, c.code) << c.stateText << " / " << c.name;
        // Feeding the result back with the same name must change nothing, whether the name was
        // added, replaced, cleaned or removed.
        EXPECT_EQ (SharePresetOverlay::buildShareCode (code, c.name), code) << "built twice";
    }
}

TEST_F (SharePresetOverlayTest, CopyPutsTheCodeOnTheClipboardAndSelectsIt)
{
    typeInto (dialog.getNameEditor(), "Mix");
    click (dialog.getCopyButton());

    EXPECT_EQ (desktop.clipboard.text, dialog.getStateText());
    EXPECT_TRUE (desktop.clipboard.text.contains ("_preset_name=\"Mix\""));
    // The selection has to cover the editor's whole text, from 0 to its length.
    EXPECT_EQ (dialog.getCodeEditor().getHighlightedRegion(),
               juce::Range<int> (0, dialog.getCodeEditor().getText().length()));
    EXPECT_TRUE (desktop.launcher.addresses.isEmpty());
}

TEST_F (SharePresetOverlayTest, EmailOpensAMailWithTheCodeBetweenTheMarkers)
{
    // A dialog with a short state keeps the expected address readable. No name is typed, so the
    // mail carries the state as it was passed in.
    SharePresetOverlay small ("SHARE PRESET", "<KSNPLXBrellix a=\"1\"/>", "KSN PLX Brellix");
    click (small.getEmailButton());

    ASSERT_EQ (desktop.launcher.addresses.size(), 1);
    EXPECT_EQ (desktop.launcher.addresses[0],
               "mailto:?subject=KSN%20PLX%20Brellix%20Preset&body="
               "This%20e-mail%20contains%20a%20KSN%20PLX%20Brellix%20Preset.%20To%20load%20it%2C%20just%20copy%20and%20"
               "paste%20the%20code%20below%20into%20a%20KSN%20PLX%20Brellix%20instance.%0A%0A"
               "--------%20copy%20code%20below%20this%20line%20--------%0A%0A"
               "%3CKSNPLXBrellix%20a%3D%221%22%2F%3E%0A%0A"
               "--------%20copy%20code%20above%20this%20line%20--------%0A%0A%0A");
    // Mailing must leave the clipboard alone, just as copying opens no address.
    EXPECT_TRUE (desktop.clipboard.text.isEmpty());
}

TEST_F (SharePresetOverlayTest, EmailThatNothingCouldOpenSaysSoInOneBox)
{
    for (const bool starts : { true, false })
    {
        SCOPED_TRACE (starts ? "launched" : "nothing started");
        // The flag decides whether the fake launcher reports a start. Boxes are cleared on each
        // pass, so the count below belongs to that pass alone.
        desktop.launcher.starts = starts;
        desktop.messageBoxes.boxes.clear();

        click (dialog.getEmailButton());

        if (starts)
        {
            EXPECT_TRUE (desktop.messageBoxes.boxes.empty());
            continue;
        }

        ASSERT_EQ (desktop.messageBoxes.boxes.size(), 1u);
        const auto& box = desktop.messageBoxes.boxes[0];
        EXPECT_EQ (box.title, "Can't open e-mail");
        EXPECT_EQ (box.message,
                   "No e-mail program could be started. Use \"Copy to Clipboard\" and paste the code into an e-mail.");
        EXPECT_EQ (box.okText, "Ok");
    }
    // The addresses are not cleared between passes, so both attempts are counted, including the
    // one that failed to start.
    EXPECT_EQ (desktop.launcher.addresses.size(), 2);
}

TEST (SharePresetOverlayEmail, AMailLauncherThatFailsOnceStartedIsToldInTheSameBox)
{
    // The real launcher; xdg-open starts, then finds no mail program.
    DesktopWithoutHandlers desktop;
    ASSERT_TRUE (desktop.xdgOpen.written);
    auto& boxes = desktop.boxes;

    SharePresetOverlay dialog ("SHARE PRESET", state, "KSN PLX Brellix");
    click (dialog.getEmailButton());

    // The failure becomes known after the click has returned, so messages are pumped until a box
    // appears, and the boxes are counted after that.
    ASSERT_TRUE (pumpMessagesUntil ([&boxes] { return !boxes.boxes.empty(); }));
    ASSERT_EQ (boxes.boxes.size(), 1u);
    EXPECT_EQ (boxes.boxes[0].title, "Can't open e-mail");
    EXPECT_EQ (boxes.boxes[0].okText, "Ok");
}

TEST (SharePresetOverlayEmail, ShellAndQueryCharactersArriveEncodedInOneAddress)
{
    FakePlatform desktop;
    const auto hostile = juce::String::fromUTF8 ("<KSNPLXBrellix x=\"&quot;$(touch p)`id`;'a&amp;b=c?d#e\u00e9\"/>");
    SharePresetOverlay dialog ("SHARE PRESET", hostile, "KSN PLX Brellix");
    click (dialog.getEmailButton());

    ASSERT_EQ (desktop.launcher.addresses.size(), 1);
    const auto address = desktop.launcher.addresses[0];
    ASSERT_TRUE (address.startsWith ("mailto:?subject="));
    const auto query = address.fromFirstOccurrenceOf ("mailto:?", false, false);
    // The body is cut out first because the address as a whole rightly contains "?", "=" and "&"
    // as separators. Inside the body a bare "&" would end it and begin another field.
    const auto body = query.fromFirstOccurrenceOf ("&body=", false, false);
    EXPECT_EQ (query.upToFirstOccurrenceOf ("&body=", false, false), "subject=KSN%20PLX%20Brellix%20Preset");
    EXPECT_FALSE (body.containsAnyOf ("\"$`'; \n<>?#=&")) << body;
    EXPECT_TRUE (kestrune::isLaunchableAddress (address));
    // The accented letter is encoded as its two UTF-8 bytes, %C3%A9, and the "&" of an entity
    // becomes %26 with its name left readable.
    EXPECT_TRUE (address.contains ("%24(touch%20p)%60id%60%3B%27a%26amp%3Bb%3Dc%3Fd%23e%C3%A9"));
}

TEST (SharePresetOverlayEmail, PercentEncodingKeepsOnlyTheUnreservedCharacters)
{
    // Parentheses pass through along with letters, digits and "_-.~". A space becomes %20 rather
    // than "+", and a real "+" becomes %2B, so the two cannot be confused.
    EXPECT_EQ (SharePresetOverlay::percentEncode ("aZ09_-.~() +,\n\"%"), "aZ09_-.~()%20%2B%2C%0A%22%25");
}

TEST (SharePresetOverlayEmail, PercentEncodingCostsTimeInProportionToTheCode)
{
    const auto code = [] (int bytes) { return juce::String::repeatedString ("<a b=\"&#233;\"/>", bytes / 16); };
    // Dividing by 16 gives 256 and 4096 repeats, so the large code is exactly 16 times the small
    // one. Work that grew with the square of the length would cost about 256 times as much.
    const auto small = code (4 * 1024), large = code (64 * 1024);
    expectCostInProportion ([&] { SharePresetOverlay::percentEncode (small); },
                            [&] { SharePresetOverlay::percentEncode (large); }, 16.0);
}

TEST (ShareCodeBox, ALongRunIsShownInLinesAndCopiedWhole)
{
    FakePlatform desktop;
    // One repeat is seven characters, a six-character reference and one accented letter, so the
    // run is 210 characters without a space.
    const auto run = juce::String::repeatedString (juce::String::fromUTF8 ("&#233;\xc3\xa9"), 30);
    const auto code = "<KSNPLXBrellix a=\"1\" CUSTOM_MODEL_German_NAME=\"" + run + "\"/>";
    ShareCodeBox box;
    box.setCode (code);

    const auto lines = juce::StringArray::fromLines (box.getText());
    // Joining the lines with nothing between them gives the code back, so showing it may insert
    // line breaks but may not drop or change a character.
    EXPECT_EQ (lines.joinIntoString (""), code);
    EXPECT_GT (lines.size(), run.length() / ShareCodeBox::maxRun);

    for (const auto& line : lines)
        for (const auto& word : juce::StringArray::fromTokens (line, " ", ""))
            EXPECT_LE (word.length(), ShareCodeBox::maxRun) << word;

    // The copy key and the menu give the code, the lines shown joined again.
    box.setHighlightedRegion ({ 0, box.getText().length() });
    EXPECT_TRUE (box.keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (desktop.clipboard.text, code);

    desktop.clipboard.text.clear();
    // The first 20 characters are <KSNPLXBrellix a="1", which end before the long run, so
    // positions in the box and in the code agree here.
    box.setHighlightedRegion ({ 0, 20 });
    box.performPopupMenuAction (juce::StandardApplicationCommandIDs::copy);
    EXPECT_EQ (desktop.clipboard.text, code.substring (0, 20));

    // Codes without a long run are shown as they are.
    box.setCode (code.replace (run, "x"));
    EXPECT_EQ (box.getText(), code.replace (run, "x"));
}

TEST (ShareCodeBox, ShowingACodeCostsTimeInProportionToIt)
{
    FakePlatform desktop;
    // One model name of characters that JUCE's writer writes as references: one long run.
    const auto state = [] (int bytes)
    {
        return "<KSNPLXBrellix a=\"1\" CUSTOM_MODEL_German_NAME=\"" +
               juce::String::repeatedString ("&#1114109;", bytes / 10) + "\"/>";
    };
    // The measured work covers building the dialog, laying it out at another scale and updating
    // the code after one typed letter.
    const auto show = [] (const juce::String& stateText)
    {
        SharePresetOverlay dialog ("SHARE PRESET", stateText, "KSN PLX Brellix");
        dialog.setScale (1.5f);
        typeInto (dialog.getNameEditor(), "A");
    };
    // A reference is ten characters, so these states hold 409 and 6553 of them, close to the ratio
    // of 16 passed below.
    const auto small = state (4 * 1024), large = state (64 * 1024);
    expectCostInProportion ([&] { show (small); }, [&] { show (large); }, 16.0);
}
} // namespace kestrune
