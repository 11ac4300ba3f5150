#include "framework/editor/KestruneEditor.h"

#include "framework/lookandfeel/EmbeddedImageStore.h"
#include "framework/params/SharedSettings.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** The live editors, in the order they opened; guarded by liveEditorsLock. */
std::vector<KestruneEditor*>& liveEditors()
{
    static std::vector<KestruneEditor*> editors;
    return editors;
}

juce::String glyph (juce::juce_wchar codePoint)
{
    return juce::String::charToString (codePoint);
}
} // namespace

//==============================================================================
juce::CriticalSection& KestruneEditor::liveEditorsLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

bool KestruneEditor::isLiveEditor (const KestruneEditor* editor)
{
    const juce::ScopedLock sl (liveEditorsLock());
    const auto& editors = liveEditors();
    return std::find (editors.begin(), editors.end(), editor) != editors.end();
}

int KestruneEditor::countLiveEditors()
{
    const juce::ScopedLock sl (liveEditorsLock());
    return (int) liveEditors().size();
}

//==============================================================================
int KestruneEditor::frameRateFromText (const juce::String& text)
{
    // Compared as unsigned, so a negative rate counts as very large.
    const auto rate = (unsigned int) std::atoi (text.toRawUTF8());

    if (rate > 99)
        return 100;

    if (rate < 6)
        return 5;

    return (int) rate;
}

float KestruneEditor::scaleFromText (const juce::String& text, float lo, float hi)
{
    return juce::jlimit (lo, hi, (float) text.replaceCharacter (',', '.').getDoubleValue());
}

int KestruneEditor::scaled (float v, float s) noexcept
{
    return (int) std::floor (v * s + 0.5f);
}

//==============================================================================
KestruneEditor::KestruneEditor (KestruneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), kestruneProcessor (p), controller (p.stateController)
{
    curtain.setPaintingIsUnclipped (true);

    latestVersionText = runningVersion;
    newerVersionAvailable = false;
    readVersionBookkeeping();

    sliderSettingsChanged = true;
    setOpaque (true);
    setPaintingIsUnclipped (false);
    bannerRemovedOnPrepare = false;
    contentWidth = 400;
    contentHeight = 300;

    asyncUrl.addListener (this);

    toolbarHeight = scaled (28.0f, uiScale);
    readUIScaleSetting();

    // Components without a look of their own (alert windows among them) take the overlay look.
    juce::LookAndFeel::setDefaultLookAndFeel (&overlayLookAndFeel);

    tooltipWindow.setLookAndFeel (&toolbarLookAndFeel);
    tooltipWindow.setOpaque (false);

    setUpToolbarButton (undoButton, glyph (0xf060), {}, toolbarSymbolLookAndFeel);
    setUpToolbarButton (redoButton, glyph (0xf061), {}, toolbarSymbolLookAndFeel);
    setUpToolbarButton (helpButton, glyph (0xf128), {}, toolbarSymbolLookAndFeel);
    helpButton.setRepaintsOnMouseActivity (true);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffa500));
    setUpToolbarButton (settingsButton, glyph (0xf013), {}, toolbarSymbolLookAndFeel);
    setUpToolbarButton (productPageButton, glyph (0xf004), {}, toolbarSymbolLookAndFeel);
    setUpToolbarButton (stateAButton, {}, "State A", stateALookAndFeel);
    setUpToolbarButton (stateBButton, {}, "State B", stateBLookAndFeel);
    setUpToolbarButton (copyAToBButton, "A > B", "Copy A to B", toolbarLookAndFeel);
    setUpToolbarButton (copyBToAButton, "A < B", "Copy B to A", toolbarLookAndFeel);

    // The copies are one-shot commands: pressed only while the mouse holds them.
    copyAToBButton.setClickingTogglesState (false);
    copyBToAButton.setClickingTogglesState (false);

    presetComboMaxWidth = -1;
    presetComboBox.setLookAndFeel (&toolbarLookAndFeel);
    presetComboBox.setEditableText (false);
    presetComboBox.setJustificationType (juce::Justification::centredLeft);
    fillPresetComboBox();
    presetComboBox.addListener (this);
    addAndMakeVisible (presetComboBox);

    addAndMakeVisible (previousPresetButton);
    addAndMakeVisible (nextPresetButton);
    previousPresetButton.setLookAndFeel (&toolbarSymbolLookAndFeel);
    previousPresetButton.setButtonText (glyph (0xf0d8));
    previousPresetButton.addListener (this);
    nextPresetButton.setLookAndFeel (&toolbarSymbolLookAndFeel);
    nextPresetButton.setButtonText (glyph (0xf0d7));
    nextPresetButton.addListener (this);

    curtain.setAlwaysOnTop (true);
    addAndMakeVisible (curtain);

    toolbarLeftInset = toolbarRightInset = 0;
    sliderDragActive = false;
    addKeyListener (this);

    auto& manager = controller.getManager();

    for (int i = 0; i < manager.getCount(); ++i)
        manager.getParameter (i).setDirty (ChangeBit::changedForEditor);

    frameCount = 0;
    updateNoticePhase = 0;
    frameUpdatesRunning = 0;

    {
        const juce::ScopedLock sl (liveEditorsLock());
        liveEditors().push_back (this);
    }

    setOpaque (true);
    unfocusAllComponents();

    readFrameRateSetting();
    restartFrameClock();
}

