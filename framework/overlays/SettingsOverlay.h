#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/lookandfeel/LfTextEditor.h"
#include "framework/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "framework/overlays/MouseToggleButton.h"
#include "framework/overlays/WindowOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace kestrune
{
class ParamStateController;

/**
    The settings page: a menu of eight entries down the left side and the selected page to the
    right of it (slider handling, scale and frame rate, processing, AAX options, local data,
    updates, help, about).

    Most controls only send an editor action string ("changeSettings_...", and
    "infoOverlay_checkForUpdate"); the editor reads the page's controls when it handles it. The
    page itself writes the frame rate and the AAX plug-in ID option, opens web pages and mail
    through the platform launcher, runs the local data operations and shows the update status.

    The opener sets the controls' initial states (without notification), the processing and
    about texts and the update status, then shows the page in its dialog window. Message thread
    only, except refreshUpdateStatus (see there).
*/
class SettingsOverlay : public WindowOverlay, public juce::Slider::Listener
{
public:
    /** Web and mail addresses of the product; an empty one makes its button do nothing. */
    struct Links
    {
        juce::String userManual, productPage, bugReport, videoTutorial, facebook, twitter, supportMail;
    };

    /** Tells whether a newer product version is known, after comparing the stored latest
        version with the running one (the editor's flag). */
    using NewerVersionCheck = std::function<bool()>;

    /** The title is the dialog's; controller may be null (nothing is stored then). The product
        name goes into the page's texts. */
    SettingsOverlay (const juce::String& title, juce::AudioProcessor::WrapperType wrapperType,
                     ParamStateController* controller, NewerVersionCheck newerVersionCheck,
                     const juce::String& productName);
    ~SettingsOverlay() override;

    static constexpr int numPages = 8;
    /** "Sliders", "Graphics", "Processing", "AAX Config", "Local Data", "Updates", "Help", "About". */
    static const std::array<juce::String, numPages>& pageNames();
    enum Page
    {
        slidersPage,
        graphicsPage,
        processingPage,
        aaxConfigPage,
        localDataPage,
        updatesPage,
        helpPage,
        aboutPage
    };

    /** Shows page index (0..7) and remembers it for the next page opened in this process. */
    void selectPage (int index);
    int getSelectedPage() const noexcept { return selectedPage; }
    /** The page the next settings page opens on. */
    static int& lastSettingsPage() noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    /** Lays out again when the scale changed; in any case hands it to every look-and-feel and
        sizes the page int(460.5 x s) by int(360.5 x s). */
    void setScale (float newScale) override;

    //==============================================================================
    // Update status

    struct UpdateStatus
    {
        juce::String text;
        /** False: both buttons keep their states. */
        bool setsButtons = false;
        bool checkEnabled = false, downloadEnabled = false;
    };

    /** The status for an error text (empty for none), the stored latest version and answer time
        ("last_update_check" "version" and "time"), the newer-version flag and the time now. */
    static UpdateStatus describeUpdateStatus (const juce::String& error, const juce::String& latestVersion,
                                              const juce::String& answerTime, bool newerVersionKnown,
                                              juce::int64 nowMillis);

    /** Rebuilds the status text from the stored answer and sets the two update buttons. Called on
        the message thread, or on the update check's thread while it holds the message-manager
        lock. */
    void refreshUpdateStatus (const juce::String& error);
    /** Asks the opener's check again and shows the marker by the "Updates" entry accordingly. */
    void refreshUpdateMarker();

    /** Where the page deletes the host's cache of installed AAX plug-ins after the legacy ID
        option changes; nothing of the kind exists on Linux. */
    static juce::File aaxPluginCacheFile();

    /** Tells the user that a preference or setting could not be written to file, and why (a
        "Setting not saved" box over associated); nothing when problem is none. */
    static void tellWhenNotSaved (SettingsXml::WriteProblem problem, const juce::File& file,
                                  juce::Component* associated);

    //==============================================================================
    /** The marker by the "Updates" entry: a blue square with an exclamation mark. */
    class MenuMarker : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        void resized() override {}
    };

    Links links;
    /** Shows each link button that has an address in links ("Download latest version" and the
        globe with the product page) and hides the others, and says so on the help page when it
        has none to show; the opener calls it after setting links. The page starts with them
        hidden. */
    void showConfiguredLinks();
    /** False when no version service is configured: "Check for updates" and the daily check
        stay disabled and the status text says why. */
    bool updateServiceConfigured = true;

    // The page's own looks: description texts, checkboxes and text buttons, icon buttons.
    LfTextEditor textEditorLookAndFeel;
    LookAndFeelOverlayCheckbox checkboxLookAndFeel;
    LookAndFeelOverlaySymbol pageSymbolLookAndFeel;

    juce::Label dragModeLabel;
    juce::ToggleButton linearModeButton, velocityModeButton;
    juce::Label sensitivityLabel;
    juce::Slider sensitivitySlider;
    juce::Label mouseConfigLabel;
    MouseToggleButton mouseIconToggle;
    juce::ToggleButton invertButtonsToggle;
    juce::Label scaleLabel;
    juce::ToggleButton scale100Button, scale125Button, scale150Button;
    juce::Label frameRateLabel;
    juce::Slider frameRateSlider;
    juce::Label supportLabel;
    juce::TextButton userManualButton, videoTutorialButton, reportBugButton, supportButton;
    /** Shown where the help buttons would be when none has an address. */
    juce::TextEditor noLinksText;
    juce::Label updatesLabel;
    juce::TextEditor updateStatusText;
    juce::TextButton checkNowButton, downloadButton;
    juce::Label automaticLookupsLabel;
    juce::ToggleButton autoCheckToggle;
    juce::Label localDataLabel;
    juce::TextEditor localDataText;
    juce::Label importLabel;
    juce::TextEditor importText;
    juce::Label exportLabel;
    juce::TextEditor exportText;
    juce::TextButton importZipButton, exportZipButton, deleteLocalDataButton, revealLocalDataButton;
    juce::Label aaxConfigLabel;
    juce::TextEditor aaxIntroText, aaxLegacyIdText;
    juce::ToggleButton aaxLegacyIdToggle;
    juce::Label processingLabel;
    juce::TextEditor processingInfoText;
    juce::ToggleButton highQualityRenderingToggle;
    juce::Label productNameLabel;
    juce::ShapeButton logoButton{ {}, juce::Colours::black, juce::Colours::black, juce::Colours::black };
    juce::TextEditor aboutText;
    juce::TextButton websiteButton, twitterButton, facebookButton;

    /** Written by the opener, for the processing text. */
    int latencySamples = 0;
    double sampleRate = 44100.0;

    const juce::String productName;
    const juce::AudioProcessor::WrapperType wrapperType;
    ParamStateController* const controller;

    juce::Viewport pageHolder;
    std::array<juce::Component, numPages> pages;
    std::array<juce::ToggleButton, numPages> pageButtons;
    MenuMarker updateMarker;

private:
    bool isAax() const noexcept { return wrapperType == juce::AudioProcessor::wrapperType_AAX; }
    void buildControls();
    void layOutPages (int w, int h);
    void openLink (const juce::String& address);
    void writeLegacyPluginIdOption();
    /** Writes a shared setting through the controller; false, having told the user why, when
        it could not be written. */
    bool writeSharedSetting (const juce::String& section, const juce::String& key, const juce::String& value);

    NewerVersionCheck newerVersionCheck;
    int selectedPage = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};
} // namespace kestrune
