// KestruneEditor: the settings page, its texts and the "changeSettings_..." strings it sends.

#include "framework/editor/KestruneEditor.h"

#include "framework/files/SettingsXml.h"
#include "framework/platform/PlatformServices.h"

#include <cstdlib>

namespace kestrune
{
namespace
{
// Drops the lookup's own true/false result and returns only the text, so a caller cannot tell a
// setting that was not found from one stored as empty text.
juce::String sharedSetting (ParamStateController& controller, const juce::String& section, const juce::String& key)
{
    juce::String value;
    controller.getSharedSetting (section, key, {}, value);
    return value;
}

/** The word after "Format:" for a wrapper; the Linux formats have their own. */
juce::String formatWord (juce::AudioProcessor::WrapperType wrapperType)
{
    using W = juce::AudioProcessor::WrapperType;

    switch (wrapperType)
    {
        case W::wrapperType_VST:
            return " VST2";
        case W::wrapperType_VST3:
            return " VST3";
        case W::wrapperType_AudioUnit:
            return " AU";
        case W::wrapperType_AAX:
            return " AAX";
        case W::wrapperType_LV2:
            return " LV2";
        case W::wrapperType_Standalone:
            return " Standalone";
        // A wrapper type without a case gives empty text, and the about text then names no format.
        default:
            return {};
    }
}

// Both macros expand when this source file is compiled, so a build that does not recompile it
// keeps the earlier date and time.
juce::String buildDate()
{
    // __DATE__ pads a one-digit day with a blank.
    return juce::String (__DATE__).replace ("  ", " ") + ", " + __TIME__;
}
} // namespace

juce::String KestruneEditor::processingText (int latencySamples, double sampleRate)
{
    // Samples times milliseconds per sample: 480 samples at 48000 Hz give 10.000 ms. With zero
    // latency the division is skipped, so a rate of 0 does no harm there.
    const double ms = latencySamples > 0 ? (double) latencySamples * (1000.0 / sampleRate) : 0.0;

    return "Plugin Latency: " + juce::String (latencySamples) + " samples (" + juce::String (ms, 3) + " ms)\n\n" +
           "I/O Sample-Rate: " + juce::String (sampleRate) + " Hz";
}

juce::String KestruneEditor::aboutText (juce::AudioProcessor::WrapperType wrapperType, const juce::String& version)
{
    return "Version: " + version + "\n" + "Build date: " + buildDate() + "\n" + "Format: " + formatWord (wrapperType) +
           " 64bit (Intel)" + "\n\n" +
           "Designed and built by Kestrune: signal processing, interface and art made in house, "
           "set in Open Sans with icons from Font Awesome, on the JUCE framework." +
           "\n\n" + "Copyright Kestrune. All rights reserved." + "\n";
}

std::unique_ptr<SettingsOverlay> KestruneEditor::createSettingsPage()
{
    // While the flag is set, frameBanners() has not yet handled the new latency, so the pending
    // figure is shown. The flag is only loaded here; clearing it would cost the user the latency
    // banner.
    const int latency = kestruneProcessor.latencyChanged.load() ? kestruneProcessor.pendingLatency.load()
                                                                : kestruneProcessor.getLatencySamples();
    // atoi turns empty or non-numeric text into 0, which selects the mouse icon toggle below.
    const auto increment = std::atoi (sharedSetting (controller, "sliderIncrement", "mode").toRawUTF8());

    // The page gets a pointer to the controller and a callback that captures this editor, so it
    // must not be used after either is gone.
    auto page = std::make_unique<SettingsOverlay> (
        "SETTINGS", kestruneProcessor.wrapperType, &controller,
        [this]
        {
            // The comparison has to run before the flag is read, or the callback would return the
            // flag as it stood before this call.
            updateCheck.compareWithLatestVersion();
            return updateCheck.newerVersionAvailable;
        },
        kestruneProcessor.getProductInfo().name);
    page->links.productPage = kestrune::UpdateCheck::getProductPageAddress();
    page->showConfiguredLinks();
    page->updateServiceConfigured = kestrune::UpdateCheck::getVersionServiceAddress().isNotEmpty();

    const auto global = [this] (int index)
    { return kestruneProcessor.globalParams.getParameter (index).getIntValue(); };
    // Without dontSendNotification, filling in the page would call the buttons' listeners as if
    // the user had clicked.
    const auto set = [] (juce::Button& b, bool on) { b.setToggleState (on, juce::dontSendNotification); };

    // A stored mode other than 0 or 1 sets neither button here.
    if (global (GlobalParamList::sliderMode) == 1)
        set (page->linearModeButton, true);
    else if (global (GlobalParamList::sliderMode) == 0)
        set (page->velocityModeButton, true);

    // Exact comparison works because setUIScale() stores only 1.0, 1.25 or 1.5, and a float holds
    // each of these exactly.
    set (page->scale100Button, uiScale == 1.0f);
    set (page->scale125Button, uiScale == 1.25f);
    set (page->scale150Button, uiScale == 1.5f);
    set (page->mouseIconToggle, increment == 0);
    set (page->invertButtonsToggle, increment != 0);
    page->sensitivitySlider.setValue (global (GlobalParamList::mouseSensitivity), juce::dontSendNotification);
    // The rate the clock runs at, whatever an older version stored.
    page->frameRateSlider.setValue (frameClock.getFramesPerSecond(), juce::dontSendNotification);
    set (page->autoCheckToggle, global (GlobalParamList::checkForUpdate) != 0);
    // Read from the running processor rather than from the stored "yes" or "no", so the toggle
    // shows what is in force now.
    set (page->highQualityRenderingToggle, kestruneProcessor.alwaysHighestQuality.load());
    set (page->aaxLegacyIdToggle, sharedSetting (controller, "on_load", "AAX_useLegacyPluginID") == "1");

    page->latencySamples = latency;
    page->sampleRate = kestruneProcessor.preparedSampleRate.load();
    page->aboutText.setText (aboutText (kestruneProcessor.wrapperType, kestruneProcessor.getProductInfo().version),
                             true);
    page->processingInfoText.setText (processingText (page->latencySamples, page->sampleRate), false);

    // Comes after updateServiceConfigured is set, the same order as in updateStatusChanged(). The
    // empty text means there is no error to show.
    page->refreshUpdateStatus ({});
    page->refreshUpdateMarker();
    return page;
}

void KestruneEditor::openSettingsPage()
{
    // Ownership moves to the dialogs and no pointer is kept here; later calls find the page again
    // through getDialogOverlay() and a cast.
    showOverlayInDialog (createSettingsPage());
}

// Returns true when the message belongs to the settings page, even if its suffix is unknown or the
// page is no longer open; false leaves it to the caller.
bool KestruneEditor::handleSettingsAction (const juce::String& message)
{
    if (message == "infoOverlay_checkForUpdate")
    {
        // Without a service nothing is asked: say so instead of searching for ever.
        if (kestrune::UpdateCheck::getVersionServiceAddress().isEmpty())
            updateStatusChanged ("no update service is configured");
        else
            updateCheck.start();

        return true;
    }

    if (!message.startsWith ("changeSettings_"))
        return false;

    // Read from the page only while it is the open dialog.
    if (auto* page = dynamic_cast<SettingsOverlay*> (dialogs.getDialogOverlay()))
        applySettingsAction (message, *page);

    return true;
}

void KestruneEditor::updateStatusChanged (const juce::String& error)
{
    // The cast also gives null when no dialog is open, so a check that finishes after the page has
    // closed changes nothing here.
    if (auto* page = dynamic_cast<SettingsOverlay*> (dialogs.getDialogOverlay()))
    {
        page->updateServiceConfigured = kestrune::UpdateCheck::getVersionServiceAddress().isNotEmpty();
        page->refreshUpdateStatus (error);
        page->refreshUpdateMarker();
    }
}

// The message only names the setting that changed; the new value is read from the page's controls.
void KestruneEditor::applySettingsAction (const juce::String& message, SettingsOverlay& page)
{
    auto& globals = kestruneProcessor.globalParams;
    const auto setGlobal = [&globals] (int index, double value)
    {
        auto& p = globals.getParameter (index);
        // Callers pass plain values such as 0 or 1, and the parameter converts them to its
        // normalised range.
        p.setNormalised (true, 0xffff, p.valueToNormalised (value));
    };

    // A preference or setting that could not be written says why; the page keeps what the user chose.
    const auto saveGlobals = [this, &globals]
    { reportSettingsWrite (globals.save(), juce::File (SettingsXml::getDataFilePath (globals.getFileName()))); };
    const auto setShared = [this] (const char* section, const char* key, const juce::String& value)
    {
        reportSettingsWrite (controller.setSharedSetting (section, key, value),
                             juce::File (controller.getPresetFilePath()));
    };

    if (message == "changeSettings_scale")
    {
        // The 100% button is not asked: 1.0 is what remains when neither of the others is on.
        chooseUIScale (page.scale125Button.getToggleState()   ? 1.25f
                       : page.scale150Button.getToggleState() ? 1.5f
                                                              : 1.0f);
    }
    else if (message == "changeSettings_framerate")
    {
        frameClock.setFramesPerSecond (*this, (int) page.frameRateSlider.getValue());
    }
    else if (message == "changeSettings_sliderMode")
    {
        setGlobal (GlobalParamList::sliderMode, page.linearModeButton.getToggleState() ? 1.0 : 0.0);
        saveGlobals();
    }
    else if (message == "changeSettings_sliderIncrementMode")
    {
        setShared ("sliderIncrement", "mode", page.mouseIconToggle.getToggleState() ? "0" : "1");
        // The increment mode is not a global parameter, so no dirty bit announces it; this flag
        // makes frameSliderSettings() read it again on the next frame.
        sliderSettingsChanged = true;
    }
    else if (message == "changeSettings_mouseSensitivity")
    {
        // The cast to int drops the fraction, so 42.7 is stored as 42.
        setGlobal (GlobalParamList::mouseSensitivity, (double) (int) page.sensitivitySlider.getValue());
        saveGlobals();
    }
    else if (message == "changeSettings_checkForUpdate")
    {
        const double on = page.autoCheckToggle.getToggleState() ? 1.0 : 0.0;
        setGlobal (GlobalParamList::checkForUpdate, on);
        // One toggle drives both parameters; both are set before the single save, so the file gets
        // them together.
        setGlobal (GlobalParamList::showUpdateNotifications, on);
        saveGlobals();
    }
    else if (message == "changeSettings_useHighestQualityRendering")
    {
        const bool on = page.highQualityRenderingToggle.getToggleState();
        // Takes effect in the processor before the write, so the choice holds for this instance
        // even if saving fails.
        kestruneProcessor.alwaysHighestQuality = on;
        setShared ("rendering", "always_highest_quality", on ? "yes" : "no");
    }
}

// Called after successful writes too: the problem value is passed on unchecked, and
// tellWhenNotSaved() gets this editor along with the file concerned.
void KestruneEditor::reportSettingsWrite (SettingsXml::WriteProblem problem, const juce::File& file)
{
    SettingsOverlay::tellWhenNotSaved (problem, file, this);
}
} // namespace kestrune