KestruneEditor::~KestruneEditor()
{
    frameClock.stopThread (5000);

    // A frame update still running (it never runs inside its own editor's destruction, but a
    // nested message loop could be holding one) gets a bounded wait, not an endless one.
    for (int waited = 0; frameUpdatesRunning.load() > 0 && waited < frameUpdateWaitLimitMs; waited += 10)
        juce::Thread::sleep (10);

    {
        const juce::ScopedLock sl (liveEditorsLock());
        auto& editors = liveEditors();
        editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());
    }

    // Open menus are drawn with editors' look-and-feels.
    juce::PopupMenu::dismissAllActiveMenus();

    if (asyncUrl.isThreadRunning())
        asyncUrl.stop (2000);

    deleteDialogWindow();
    removeHelpOverlay();
    removeInfoBanner();

    handOnDefaultLookAndFeel();

    // The last editor's art goes with it; nothing is left for a timer to purge at unload.
    if (countLiveEditors() == 0)
        EmbeddedImageStore::releaseUnused();
}

void KestruneEditor::handOnDefaultLookAndFeel()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &overlayLookAndFeel)
        return;

    // Another open editor's overlay look takes over, so its windows keep the framework's look.
    juce::LookAndFeel* next = nullptr;
    {
        const juce::ScopedLock sl (liveEditorsLock());

        if (!liveEditors().empty())
            next = &liveEditors().back()->overlayLookAndFeel;
    }

    juce::LookAndFeel::setDefaultLookAndFeel (next);
}

//==============================================================================
void KestruneEditor::readVersionBookkeeping()
{
    juce::String latest, current;
    controller.getSharedSetting ("last_update_check", "version", {}, latest);
    controller.getSharedSetting ("current_version", "version", {}, current);

    if (current != runningVersion)
    {
        controller.setSharedSetting ("current_version", "version", runningVersion);
        controller.setSharedSetting ("last_update_check", "version", runningVersion);
        latest = runningVersion;
    }

    if (latest != latestVersionText)
        latestVersionText = latest;
}

void KestruneEditor::readUIScaleSetting()
{
    juce::String text;

    if (controller.getSharedSetting ("ui_scale", "scale", {}, text) && text.isNotEmpty())
    {
        juce::String again;
        uiScale =
            controller.getSharedSetting ("ui_scale", "scale", {}, again) ? scaleFromText (again, 1.0f, 1.5f) : 1.0f;
    }
    else
    {
        controller.setSharedSetting ("ui_scale", "scale", "1.0");
        uiScale = 1.0f;
    }
}

void KestruneEditor::readFrameRateSetting()
{
    juce::String text;

    if (controller.getSharedSetting ("refreshRate", "fps", {}, text))
    {
        framesPerSecond = frameRateFromText (text);
    }
    else
    {
        controller.setSharedSetting ("refreshRate", "fps", "25");
        framesPerSecond = 25;
    }
}

void KestruneEditor::restartFrameClock()
{
    frameClock.stopThread (5000);
    frameClock.editor = this;
    frameClock.intervalMs = 1000 / framesPerSecond;
    frameClock.startThread();
}

