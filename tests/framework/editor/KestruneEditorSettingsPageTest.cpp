/*
 * Checks the editor's settings page: the texts it shows, the state it starts from, and how a
 * choice on it reaches storage and the running editor. Most tests open an editor, build a page
 * with createSettingsPage, set a control, and then hand a setting string to applySettingsAction,
 * which reads the control from the page passed in. Results are read back from shared settings,
 * global parameters or the editor. Tests that look at message boxes or opened addresses create a
 * FakePlatform before the editor. Service and product addresses are set through static functions,
 * so a test clears them again once its page is built.
 */
#include "EditorTestSupport.h"
#include "framework/files/SettingsXml.h"
#include "support/FakePlatform.h"

#include <functional>

namespace kestrune::test
{
TEST (KestruneEditorSettingsPage, ProcessingText)
{
    // The time is samples divided by rate, in milliseconds with three decimals: 64 / 44100 is
    // 1.451 ms and 256 / 48000 is 5.333 ms. The rate is passed as a double but printed without
    // decimals.
    EXPECT_EQ (KestruneEditor::processingText (64, 44100.0),
               "Plugin Latency: 64 samples (1.451 ms)\n\nI/O Sample-Rate: 44100 Hz");
    EXPECT_EQ (KestruneEditor::processingText (256, 48000.0),
               "Plugin Latency: 256 samples (5.333 ms)\n\nI/O Sample-Rate: 48000 Hz");
    // A latency of zero keeps its line and its three decimals.
    EXPECT_EQ (KestruneEditor::processingText (0, 96000.0),
               "Plugin Latency: 0 samples (0.000 ms)\n\nI/O Sample-Rate: 96000 Hz");
}

TEST (KestruneEditorSettingsPage, AboutTextNamesTheFormatByWrapperType)
{
    using W = juce::AudioProcessor::WrapperType;
    // An undefined wrapper has no name to show, so "64bit" follows the two spaces directly. Any
    // word put in between would make the contains check below fail for that entry.
    const std::pair<W, const char*> formats[] = { { W::wrapperType_VST, "Format:  VST2 64bit (Intel)\n\n" },
                                                  { W::wrapperType_VST3, "Format:  VST3 64bit (Intel)\n\n" },
                                                  { W::wrapperType_AudioUnit, "Format:  AU 64bit (Intel)\n\n" },
                                                  { W::wrapperType_AAX, "Format:  AAX 64bit (Intel)\n\n" },
                                                  { W::wrapperType_LV2, "Format:  LV2 64bit (Intel)\n\n" },
                                                  { W::wrapperType_Standalone,
                                                    "Format:  Standalone 64bit (Intel)\n\n" },
                                                  { W::wrapperType_Undefined, "Format:  64bit (Intel)\n\n" } };

    for (const auto& [type, format] : formats)
    {
        const auto text = KestruneEditor::aboutText (type, "1.3.8");
        // The build date differs from build to build, so only the text around it is compared here;
        // its shape is checked after the loop.
        EXPECT_TRUE (text.startsWith ("Version: 1.3.8\nBuild date: ")) << text;
        EXPECT_TRUE (text.contains (format)) << text;
        EXPECT_TRUE (text.endsWith ("\n"));
    }

    // "Mmm d yyyy, hh:mm:ss"
    const auto date = KestruneEditor::aboutText (W::wrapperType_VST3, "1.3.8")
                          .fromFirstOccurrenceOf ("Build date: ", false, false)
                          .upToFirstOccurrenceOf ("\n", false, false);
    // The star leaves room for a day of one or two digits, padded or not, while the question marks
    // fix the width of the month, year and time.
    EXPECT_TRUE (date.matchesWildcard ("??? * ????, ??:??:??", false)) << date;
}

TEST_F (EditorTest, PageStartsFromTheStoredSettings)
{
    // Settings and latency are put in place before the editor opens, so that both the editor and
    // the page built from it start from them.
    auto& p = makeProcessor();
    p.stateController.setSharedSetting ("sliderIncrement", "mode", "1");
    p.stateController.setSharedSetting ("on_load", "AAX_useLegacyPluginID", "1");
    p.stateController.setSharedSetting ("ui_scale", "scale", "1.25");
    p.alwaysHighestQuality = true;
    p.setLatencySamples (64);
    auto& e = openEditor();

    const auto page = e.createSettingsPage();
    EXPECT_EQ (page->getTitle(), "SETTINGS");
    EXPECT_FALSE (page->scale100Button.getToggleState());
    // The stored "1.25" has to turn on this button and leave the other two off.
    EXPECT_TRUE (page->scale125Button.getToggleState());
    EXPECT_FALSE (page->scale150Button.getToggleState());
    // Mode "1" means inverted buttons; the mouse icon toggle shows the opposite choice and is
    // therefore off.
    EXPECT_TRUE (page->invertButtonsToggle.getToggleState());
    EXPECT_FALSE (page->mouseIconToggle.getToggleState());
    EXPECT_TRUE (page->aaxLegacyIdToggle.getToggleState());
    EXPECT_TRUE (page->highQualityRenderingToggle.getToggleState());
    // No frame rate was stored above, so the page shows the default of 25.
    EXPECT_EQ (page->frameRateSlider.getValue(), 25.0);
    EXPECT_EQ (page->processingInfoText.getText(),
               "Plugin Latency: 64 samples (1.451 ms)\n\nI/O Sample-Rate: 44100 Hz");
    EXPECT_TRUE (page->aboutText.getText().startsWith ("Version: 1.3.8\nBuild date: "));
    // The test product has no wrapper: the AAX entry takes no place.
    EXPECT_TRUE (page->pageButtons[SettingsOverlay::aaxConfigPage].getBounds().isEmpty());
    EXPECT_FALSE (page->updateMarker.isVisible());
    // setUIScale also stores its value, so the 1.25 from above does not stay behind in the shared
    // settings.
    e.setUIScale (1.0f);
}

TEST_F (EditorTest, PageShowsTheFrameRateTheEditorRunsAt)
{
    struct Case
    {
        // The text in the settings can lie outside the range the editor runs at; the slider has to
        // show the limited rate, so "250" appears as 100.
        const char* stored;
        double shown;
    };

    // An older version could store rates below 5; the editor runs those at 5.
    for (const auto& c : { Case{ "3", 5.0 }, Case{ "60", 60.0 }, Case{ "250", 100.0 } })
    {
        // JUCE needs an editor to be deleted before its processor, so the last round's editor goes
        // before a new processor is made. In the first round there is nothing to delete.
        editor.reset();
        makeProcessor().stateController.setSharedSetting ("refreshRate", "fps", c.stored);
        auto& e = openEditor();
        EXPECT_EQ (e.createSettingsPage()->frameRateSlider.getValue(), c.shown) << c.stored;
    }
}

TEST_F (EditorTest, FrameRateSliderStoresAndRunsTheRate)
{
    auto& e = openEditor();
    auto page = e.createSettingsPage();

    // The synchronous notification runs the slider's callback inside setValue. That callback
    // stores the rate, which is why the setting can be checked before any setting string is
    // applied.
    page->frameRateSlider.setValue (60.0, juce::sendNotificationSync);
    EXPECT_EQ (sharedSetting ("refreshRate", "fps"), "60");

    e.applySettingsAction ("changeSettings_framerate", *page);
    EXPECT_EQ (e.getFramesPerSecond(), 60);
    // The interval is whole milliseconds, rounded down: 1000 / 60 gives 16.
    EXPECT_EQ (e.getFrameClock().getIntervalMs(), 16);
    EXPECT_TRUE (e.getFrameClock().isRunning());
}

TEST_F (EditorTest, SliderIncrementIsOneExactlyWhenInvertIsOn)
{
    auto& e = openEditor();
    auto page = e.createSettingsPage();

    // Going on, off and on again covers the change in both directions, whatever state the page
    // started in.
    for (const bool invert : { true, false, true })
    {
        // The state is set silently and the click handler is then called by hand, so the handler
        // runs once and no message loop is needed.
        page->invertButtonsToggle.setToggleState (invert, juce::dontSendNotification);
        page->buttonClicked (&page->invertButtonsToggle);
        // Cleared in each round, so that the check below proves this action raised the flag and
        // not an earlier one.
        e.sliderSettingsChanged = false;
        e.applySettingsAction ("changeSettings_sliderIncrementMode", *page);
        EXPECT_EQ (sharedSetting ("sliderIncrement", "mode"), invert ? "1" : "0");
        // Invert and mouse icon exclude each other: clicking one has to leave the other in the
        // opposite state.
        EXPECT_NE (page->mouseIconToggle.getToggleState(), invert);
        EXPECT_TRUE (e.sliderSettingsChanged);
    }
}

TEST_F (EditorTest, SettingStringsReachTheirSettings)
{
    auto& e = openEditor();
    auto& p = *processor;
    auto page = e.createSettingsPage();
    const auto global = [&p] (int index) { return p.globalParams.getParameter (index).getIntValue(); };
    // Reads the file from disk on every call, which shows that a value was saved and not just
    // changed in memory.
    const auto globalConf = [] { return juce::File (SettingsXml::getDataFilePath ("global.conf")).loadFileAsString(); };

    for (const bool on : { true, false })
    {
        page->highQualityRenderingToggle.setToggleState (on, juce::dontSendNotification);
        e.applySettingsAction ("changeSettings_useHighestQualityRendering", *page);
        EXPECT_EQ (p.alwaysHighestQuality.load(), on);
        // This setting is stored as "yes" or "no", unlike the slider increment mode, which is
        // stored as "1" or "0".
        EXPECT_EQ (sharedSetting ("rendering", "always_highest_quality"), on ? "yes" : "no");

        page->autoCheckToggle.setToggleState (on, juce::dontSendNotification);
        e.applySettingsAction ("changeSettings_checkForUpdate", *page);
        // One toggle drives two global parameters, the check itself and its notifications, and
        // both have to follow it.
        EXPECT_EQ (global (GlobalParamList::checkForUpdate), on ? 1 : 0);
        EXPECT_EQ (global (GlobalParamList::showUpdateNotifications), on ? 1 : 0);

        (on ? page->linearModeButton : page->velocityModeButton).setToggleState (true, juce::dontSendNotification);
        // Linear is stored as 1 and velocity as 0.
        e.applySettingsAction ("changeSettings_sliderMode", *page);
        EXPECT_EQ (global (GlobalParamList::sliderMode), on ? 1 : 0);
    }

    page->sensitivitySlider.setValue (137.0, juce::dontSendNotification);
    e.applySettingsAction ("changeSettings_mouseSensitivity", *page);
    EXPECT_EQ (global (GlobalParamList::mouseSensitivity), 137);
    // The search covers the whole file text, so it shows that the number was written but not under
    // which key.
    EXPECT_TRUE (globalConf().contains ("137")) << globalConf();

    struct ScaleCase
    {
        // A pointer to member lets the table name a button without having a page; it is bound to
        // the page inside the loop.
        juce::ToggleButton SettingsOverlay::*button;
        float scale;
    };

    // Each round turns on just one button. The others have to go off by themselves, or the case
    // after the loop, which turns off only the 100 button, would still find a larger scale
    // selected.
    for (const auto& c :
         { ScaleCase{ &SettingsOverlay::scale150Button, 1.5f }, ScaleCase{ &SettingsOverlay::scale125Button, 1.25f },
           ScaleCase{ &SettingsOverlay::scale100Button, 1.0f } })
    {
        ((*page).*c.button).setToggleState (true, juce::dontSendNotification);
        e.applySettingsAction ("changeSettings_scale", *page);
        EXPECT_EQ (e.getUIScale(), c.scale);
    }

    // None on: 1.
    e.setUIScale (1.5f);
    // The scale was moved to 1.5 first, so a result of 1 must come from the action and cannot be
    // left over from the loop.
    page->scale100Button.setToggleState (false, juce::dontSendNotification);
    e.applySettingsAction ("changeSettings_scale", *page);
    EXPECT_EQ (e.getUIScale(), 1.0f);
}

TEST_F (EditorTest, ASettingThatCannotBeWrittenSaysWhy)
{
    FakePlatform platform;
    auto& e = openEditor();
    auto page = e.createSettingsPage();

    // A file in the maker folder's place: nothing can be written there.
    const juce::File maker (SettingsXml::getDataFilePath (""));
    // An empty name gives the folder itself, and a plain file then takes its path. Opening the
    // editor writes missing settings, so that happens above while the folder is still usable. The
    // assertion stops the test if the swap fails, since later writes could then succeed.
    ASSERT_TRUE (maker.deleteRecursively() && maker.replaceWithText ("not a folder"));

    page->sensitivitySlider.setValue (150.0, juce::dontSendNotification);
    e.applySettingsAction ("changeSettings_mouseSensitivity", *page);
    page->highQualityRenderingToggle.setToggleState (true, juce::dontSendNotification);
    e.applySettingsAction ("changeSettings_useHighestQualityRendering", *page);

    // Each failed action gives one box, in the order of the actions. The count is asserted because
    // both boxes are read by index below.
    ASSERT_EQ (platform.messageBoxes.boxes.size(), 2u);
    EXPECT_EQ (platform.messageBoxes.boxes[0].title, "Setting not saved");
    EXPECT_EQ (platform.messageBoxes.boxes[0].message, "The settings file \"" +
                                                           maker.getChildFile ("global.conf").getFullPathName() +
                                                           "\" could not be written.");
    // Sensitivity is a global parameter and goes to global.conf, while high quality rendering is a
    // shared setting and goes to the product's own file.
    EXPECT_TRUE (platform.messageBoxes.boxes[1].message.contains ("KSN PLX Brellix.conf"))
        << platform.messageBoxes.boxes[1].message;
}

TEST_F (EditorTest, APreferenceThatCannotBeWrittenSaysWhy)
{
    FakePlatform platform;
    auto& e = openEditor();
    auto page = e.createSettingsPage();
    const auto cache = SettingsOverlay::aaxPluginCacheFile();
    // The cache file has to exist beforehand, or the last check could not tell whether choosing
    // the legacy ID had removed it.
    ASSERT_TRUE (cache.create());

    // A file in the maker folder's place: nothing can be written there.
    const juce::File maker (SettingsXml::getDataFilePath (""));
    ASSERT_TRUE (maker.deleteRecursively() && maker.replaceWithText ("not a folder"));

    // The cases share one editor and one page and run in this order, so a later choice builds on
    // the earlier ones. All of them write to the product's settings file.
    const struct
    {
        const char* what;
        std::function<void()> choose;
    } cases[] = {
        { "the UI scale on the page",
          [&]
          {
              page->scale150Button.setToggleState (true, juce::dontSendNotification);
              e.applySettingsAction ("changeSettings_scale", *page);
          } },
        { "the UI scale from the menu", [&] { e.chooseUIScale (1.25f); } },
        { "the frame rate", [&] { page->frameRateSlider.setValue (60.0, juce::sendNotificationSync); } },
        { "the legacy plug-in ID option",
          [&]
          {
              page->aaxLegacyIdToggle.setToggleState (true, juce::dontSendNotification);
              // Like the frame rate, this option is saved by the control's own handler, without a
              // setting string.
              page->buttonClicked (&page->aaxLegacyIdToggle);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Emptied before each choice, so a count of one means that this choice reported its
        // failure exactly once.
        platform.messageBoxes.boxes.clear();
        c.choose();
        EXPECT_EQ (platform.messageBoxes.boxes.size(), 1u);
        // Leaves only this case when no box came up, which avoids reading from an empty list and
        // still lets the remaining cases run.
        if (platform.messageBoxes.boxes.empty())
            continue;
        EXPECT_EQ (platform.messageBoxes.boxes[0].title, "Setting not saved");
        EXPECT_EQ (platform.messageBoxes.boxes[0].message,
                   "The settings file \"" + maker.getChildFile ("KSN PLX Brellix.conf").getFullPathName() +
                       "\" could not be written.");
    }

    // The window keeps what was chosen; the host's cache stays, since the flag did not change.
    EXPECT_EQ (e.getUIScale(), 1.25f);
    EXPECT_TRUE (cache.existsAsFile());
}

TEST_F (EditorTest, SettingStringsWithoutTheOpenPageChangeNothing)
{
    auto& e = openEditor();
    const auto before = sharedSetting ("rendering", "always_highest_quality");

    // True means the string was recognised and dealt with, even though there is no open page to
    // read a value from.
    EXPECT_TRUE (e.handleSettingsAction ("changeSettings_useHighestQualityRendering"));
    EXPECT_TRUE (e.handleSettingsAction ("changeSettings_framerate"));
    EXPECT_EQ (sharedSetting ("rendering", "always_highest_quality"), before);
    EXPECT_EQ (e.getFramesPerSecond(), 25);
    // A string that does not belong to the settings page is turned down, which leaves it for other
    // handlers.
    EXPECT_FALSE (e.handleSettingsAction ("addUserPresetOverlay_add"));
}
TEST_F (EditorTest, ThePageOpensTheProductPageOnlyWithAnAddress)
{
    FakePlatform platform;
    auto& e = openEditor();

    auto page = e.createSettingsPage();
    // The handlers are called directly because the buttons are hidden. Without an address they
    // must do nothing, even when reached.
    page->buttonClicked (&page->downloadButton);
    page->buttonClicked (&page->websiteButton);
    EXPECT_TRUE (platform.launcher.addresses.isEmpty());
    EXPECT_FALSE (page->downloadButton.isVisible());
    EXPECT_FALSE (page->websiteButton.isVisible());

    UpdateCheck::setProductPageAddress ("https://example.invalid/brellix");
    page = e.createSettingsPage();
    // Cleared as soon as the page exists. The clicks below still open the address, so the page
    // must have taken it when it was built.
    UpdateCheck::setProductPageAddress ({});
    EXPECT_TRUE (page->downloadButton.isVisible());
    EXPECT_TRUE (page->websiteButton.isVisible());
    page->buttonClicked (&page->downloadButton);
    page->buttonClicked (&page->websiteButton);
    EXPECT_EQ (platform.launcher.addresses,
               (juce::StringArray{ "https://example.invalid/brellix", "https://example.invalid/brellix" }));
}

TEST_F (EditorTest, WithoutAVersionServiceThePageDisablesTheCheckAndSaysWhy)
{
    auto& e = openEditor();
    // The page decides whether checking is possible while it is being built, so the address is set
    // before each createSettingsPage.
    UpdateCheck::setVersionServiceAddress ({});
    auto page = e.createSettingsPage();
    EXPECT_FALSE (page->checkNowButton.isEnabled());
    EXPECT_EQ (page->updateStatusText.getText(), "Can't check update, no update service is configured\n");

    UpdateCheck::setVersionServiceAddress ("https://versions.example.invalid");
    page = e.createSettingsPage();
    UpdateCheck::setVersionServiceAddress ({});
    EXPECT_TRUE (page->checkNowButton.isEnabled());
}

TEST_F (EditorTest, WithoutAVersionServiceTheDailyCheckCannotBeChangedOnThePage)
{
    auto& e = openEditorHoldingDialogs();
    UpdateCheck::setVersionServiceAddress ({});
    const auto stored = [this]
    { return processor->globalParams.getParameter (GlobalParamList::checkForUpdate).getIntValue(); };
    const auto before = stored();

    // The page has to be the editor's open dialog here, because a string posted by a click is
    // applied to the open page.
    e.openSettingsPage();
    auto* page = dynamic_cast<SettingsOverlay*> (e.getDialogOverlay());
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (page->autoCheckToggle.isEnabled());

    // A user's click, then everything it could post (the click, then the page's string).
    page->autoCheckToggle.triggerClick();
    // Each round posts a marker and waits for it. Messages arrive in order, so the first marker
    // follows the click, and the second follows whatever handling the click posted.
    for (int round = 0; round < 2; ++round)
    {
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&delivered] { return delivered; }));
    }
    // The toggle must still agree with the stored value, so the page does not show a choice that
    // was never saved.
    EXPECT_EQ (page->autoCheckToggle.getToggleState(), before != 0);
    EXPECT_EQ (stored(), before);
}
} // namespace kestrune::test
