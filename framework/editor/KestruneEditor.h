#pragma once

#include "framework/editor/AsyncUrl.h"
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"
#include "framework/overlays/DynamicHelpOverlay.h"
#include "framework/overlays/InfoBanner.h"
#include "framework/overlays/KSNDialog.h"
#include "framework/overlays/SettingsOverlay.h"
#include "framework/overlays/WindowOverlay.h"
#include "framework/processor/KestruneAudioProcessor.h"
#include "framework/widgets/BetterSlider.h"
#include "framework/widgets/PresetComboBox.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/**
    The base of every editor of the maker: the toolbar across the top (undo, redo, the preset
    selector and its arrows, A/B and copy, help, settings, product page), the tooltip window, a
    black curtain over the first frames, the frame clock, the URL fetcher and one slot each for a
    help overlay, a dialog window and an information banner.

    The base constructor never sizes the window: a derived editor sets contentWidth and
    contentHeight and ends its constructor with setUIScale (uiScale).

    Everything runs on the message thread except the frame clock's loop. Frame messages reach an
    editor only while it is registered in the process-wide set of live editors (liveEditorsLock
    guards it; it is taken alone, never across a frame update).
*/
class KestruneEditor : public juce::AudioProcessorEditor,
                       public juce::Slider::Listener,
                       public juce::Button::Listener,
                       public juce::TextEditor::Listener,
                       public juce::ComboBox::Listener,
                       public juce::ChangeListener,
                       public juce::KeyListener,
                       public juce::ActionListener,
                       public kestrune::AsyncUrl::Listener,
                       public KSNDialog::Listener,
                       public PresetComboBox::MenuListener
{
public:
    /** The running product version; the update check compares against it. */
    static constexpr const char* runningVersion = "1.3.8";

    explicit KestruneEditor (KestruneAudioProcessor& processor);
    ~KestruneEditor() override;

    //==============================================================================
    /** The editor's own clock: posts one frame message at a time to the message thread and waits
        for it (at most 500 ms) before counting the next interval. */
    class TimerThread : public juce::Thread
    {
    public:
        TimerThread() : juce::Thread ({}) {}
        ~TimerThread() override;
        void run() override;

        /** Whether a frame finishing now would follow the last frame of any editor within the
            same or the next millisecond (the counter wraps). */
        static bool mustSpaceFrame (juce::uint32 now, juce::uint32 last) noexcept { return now - last < 2u; }

        KestruneEditor* editor = nullptr;
        int intervalMs = 0;
    };

    /** One frame of one editor, delivered on the message thread. */
    class TimerThreadMessage : public juce::MessageManager::MessageBase
    {
    public:
        explicit TimerThreadMessage (KestruneEditor* e) : editor (e) {}
        void messageCallback() override;

        /** Never dereferenced before it is found among the live editors. */
        KestruneEditor* const editor;
        juce::WaitableEvent handled;
    };

    /** Black cover over the whole editor for the first frames. */
    class Curtain : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000)); }
        void resized() override {}
    };

    //==============================================================================
    // The registry of live editors

    static juce::CriticalSection& liveEditorsLock() noexcept;
    /** Under liveEditorsLock. */
    static bool isLiveEditor (const KestruneEditor* editor);
    static int countLiveEditors();

    //==============================================================================
    // juce::Component and juce::AudioProcessorEditor

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    int getControlParameterIndex (juce::Component& component) override;

    //==============================================================================
    // Own operations, in the order derived editors meet them

    virtual void frameUpdate();
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    /** The editor's right-click menu: appends the items of appendContextMenuItems to menu and
        shows it asynchronously at the mouse; the result goes to handlePresetMenuResult while
        the editor lives. */
    virtual void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu);
    virtual void setUIScale (float requestedScale);
    virtual void applyUIScale();
    virtual void refreshUIScale();
    /** Copies the state text (getStateText) to the clipboard. */
    virtual void copyStateToClipboard();
    /** Reads the clipboard and hands its text to loadStateText. */
    virtual void pasteStateFromClipboard();
    /** Loads the state element found in text (pasted, so outside input: see parseStateText) as
        one undoable step, tells the host, and offers a preset it names as a new user preset. */
    virtual void loadStateText (const juce::String& text);
    virtual void updateControlStates() {}
    virtual void applySliderSettings (int sliderMode, int mouseSensitivity, int incrementMode);
    virtual void refreshSliders();
    void handlePresetMenuResult (int result) override;
    /** Empties the overlay's regions and adds the toolbar's; derived editors add theirs after
        calling it. Run when help mode starts and every frame while it is on. */
    virtual void registerHelpRegions (DynamicHelpOverlay* overlay);
    /** Help mode on (a fresh overlay, every help source read again) or off. */
    void setHelpMode (bool on);
    /** The user's help file: the product name + "_help.json" in the maker's data folder. */
    juce::File getUserHelpFile() const;
    void urlTextReceived (kestrune::AsyncUrl& fetcher, const juce::String& text) override;
    void urlFailed (kestrune::AsyncUrl& fetcher, const juce::String& statusCode) override;
    void dialogClosed (KSNDialog* dialog) override;

    //==============================================================================
    // Update check and product page (empty addresses turn them off)

    /** Asks the version service for the latest version, unless a request is running. */
    void startUpdateCheck();
    /** Compares the stored latest version with the running one: sets latestVersionText and
        newerVersionAvailable. */
    void compareWithLatestVersion();
    /** Opens the product page through the launcher; false when no address is set. */
    bool openProductPage();
    /** The settings page shows the outcome of a check; error is empty on success. */
    virtual void updateStatusChanged (const juce::String& error);

    /** "https://..." always; plain "http://" only to the loopback address. */
    static bool isAcceptedServiceAddress (const juce::String& address);
    /** A reply beginning "Unknown", or digits with up to three dots between them, at most 64 bytes. */
    static bool isAcceptedVersionReply (const juce::String& reply);
    /** The build settings, replaceable at run time (tests). An address that is not accepted
        reads as empty. */
    static juce::String getVersionServiceAddress();
    static void setVersionServiceAddress (const juce::String& address);
    static juce::String getProductPageAddress();
    static void setProductPageAddress (const juce::String& address);

    /** Shows a banner over the toolbar, replacing the current one. autoCloseMs 0 keeps it. */
    void showInfoBanner (juce::Colour colour, const juce::String& message, const juce::String& action, int autoCloseMs,
                         bool removedOnPrepare);
    /** Shows the overlay in a new modal dialog window centred on the editor, replacing the open
        one. Virtual so that an editor without a desktop (tests) can hold the overlay itself. */
    virtual void showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay);
    /** Appends (control, parameter index) to the table the host's question is answered from. */
    void addParameterControl (juce::Component* component, int parameterIndex);

    //==============================================================================
    // The settings page (KestruneEditorSettings.cpp)

    /** The page filled from the current settings, not yet shown. */
    std::unique_ptr<SettingsOverlay> createSettingsPage();
    /** Shows a fresh settings page in the dialog window. */
    void openSettingsPage();
    /** Takes the settings page's strings: "changeSettings_..." (applied from the open page) and
        "infoOverlay_checkForUpdate"; false for any other string. */
    bool handleSettingsAction (const juce::String& message);
    /** Applies one "changeSettings_" string with the values of the page's controls. */
    void applySettingsAction (const juce::String& message, SettingsOverlay& page);
    static juce::String processingText (int latencySamples, double sampleRate);
    static juce::String aboutText (juce::AudioProcessor::WrapperType wrapperType, const juce::String& version);

    /** The modal callback of the editor's menus: calls handlePresetMenuResult only while the
        component is still a live editor. */
    static void menuResultToEditor (int result, juce::Component* component);

    //==============================================================================
    // The context menu and the state text

    /** The context menu's ids beyond the preset menu's (PresetComboBox::MenuItemId). */
    enum ContextMenuItemId
    {
        scale100Item = 20,
        scale125Item = 21,
        scale150Item = 22,
        instanceNameItem = 99
    };

    /** The scale section (one size ticked), the instance name and the clipboard items. */
    void appendContextMenuItems (juce::PopupMenu& menu);

    /** The whole state as one line of XML: the product tag without blanks, no declaration, no
        line break, no children. */
    juce::String getStateText() const;

    /** The longest pasted text read at all, in bytes of UTF-8. */
    static constexpr int maxStateTextBytes = 64 * 1024;
    /** The two letters a tag of the product's other edition ends with. */
    static constexpr const char* otherEditionSuffix = "SE";
    /** The maker's tag, accepted as a root and rewritten to the product's. */
    static constexpr const char* makerTag = "Kestrune";

    /** Finds the state element in text, for the product whose tag (name without blanks) is
        tag: the text is cut at the first "<" + tag (or the maker's tag, rewritten) and after the
        first "/>". Null for text over maxStateTextBytes, text with "<!" before the element, an
        element that does not parse safely, has children, or has another product's root. */
    static std::unique_ptr<juce::XmlElement> parseStateText (const juce::String& text, const juce::String& tag);

    //==============================================================================
    // Settings as the constructor reads them (pure, for the tests as well)

    /** "refreshRate"/"fps": atoi, then 6..99 kept, above 99 (or negative) 100, below 6 5. */
    static int frameRateFromText (const juce::String& text);
    /** "ui_scale"/"scale": "," read as ".", parsed, clamped to lo..hi. */
    static float scaleFromText (const juce::String& text, float lo, float hi);
    /** R(v) = floor(v x s + 0.5). */
    static int scaled (float v, float s) noexcept;

    //==============================================================================
    KestruneAudioProcessor& getProcessor() noexcept { return kestruneProcessor; }
    int getFrameCount() const noexcept { return frameCount; }
    int getFramesPerSecond() const noexcept { return framesPerSecond; }
    int getToolbarHeight() const noexcept { return toolbarHeight; }
    float getUIScale() const noexcept { return uiScale; }
    InfoBanner* getInfoBanner() const noexcept { return infoBanner.get(); }
    KSNDialog* getDialogWindow() const noexcept { return dialogWindow.get(); }
    WindowOverlay* getDialogOverlay() const noexcept { return dialogOverlay; }
    bool isBannerRemovedOnPrepare() const noexcept { return bannerRemovedOnPrepare; }
    const juce::String& getLatestVersionText() const noexcept { return latestVersionText; }