void KestruneEditor::setUpToolbarButton (juce::ToggleButton& button, const juce::String& text,
                                         const juce::String& tooltip, juce::LookAndFeel& look)
{
    button.setButtonText (text);

    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);

    button.setLookAndFeel (&look);
    button.addListener (this);
    addAndMakeVisible (button);
}

void KestruneEditor::fillPresetComboBox()
{
    juce::StringArray names;
    juce::Array<bool> userSlotInUse;
    int factoryCount = 0, active = 0;

    int userSlots = 0;
    {
        const kestrune::RankedScopedLock fileLock (SharedSettings::presetFileLock());
        userSlots = controller.getManager().userSlotCount;
    }

    {
        const kestrune::RankedScopedLock sl (controller.getLock());
        const auto& manager = controller.getManager();
        factoryCount = manager.factoryCount;
        active = manager.activeIndex;

        for (int i = 0; i < manager.getSlotCount(); ++i)
        {
            names.add (controller.getPresetName (i));

            if (i >= factoryCount && userSlots > 0)
                userSlotInUse.add (manager.presets[(size_t) i].inUse);
        }
    }

    presetComboBox.fillPresetList (names, factoryCount, userSlotInUse, active);
}

//==============================================================================
void KestruneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void KestruneEditor::resized()
{
    const float s = uiScale;
    const int g1 = scaled (1, s), g3 = scaled (3, s), g14 = scaled (14, s);
    const int w24 = scaled (24, s), w36 = scaled (36, s), h22 = scaled (22, s), h11 = scaled (11, s);
    const int W = getWidth(), H = getHeight();

    curtain.setBounds (0, 0, W, H);

    productPageButton.setBounds (W - g1 - toolbarRightInset - g3 - w24, g3, w24, h22);
    settingsButton.setBounds (productPageButton.getX() - (w24 + g1), g3, w24, h22);
    helpButton.setBounds (settingsButton.getX() - (w24 + g1), g3, w24, h22);

    undoButton.setBounds (g3 + toolbarLeftInset, g3, w24, h22);
    redoButton.setBounds (undoButton.getRight() + g1, g3, w24, h22);

    const int available = helpButton.getRight() + g1 - w24 - 2 * w36 - 5 * g14 - redoButton.getRight();
    const int comboWidth = juce::jmin (presetComboMaxWidth == -1 ? scaled (214, s) : presetComboMaxWidth, available);

    presetComboBox.setScale (s);
    presetComboBox.setBounds (redoButton.getRight() + g14, g3, comboWidth, h22);

    previousPresetButton.setBounds (presetComboBox.getRight() + g1, g3, w24, h11);
    nextPresetButton.setBounds (previousPresetButton.getX(), previousPresetButton.getBottom(), w24, h11);

    stateAButton.setBounds (previousPresetButton.getRight() + g14, g3, w36, h22);
    stateBButton.setBounds (stateAButton.getBounds());
    copyAToBButton.setBounds (stateAButton.getRight() + g1, g3, w36, h22);
    copyBToAButton.setBounds (copyAToBButton.getBounds());

    if (helpOverlay != nullptr)
    {
        helpOverlay->setBounds (0, 0, W, H);
        helpOverlay->repaint();
    }

    if (infoBanner != nullptr)
        infoBanner->setBounds (0, 0, W, toolbarHeight);
}

void KestruneEditor::mouseDown (const juce::MouseEvent& e)
{
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
            return;

    // JUCE's popup-menu modifier is the right button only on Linux: Ctrl + left counts as well.
    if (!PresetComboBox::isContextMenuClick (e.mods))
        return;

    juce::PopupMenu menu;
    showContextMenu (e, menu);
}

int KestruneEditor::getControlParameterIndex (juce::Component& component)
{
    if (auto* bound = dynamic_cast<ParamManagerComponent*> (&component))
        return bound->parameterIndex;

    for (const auto& [c, index] : controlBindings)
        if (c == &component && c->isShowing())
            return index;

    return -1;
}

void KestruneEditor::addParameterControl (juce::Component* component, int parameterIndex)
{
    controlBindings.emplace_back (component, parameterIndex);
}
