/*
 * Checks the texts that eight dialogs paint over their bodies. A table holds a factory and the
 * expected texts for each dialog, and both tests build a fresh dialog from it for each scale. One
 * test records the paint calls and compares the opaque black glyphs with a reference drawn through
 * JUCE at computed positions. The other saves a snapshot and checks that the text stays inside the
 * right margin and above the buttons.
 */
#include "DialogTestSupport.h"
#include "framework/overlays/AddUserPresetOverlay.h"
#include "framework/overlays/CannotCreatePresetOverlay.h"
#include "framework/overlays/DeleteUserPresetOverlay.h"
#include "framework/overlays/EditInstanceNameOverlay.h"
#include "framework/overlays/OverwriteDefaultPresetOverlay.h"
#include "framework/overlays/OverwriteUserPresetOverlay.h"
#include "framework/overlays/RevertDefaultPresetOverlay.h"
#include "framework/overlays/SharePresetOverlay.h"
#include "framework/params/TestPresetStore.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"

#include <functional>
#include <memory>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Gives the rename dialog a current name to open with. Setting a name does nothing, since these
// tests paint the dialog and never commit a rename.
struct SingleInstance final : EditInstanceNameOverlay::InstanceNames
{
    juce::String getInstanceName() const override { return "KSN PLX Brellix (2)"; }
    bool isInstanceNameInUse (const juce::String& name) const override { return name == getInstanceName(); }
    void setInstanceName (const juce::String&, bool) override {}
};

/** One dialog as it opens, with the texts it draws over its body. */
struct PaintedDialog
{
    juce::String name;
    // A factory rather than a dialog, so that each scale starts from a new object and carries no
    // layout over from the one before.
    std::function<std::unique_ptr<WindowOverlay>()> make;
    juce::StringArray labels;  // wrapped paragraphs, one under the other
    float labelX = 14.5f;      // as a measure times the scale
    juce::String caption = {}; // left of the name field, when there is one
};

/** The glyphs a dialog should draw in black: its paragraphs (regular face at 14 x scale from
    the left margin, first baselines int(30.5 x s) and int(49.5 x s), wrapped at the width less
    int(30.5 x s)) and the name field's caption in its box. */
std::vector<DrawOp> expectedTexts (const PaintedDialog& d, const WindowOverlay& dialog, float s)
{
    const auto font = getRegularFont (14.0f * s);
    // Labels index this array, so a dialog in the table can have two at most; a third needs a
    // baseline here first.
    const float baselines[] = { 30.5f, 49.5f };
    std::vector<DrawOp> glyphs;

    for (int i = 0; i < d.labels.size(); ++i)
    {
        const auto ops = RecordingGraphicsContext::record (
            [&] (juce::Graphics& g)
            {
                g.setFont (font);
                // Each measure is cut to whole pixels after scaling. At 1.25 the left edge is
                // int(18.125) = 18, the first baseline int(38.125) = 38, and a dialog 400 wide
                // wraps at 400 - 38 = 362.
                g.drawMultiLineText (d.labels[i], (int) (d.labelX * s), (int) (baselines[i] * s),
                                     dialog.getWidth() - (int) (30.5f * s), juce::Justification::left);
            });
        const auto run = opsOfKind (ops, DrawOp::Kind::drawGlyph);
        glyphs.insert (glyphs.end(), run.begin(), run.end());
    }

    if (d.caption.isNotEmpty())
    {
        // Each side is cut to whole pixels before it becomes a float again, so at 1.25 the box is
        // 18, 84, 138, 26. Uncut values would shift the centred caption by fractions of a pixel.
        const juce::Rectangle<float> box ((float) (int) (14.5f * s), (float) (int) (67.5f * s),
                                          (float) (int) (110.5f * s), (float) (int) (21.5f * s));
        const auto run = textGlyphs (font, d.caption, box, juce::Justification::centredLeft, true);
        glyphs.insert (glyphs.end(), run.begin(), run.end());
    }

    return glyphs;
}

/** The glyphs the dialog's paint draws in opaque black: its texts without their shadows. */
std::vector<DrawOp> blackGlyphs (WindowOverlay& dialog)
{
    // Calls paint() directly, which leaves out child components, so the captions of buttons and
    // the name field's text do not get into the recording.
    const auto ops = RecordingGraphicsContext::record ([&dialog] (juce::Graphics& g) { dialog.paint (g); });
    std::vector<DrawOp> glyphs;
    for (const auto& op : opsOfKind (ops, DrawOp::Kind::drawGlyph))
        if (op.colour() == juce::Colour (0xff000000u))
            glyphs.push_back (op);
    return glyphs;
}

