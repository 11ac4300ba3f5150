/*
 * Checks how the editor reads, limits and stores its frame rate, UI scale and version entries, and
 * how it manages JUCE's default look-and-feel. Stored values are read while an editor is being
 * built, so tests write them to the processor's shared settings first and open the editor
 * afterwards. The look-and-feel tests create editors directly, because they need several at once
 * or control over when one is destroyed.
 */
#include "EditorTestSupport.h"

namespace kestrune::test
{
TEST (KestruneEditorSettings, FrameRateReadings)
{
    struct Case
    {
        const char* text;
        int fps, intervalMs;
    };

    // Not a number reads as 0: the lowest rate; negative numbers count as very large.
    for (const auto& c : { Case{ "abc", 5, 200 }, Case{ "6", 6, 166 }, Case{ "25", 25, 40 }, Case{ "99", 99, 10 },
                           Case{ "100", 100, 10 }, Case{ "250", 100, 10 }, Case{ "-3", 100, 10 }, Case{ "5", 5, 200 },
                           Case{ "", 5, 200 } })
    {
        SCOPED_TRACE (c.text);
        const int fps = FrameClock::frameRateFromText (c.text);
        EXPECT_EQ (fps, c.fps);
        // Rates stay between 5 and 100, so this never divides by zero and gives 10 to 200 ms. The
        // division drops the remainder: 6 gives 166, and 99 gives the same 10 as 100.
        EXPECT_EQ (1000 / fps, c.intervalMs);
    }
}

TEST (KestruneEditorSettings, ScaleReadings)
{
    struct Case
    {
        const char* text;
        float scale;
    };

    // A comma counts as a decimal point. The result is then held between the two limits passed in,
    // so "2" becomes 1.5, while "0.8" and text that is no number end at 1.
    for (const auto& c :
         { Case{ "1,25", 1.25f }, Case{ "1.5", 1.5f }, Case{ "2", 1.5f }, Case{ "0.8", 1.0f }, Case{ "junk", 1.0f } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (KestruneEditor::scaleFromText (c.text, 1.0f, 1.5f), c.scale);
    }
}

TEST_F (EditorTest, MissingSettingsAreWrittenWithTheirDefaults)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getFramesPerSecond(), 25);
    EXPECT_EQ (e.getFrameClock().getIntervalMs(), 40);
    EXPECT_TRUE (e.getFrameClock().isRunning());
    EXPECT_EQ (sharedSetting ("refreshRate", "fps"), "25");
    EXPECT_EQ (e.getUIScale(), 1.0f);
    // The derived constructor's setUIScale stores two decimals over the "1.0" the base wrote.
    EXPECT_EQ (sharedSetting ("ui_scale", "scale"), "1.00");
}

TEST_F (EditorTest, StoredSettingsAreRead)
{
    // Sizes follow from 400 by 328 at scale 1: times 1.25 is 500 by 410, and times 1.5 is 600 by
    // 492.
    struct Case
    {
        const char* fps;
        const char* scale;
        int intervalMs;
        float uiScale;
        int width, height;
    };

    for (const auto& c : { Case{ "6", "1,25", 166, 1.25f, 500, 410 }, Case{ "100", "2", 10, 1.5f, 600, 492 },
                           Case{ "abc", "0.8", 200, 1.0f, 400, 328 } })
    {
        SCOPED_TRACE (juce::String (c.fps) + " " + c.scale);
        // The old editor has to be gone before its processor is replaced.
        editor.reset();
        auto& p = makeProcessor();
        p.stateController.setSharedSetting ("refreshRate", "fps", c.fps);
        p.stateController.setSharedSetting ("ui_scale", "scale", c.scale);

        auto& e = openEditor();
        EXPECT_EQ (e.getFrameClock().getIntervalMs(), c.intervalMs);
        EXPECT_EQ (e.getUIScale(), c.uiScale);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        // Limiting a rate does not rewrite it: "abc" runs at 5 but stays "abc" in the settings.
        EXPECT_EQ (sharedSetting ("refreshRate", "fps"), c.fps);
    }
}