protected:
    KestruneAudioProcessor& kestruneProcessor;

public:
    LookAndFeelToolbar toolbarLookAndFeel;
    LookAndFeelToolbarAB stateALookAndFeel;
    LookAndFeelToolbarBA stateBLookAndFeel;
    LookAndFeelToolbarSymbol toolbarSymbolLookAndFeel;
    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelContextMenu menuLookAndFeel;

    juce::String latestVersionText;
    bool newerVersionAvailable = false;
    int toolbarLeftInset = 0, toolbarRightInset = 0;
    TimerThread frameClock;
    kestrune::AsyncUrl asyncUrl;
    int contentWidth = 400, contentHeight = 300;
    int toolbarHeight = 28;
    float uiScale = 1.0f;
    juce::Array<BetterSlider*> registeredSliders;
    bool sliderSettingsChanged = true;
    bool sliderDragActive = false;
    juce::TooltipWindow tooltipWindow{ nullptr, 700 };
    Curtain curtain;

    juce::ToggleButton undoButton, redoButton, copyAToBButton, copyBToAButton, helpButton, settingsButton, stateAButton,
        stateBButton, previousPresetButton, nextPresetButton, productPageButton;
    PresetComboBox presetComboBox;
    int presetComboMaxWidth = -1;

    std::vector<std::pair<juce::Component*, int>> controlBindings;
    /** Present exactly while help mode is on. */
    std::unique_ptr<DynamicHelpOverlay> helpOverlay;
    std::unique_ptr<KSNDialog> dialogWindow;
    /** Owned by dialogWindow; null whenever it is. */
    WindowOverlay* dialogOverlay = nullptr;
    std::unique_ptr<InfoBanner> infoBanner;
    bool bannerRemovedOnPrepare = false;

    ParamStateController& controller;
    int frameCount = 0;
    /** What frameUncoveredAreas saw last: our window's size and this process's windows. */
    juce::uint64 windowsSeen = 0;
    /** Until when (millisecond counter) frames repaint the editor after those changed. */
    juce::uint32 repaintWindowsUntil = 0;
    static constexpr juce::uint32 repaintAfterWindowsChangeMs = 500;
    int updateNoticePhase = 0;
    int framesPerSecond = 25;
    std::atomic<int> frameUpdatesRunning{ 0 };
    /** The shared-settings change count this editor followed last. */
    int seenSettingsChange = -1;

    /** The longest the destructor waits for running frame updates before it goes on. */
    static constexpr int frameUpdateWaitLimitMs = 2000;

