#pragma once

#include "framework/editor/DialogHost.h"
#include "framework/editor/EditorToolbar.h"
#include "framework/editor/FrameClock.h"
#include "framework/editor/HelpMode.h"
#include "framework/editor/UpdateCheck.h"
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/overlays/DynamicHelpOverlay.h"
#include "framework/overlays/InfoBanner.h"
#include "framework/overlays/KSNDialog.h"
#include "framework/overlays/SettingsOverlay.h"
#include "framework/overlays/WindowOverlay.h"
#include "framework/processor/KestruneAudioProcessor.h"
#include "framework/widgets/BetterSlider.h"
#include "framework/widgets/PresetComboBox.h"

#include <memory>
#include <utility>
#include <vector>

namespace kestrune
{
/**
    The base of every editor of the maker. It owns its parts and wires them together: the
    toolbar across the top (kestrune::EditorToolbar), the banner, the dialog window and the
    curtain over the first frames (kestrune::DialogHost), the frame clock (kestrune::FrameClock),
    the update check with its URL fetcher (kestrune::UpdateCheck) and help mode
    (kestrune::HelpMode); itself it keeps the tooltip window, the parameter controls, the UI
    scale, the settings page, the menus' and dialogs' answers and the state text.

    The base constructor never sizes the window: a derived editor sets contentWidth and
    contentHeight and ends its constructor with setUIScale (uiScale).

    Everything runs on the message thread except the frame clock's loop. Frame messages reach an
    editor only while it is registered in the process-wide set of live editors (liveEditorsLock
    guards it; it is taken alone, never across a frame update).
*/
class KestruneEditor : public juce::AudioProcessorEditor,
                       public juce::Slider::Listener,
                       public juce::Button::Listener,
                       public juce::ComboBox::Listener,
                       public juce::KeyListener,
                       public juce::ActionListener,
                       public PresetComboBox::MenuListener
{
public:
    explicit KestruneEditor (KestruneAudioProcessor& processor);
    ~KestruneEditor() override;

    //==============================================================================
    // The registry of live editors

    static kestrune::LeafCriticalSection& liveEditorsLock() noexcept;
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
    /** The toolbar's buttons go to the toolbar (which hears their clicks itself). */
    void buttonClicked (juce::Button* button) override;
    /** The preset selector goes to the toolbar (which hears its changes itself). */
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    /** The banner, the dialog's overlay or the help overlay that sent it closes; the parts hear
        these themselves. */
    void changeListenerCallback (juce::ChangeBroadcaster* source);
    void actionListenerCallback (const juce::String& message) override;
    /** The editor's right-click menu: appends the items of appendContextMenuItems to menu and
        shows it asynchronously at the mouse; the result goes to handlePresetMenuResult while
        the editor lives. */
    virtual void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu);
    /** Sizes the editor for the scale and stores it in the shared settings, but never over a
        settings file that does not read: the editor follows a scale, or opens, here too. */
    virtual void setUIScale (float requestedScale);
    /** The scale the user chose: setUIScale, and stored even where the settings file does not read
        (SharedSettings::set keeps it aside first); a write that fails says why in a box. */
    void chooseUIScale (float requestedScale);
    virtual void applyUIScale();
    virtual void refreshUIScale();
    /** Copies the state text (getStateText) to the clipboard; one that a paste would refuse for
        its size is not copied, and the banner says so. */
    virtual void copyStateToClipboard();
    /** Reads the clipboard and hands its text to loadStateText. */
    virtual void pasteStateFromClipboard();
    /** Loads the state element found in text (pasted, so outside input: see parseStateText) as
        one undoable step, tells the host, and offers a preset it names as a new user preset.
        Text that loads nothing changes nothing, and the banner says why. */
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
    /** The dialog window's close button. */
    void dialogClosed (KSNDialog* dialog);

    /** The settings page shows the outcome of an update check; error is empty on success. */
    virtual void updateStatusChanged (const juce::String& error);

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

    /** The longest pasted text read at all, in bytes of UTF-8: room for every band model's
        expression at the longest the compiler takes (65,536 characters), each character in the
        longest form JUCE's writer gives one ("&#1114109;"), and the rest of a state beside them.
        Copy and share make no text that a paste would refuse for its size. */
    static constexpr int maxStateTextBytes = 4 * 1024 * 1024;
    /** The two letters a tag of the product's other edition ends with. */
    static constexpr const char* otherEditionSuffix = "SE";
    /** The maker's tag, accepted as a root and rewritten to the product's. */
    static constexpr const char* makerTag = "Kestrune";

    /** Why pasted text loaded nothing. */
    enum class PasteProblem
    {
        none,
        noText,
        tooLarge,
        noState,      // no element of the product's or the maker's tag
        unreadable,   // one that does not parse safely, has children, or follows a "<!"
        otherProduct, // a root that only begins like the product's tag
    };

    /** Finds the state element in text, for the product whose tag (name without blanks) is
        tag: the text is cut at the first "<" + tag (or the maker's tag, the element's own tag
        rewritten) and after the first "/>". Null for text over maxStateTextBytes, text with "<!"
        before the element, an element that does not parse safely, has children, or has another
        product's root; problem, when given, says which. */
    static std::unique_ptr<juce::XmlElement> parseStateText (const juce::String& text, const juce::String& tag,
                                                             PasteProblem* problem = nullptr);