TEST_F (EditorTest, SetUIScaleSnapsToTheThreeSizes)
{
    auto& e = openEditor();

    e.setUIScale (1.5f);
    // The toolbar is 28 high at scale 1, which gives 42 at 1.5 and 35 at 1.25.
    EXPECT_EQ (e.getToolbarHeight(), 42);
    EXPECT_EQ (sharedSetting ("ui_scale", "scale"), "1.50");
    EXPECT_EQ (e.toolbarLookAndFeel.scale, 1.5f);
    EXPECT_EQ (e.menuLookAndFeel.scale, 1.5f);
    EXPECT_EQ (e.overlayLookAndFeel.scale, 1.5f);

    // A value other than the three sizes falls back to 1 and not to the nearest size, so 1.3 does
    // not become 1.25. The fallback is also what gets stored.
    e.setUIScale (1.3f);
    EXPECT_EQ (e.getUIScale(), 1.0f);
    EXPECT_EQ (e.getToolbarHeight(), 28);
    EXPECT_EQ (sharedSetting ("ui_scale", "scale"), "1.00");
    EXPECT_EQ (e.getToolbar().toolbarSymbolLookAndFeel.scale, 1.0f);

    e.setUIScale (1.25f);
    EXPECT_EQ (e.getToolbarHeight(), 35);
    EXPECT_EQ (e.getToolbar().stateALookAndFeel.scale, 1.25f);
    EXPECT_EQ (sharedSetting ("ui_scale", "scale"), "1.25");
}

TEST_F (EditorTest, AnotherVersionsBookkeepingIsReplaced)
{
    auto& p = makeProcessor();
    // When the stored version is not the running one, both entries are reset. The newest known
    // version is dropped too, even though 1.4.0 is higher.
    p.stateController.setSharedSetting ("current_version", "version", "1.3.7");
    p.stateController.setSharedSetting ("last_update_check", "version", "1.4.0");

    auto& e = openEditor();
    EXPECT_EQ (sharedSetting ("current_version", "version"), testProductVersion);
    EXPECT_EQ (sharedSetting ("last_update_check", "version"), testProductVersion);
    EXPECT_EQ (e.getLatestVersionText(), testProductVersion);
}

TEST_F (EditorTest, ThisVersionsBookkeepingKeepsTheNewestKnown)
{
    auto& p = makeProcessor();
    // With a matching version the entry for the newest known one is kept and shown.
    p.stateController.setSharedSetting ("current_version", "version", testProductVersion);
    p.stateController.setSharedSetting ("last_update_check", "version", "1.4.0");

    auto& e = openEditor();
    EXPECT_EQ (e.getLatestVersionText(), "1.4.0");
    EXPECT_EQ (sharedSetting ("last_update_check", "version"), "1.4.0");
}

TEST_F (EditorTest, TheOverlayLookIsTheDefaultAndIsHandedOnWhenItsEditorCloses)
{
    auto& p = makeProcessor();
    auto first = std::make_unique<TestEditor> (p);
    auto second = std::make_unique<TestEditor> (p);
    // Each new editor makes its own look the default, so the one opened last wins.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->overlayLookAndFeel);

    // The editor whose look is the default closes: the other's takes over.
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->overlayLookAndFeel);

    // An editor whose look is not the default leaves it alone.
    auto third = std::make_unique<TestEditor> (p);
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &third->overlayLookAndFeel);

    third.reset();
    // With no editor left, the default must not point to a look that was destroyed with its
    // editor. The type is checked because there is no overlay look left to compare with.
    EXPECT_EQ (dynamic_cast<LookAndFeelOverlay*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (EditorTest, TheEditorKeepsItsOverlayLookInAWindowWithALookOfItsOwn)
{
    // JUCE's Standalone window takes JUCE's own look; what the editor holds must not.
    auto& p = makeProcessor();
    juce::LookAndFeel_V4 windowLook;
    juce::Component window;
    window.setLookAndFeel (&windowLook);

    {
        auto editor = std::make_unique<TestEditor> (p);
        window.addAndMakeVisible (*editor);
        // Declared after the editor, so it is destroyed first and leaves its parent while that
        // still exists.
        juce::Component withoutALookOfItsOwn;
        editor->addAndMakeVisible (withoutALookOfItsOwn);

        // JUCE searches upwards for the nearest component with a look of its own. If the editor
        // had not set one, both checks would find the window's.
        EXPECT_EQ (&editor->getLookAndFeel(), &editor->overlayLookAndFeel);
        EXPECT_EQ (&withoutALookOfItsOwn.getLookAndFeel(), &editor->overlayLookAndFeel);
        window.removeChildComponent (editor.get());
    }

    // The window lets go of the look before either of them is destroyed.
    window.setLookAndFeel (nullptr);
}
} // namespace kestrune::test