protected:
    /** Restarts the clock at framesPerSecond (stop waiting up to 5000 ms, new interval, start). */
    void restartFrameClock();
    /** The preset items: factory presets, then (with user slots) a separator and the slots. */
    void fillPresetComboBox();
    /** The help overlay, the banner and the open dialog with its overlay take the UI scale. */
    void scaleOverlays();
    void removeInfoBanner();
    void removeHelpOverlay();
    void deleteDialogWindow();
    /** Result 2 and a paste naming a preset: the create dialog (with name, filtered) when a
        user slot is free, else the notice that all are in use. */
    void showCreatePresetDialog (const juce::String& name);
    /** Under presetFileLock: the first free user slot of the settings file, -1 when none. */
    int findFreeUserPresetSlot();

private:
    void readVersionBookkeeping();
    void readUIScaleSetting();
    void readFrameRateSetting();
    void setUpToolbarButton (juce::ToggleButton& button, const juce::String& text, const juce::String& tooltip,
                             juce::LookAndFeel& look);
    void frameCurtain();
    void frameUpdateCheck();
    void frameSharedSettings();
    void framePendingChanges();
    void frameGlobalConf();
    void frameSliderSettings();
    void frameToolbarStates();
    void frameUndoTooltips();
    void framePresetList();
    void frameBanners();
    void frameChangedDefaults();
    void frameUncoveredAreas();
    /** Hands the process default look-and-feel to another live editor before this one closes. */
    void handOnDefaultLookAndFeel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneEditor)
};