    /** One line for the banner: why a paste loaded nothing, for the product of that name. */
    static juce::String describe (PasteProblem problem, const juce::String& productName);

    /** Whether a state text leaves room within maxStateTextBytes for the share code's preset
        name, so that what copy and share make, paste takes. */
    static bool fitsAsStateText (const juce::String& stateText);

    /** "ui_scale"/"scale": "," and U+066B read as ".", parsed, clamped to lo..hi. */
    static float scaleFromText (const juce::String& text, float lo, float hi);

    //==============================================================================
    // The parts

    kestrune::EditorToolbar& getToolbar() noexcept { return toolbar; }
    kestrune::DialogHost& getDialogHost() noexcept { return dialogs; }
    kestrune::FrameClock& getFrameClock() noexcept { return frameClock; }
    kestrune::UpdateCheck& getUpdateCheck() noexcept { return updateCheck; }

    //==============================================================================
    KestruneAudioProcessor& getProcessor() noexcept { return kestruneProcessor; }
    int getFrameCount() const noexcept { return frameClock.getFrameCount(); }
    int getFramesPerSecond() const noexcept { return frameClock.getFramesPerSecond(); }
    int getToolbarHeight() const noexcept { return toolbarHeight; }
    float getUIScale() const noexcept { return uiScale; }
    InfoBanner* getInfoBanner() const noexcept { return dialogs.getInfoBanner(); }
    KSNDialog* getDialogWindow() const noexcept { return dialogs.getDialogWindow(); }
    WindowOverlay* getDialogOverlay() const noexcept { return dialogs.getDialogOverlay(); }
    bool isBannerRemovedOnPrepare() const noexcept { return dialogs.isBannerRemovedOnPrepare(); }
    const juce::String& getLatestVersionText() const noexcept { return updateCheck.latestVersionText; }

protected:
    KestruneAudioProcessor& kestruneProcessor;

public:
    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelContextMenu menuLookAndFeel;

private:
    kestrune::EditorToolbar toolbar;
    kestrune::FrameClock frameClock;
    kestrune::UpdateCheck updateCheck;

public:
    int contentWidth = 400, contentHeight = 300;
    int toolbarHeight = 28;
    float uiScale = 1.0f;
    juce::Array<BetterSlider*> registeredSliders;
    bool sliderSettingsChanged = true;
    bool sliderDragActive = false;
    juce::TooltipWindow tooltipWindow{ nullptr, 700 };

private:
    kestrune::DialogHost dialogs;
    kestrune::HelpMode helpMode;

public:
    // What derived editors and their tests name directly, now held by the parts.
    LookAndFeelToolbar& toolbarLookAndFeel;
    juce::ToggleButton& helpButton;
    juce::ToggleButton& settingsButton;
    PresetComboBox& presetComboBox;
    /** Present exactly while help mode is on. */
    const std::unique_ptr<DynamicHelpOverlay>& helpOverlay;
    const std::unique_ptr<KSNDialog>& dialogWindow;

    std::vector<std::pair<juce::Component*, int>> controlBindings;
    ParamStateController& controller;
    /** The shared-settings change count this editor followed last. */
    int seenSettingsChange = -1;

protected:
    /** The help overlay, the banner and the open dialog with its overlay take the UI scale. */
    void scaleOverlays();
    /** Under LV2, after a resize: tells the host's embedding that our window's size is fixed at
        the editor's (its size hints), since JUCE's hints give no smallest or preferred size. */
    void holdEmbeddedWindowSize();
    /** Result 2 and a paste naming a preset: the create dialog (with name, filtered) when a
        user slot is free, else the notice that all are in use. */
    void showCreatePresetDialog (const juce::String& name);
    /** The banner that says copy or share made no text, the state being too large for a paste. */
    void showTooLargeToCopy();
    /** Under presetFileLock: the first free user slot of the settings file, -1 when none. */
    int findFreeUserPresetSlot();
    /** Tells the user why a preset command wrote nothing: a banner when the preset was changed
        elsewhere (the list already shows the file's presets), else a message box. */
    void reportPresetFileResult (const ParamManager::FileResult& result, const juce::String& presetName,
                                 const juce::String& verb);
    /** Tells the user why a preference or setting was not written, in a message box. */
    void reportSettingsWrite (SettingsXml::WriteProblem problem, const juce::File& file);
    /** The slot the open overwrite or delete dialog asks about. */
    int presetDialogSlot = -1;
    /** Applies the changes waiting for the processing when the callback lock is free (it never
        waits for the audio thread). frameUpdate does it as well; a derived editor that shows its
        parameters before it calls frameUpdate does it first: applying a change may move other
        values (a model's ranges move the bands' positions), and the frame must show them as
        they end up, not one frame late. */
    void framePendingChanges();

private:
    void readUIScaleSetting();
    void frameSharedSettings();
    void frameGlobalConf();
    void frameSliderSettings();
    void frameBanners();
    void frameChangedDefaults();
    /** Hands the process default look-and-feel to another live editor before this one closes. */
    void handOnDefaultLookAndFeel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneEditor)
};
} // namespace kestrune