class DialogPaint : public TempHomeTest
{
protected:
    std::unique_ptr<ParamStateController> controller = makeTestController();

    std::vector<PaintedDialog> dialogs()
    {
        // The factories below capture the controller by reference, so they may be called only
        // while the fixture is alive.
        auto& c = *controller;
        return {
            { "create",
              [&c] { return std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", c); },
              { "You are about to create a new global user preset." },
              14.5f,
              "New preset name:" },
            { "overwrite",
              [&c] { return std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", c); },
              { "You are about to overwrite the user preset." },
              14.5f,
              "New preset name:" },
            { "cannot-create",
              [] { return std::make_unique<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE"); },
              { "All available preset slots are already in use. You'll have to delete at least one preset before "
                "creating a new one." } },
            { "delete",
              [] {
                  // The expected label repeats this name, so the two have to be changed together.
                  return std::make_unique<DeleteUserPresetOverlay> ("DELETE USER PRESET",
                                                                    "Thirty Two Characters Long Name");
              },
              { "You are about to delete \"Thirty Two Characters Long Name\", are you sure?" } },
            { "revert-default",
              [] { return std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET"); },
              { "You are about to revert your default preset back to the factory setting, are you sure?" } },
            { "overwrite-default",
              [] { return std::make_unique<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET"); },
              { "You are about to overwrite the default preset. Are you sure?\n"
                "(the default preset can be reset to factory any time)." } },
            { "rename",
              [] {
                  return std::make_unique<EditInstanceNameOverlay> ("RENAME INSTANCE",
                                                                    std::make_unique<SingleInstance>());
              },
              { "Rename this specific plugin instance." },
              14.5f,
              "Instance name:" },
            { "share",
              []
              {
                  // The one entry with two paragraphs, the second starting at the 49.5 baseline.
                  // Its labels begin at 15.5 instead of 14.5, which is pixel 23 instead of 21 at
                  // scale 1.5.
                  return std::make_unique<SharePresetOverlay> (
                      "SHARE PRESET",
                      "<KSNPLXBrellix lowGainParam=\"1.5\" lowFreqParam=\"80\" midGainParam=\"-2.0\" "
                      "hpFreqParam=\"Off\" eqModelParam=\"German\" qualityParam=\"Full\"/>",
                      "KSN PLX Brellix");
              },
              { "Copy & paste the following code to share or recall the current plug-in state.",
                "Optional: By specifying a preset name, this code will automatically try to create a user preset "
                "(when pasted)." },
              15.5f },
        };
    }
};
} // namespace

TEST_F (DialogPaint, EachDialogDrawsItsTextsInPlace)
{
    for (const auto& d : dialogs())
    {
        for (float scale : uiScales)
        {
            auto dialog = d.make();
            // The scale has to be set before the expected texts are worked out, because their
            // wrapping width is taken from the dialog's current width.
            dialog->setScale (scale);
            EXPECT_TRUE (sameGlyphPlaces (blackGlyphs (*dialog), expectedTexts (d, *dialog, scale)))
                << d.name << " @" << scale;
        }
    }
}

// Snapshots for a person to look at; the checks hold the texts inside the window body, above
// the buttons.
TEST_F (DialogPaint, SnapshotsAtEachScale)
{
    for (const auto& d : dialogs())
    {
        for (float scale : uiScales)
        {
            auto dialog = d.make();
            dialog->setScale (scale);
            PaintBench::saveSnapshot (PaintBench::snapshot (*dialog), "overlays", d.name, scale);

            const auto text = paintedTextBounds (*dialog);
            // Checked first because an empty rectangle would meet both limits below without any
            // text having been drawn.
            EXPECT_FALSE (text.isEmpty()) << d.name << " @" << scale;
            // Keeps a right margin of 14 times the scale: in a dialog 320 wide at scale 1, text
            // must end by 306.
            EXPECT_LE (text.getRight(), (float) dialog->getWidth() - 14.0f * scale) << d.name << " @" << scale;
            for (auto* child : dialog->getChildren())
            {
                // Only buttons bound the text from below. The name field sits beside its caption,
                // so holding the text above that field would fail for a correct layout.
                if (dynamic_cast<juce::Button*> (child) != nullptr)
                {
                    EXPECT_LE (text.getBottom(), (float) child->getY()) << d.name << " @" << scale;
                }
            }
        }
    }
}
} // namespace kestrune
