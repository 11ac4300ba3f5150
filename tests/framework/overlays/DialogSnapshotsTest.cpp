/*
 * Builds each dialog in a table at the three UI scales, saves a picture of it and checks where its
 * own text lands. The fixture supplies a controller for the dialogs that need one, and dialogs()
 * returns factories rather than dialogs, so the loop can open a fresh one per scale. The pictures
 * are only saved; the pass or fail comes from the glyph bounds that paintedTextBounds records.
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
#include "support/PaintBench.h"

#include <functional>
#include <memory>

using namespace kestrune::test;

namespace
{
// Knows one name, which also counts as in use, and drops a rename, so the dialog opens with a
// fixed text.
struct SingleInstance final : EditInstanceNameOverlay::InstanceNames
{
    juce::String getInstanceName() const override { return "KSN PLX Brellix (2)"; }
    bool isInstanceNameInUse (const juce::String& name) const override { return name == getInstanceName(); }
    void setInstanceName (const juce::String&, bool) override {}
};

class DialogSnapshots : public TempHomeTest
{
protected:
    // The base class is built before this member, so the fixture's home is set up before the
    // controller is made.
    std::unique_ptr<ParamStateController> controller = makeTestController();

    /** Every dialog as it opens, by the name its snapshots carry. */
    std::vector<std::pair<juce::String, std::function<std::unique_ptr<WindowOverlay>()>>> dialogs()
    {
        // The lambdas refer to the controller object, not to this local name, so they stay valid
        // after dialogs() returns for as long as the fixture lives.
        auto& c = *controller;
        return {
            { "create", [&c] { return std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", c); } },
            { "overwrite", [&c] { return std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", c); } },
            { "cannot-create",
              [] { return std::make_unique<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE"); } },
            { "delete",
              [] {
                  return std::make_unique<DeleteUserPresetOverlay> ("DELETE USER PRESET",
                                                                    "Thirty Two Characters Long Name");
              } },
            { "revert-default", [] { return std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET"); } },
            { "overwrite-default",
              [] { return std::make_unique<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET"); } },
            { "rename",
              [] {
                  return std::make_unique<EditInstanceNameOverlay> ("RENAME INSTANCE",
                                                                    std::make_unique<SingleInstance>());
              } },
            { "share",
              []
              {
                  return std::make_unique<SharePresetOverlay> (
                      "SHARE PRESET",
                      "<KSNPLXBrellix lowGainParam=\"1.5\" lowFreqParam=\"80\" midGainParam=\"-2.0\" "
                      "hpFreqParam=\"Off\" eqModelParam=\"German\" qualityParam=\"Full\"/>",
                      "KSN PLX Brellix");
              } },
        };
    }
};
} // namespace

// Snapshots for a person to look at; the checks hold the texts inside the window body.
TEST_F (DialogSnapshots, EveryDialogAtEachScale)
{
    for (const auto& [name, make] : dialogs())
    {
        for (float scale : uiScales)
        {
            // A new dialog per scale keeps a layout from the previous scale out of the picture.
            auto dialog = make();
            dialog->setScale (scale);

            const auto image = PaintBench::snapshot (*dialog);
            PaintBench::saveSnapshot (image, "overlays", name, scale);

            // This calls the overlay's own paint, which in JUCE leaves child components out, so
            // texts of child buttons and fields are not measured.
            const auto text = paintedTextBounds (*dialog);
            EXPECT_FALSE (text.isEmpty()) << name << " @" << scale;
            // The side margin of 14 grows with the scale. At 1.5 it is 21, so text may start at 20
            // with the one pixel of slack, while on the right it must end 21 before the dialog's
            // width.
            EXPECT_GE (text.getX(), 14.0f * scale - 1.0f) << name << " @" << scale;
            EXPECT_LE (text.getRight(), (float) dialog->getWidth() - 14.0f * scale) << name << " @" << scale;
        }
    }
}
