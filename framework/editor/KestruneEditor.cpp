#include "framework/editor/KestruneEditor.h"

#include "framework/files/SettingsXml.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"
#include "framework/lookandfeel/ScalableLookAndFeel.h"

namespace kestrune
{
namespace
{
/** The live editors, in the order they opened; guarded by liveEditorsLock. */
std::vector<KestruneEditor*>& liveEditors()
{
    static std::vector<KestruneEditor*> editors;
    return editors;
}
} // namespace

//==============================================================================
kestrune::LeafCriticalSection& KestruneEditor::liveEditorsLock() noexcept
{
    static kestrune::LeafCriticalSection lock;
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
float KestruneEditor::scaleFromText (const juce::String& text, float lo, float hi)
{
    // Earlier builds wrote the scale in the user's locale: "," or the Arabic decimal separator.
    const auto point = text.replaceCharacter (',', '.').replaceCharacter ((juce::juce_wchar) 0x66b, '.');
    return juce::jlimit (lo, hi, (float) point.getDoubleValue());
}

//==============================================================================
KestruneEditor::KestruneEditor (KestruneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), kestruneProcessor (p), toolbar (p), updateCheck (p), dialogs (*this, *this),
      helpMode (*this, tooltipWindow, *this, [this] (DynamicHelpOverlay* overlay) { registerHelpRegions (overlay); }),
      toolbarLookAndFeel (toolbar.toolbarLookAndFeel), helpButton (toolbar.helpButton),
      settingsButton (toolbar.settingsButton), presetComboBox (toolbar.presetComboBox),
      helpOverlay (helpMode.helpOverlay), dialogWindow (dialogs.dialogWindow), controller (p.stateController)
{
    updateCheck.readVersionBookkeeping();
    updateCheck.onStatusChanged = [this] (const juce::String& error) { updateStatusChanged (error); };

    sliderSettingsChanged = true;
    setOpaque (true);
    setPaintingIsUnclipped (false);
    contentWidth = 400;
    contentHeight = 300;

    toolbarHeight = kestrune::scaledLength (28.0f, uiScale);
    readUIScaleSetting();

    // Components without a look of their own (alert windows among them) take the overlay look;
    // the editor holds it itself, so a host's window with a look of its own leaves it alone.
    setLookAndFeel (&overlayLookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&overlayLookAndFeel);

    tooltipWindow.setLookAndFeel (&toolbar.toolbarLookAndFeel);
    tooltipWindow.setOpaque (false);

    toolbar.onHelp = [this] (bool on) { setHelpMode (on); };
    toolbar.onSettings = [this] { openSettingsPage(); };
    toolbar.onProductPage = [] { kestrune::UpdateCheck::openProductPage(); };
    toolbar.addTo (*this);

    dialogs.addCurtain();

    sliderDragActive = false;
    addKeyListener (this);

    auto& manager = controller.getManager();

    for (int i = 0; i < manager.getCount(); ++i)
        manager.getParameter (i).setDirty (ChangeBit::changedForEditor);

    {
        const juce::ScopedLock sl (liveEditorsLock());
        liveEditors().push_back (this);
    }

    setOpaque (true);
    unfocusAllComponents();

    // Our paints count with our frames against the message thread's time (FrameStamp).
    frameClock.meterPaintsOf (*this);
    frameClock.readFrameRateSetting (controller);
    frameClock.restart (*this);
}

KestruneEditor::~KestruneEditor()
{
    frameClock.stop();

    // A frame update still running (it never runs inside its own editor's destruction, but a
    // nested message loop could be holding one) gets a bounded wait, not an endless one.
    frameClock.waitForFrameUpdates (kestrune::FrameClock::frameUpdateWaitLimitMs);

    {
        const juce::ScopedLock sl (liveEditorsLock());
        auto& editors = liveEditors();
        editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());
    }

    // Open menus are drawn with editors' look-and-feels.
    juce::PopupMenu::dismissAllActiveMenus();

    updateCheck.stop();

    dialogs.deleteDialogWindow();
    helpMode.removeHelpOverlay();
    dialogs.removeInfoBanner();

    setLookAndFeel (nullptr);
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
        controller.setSharedSetting ("ui_scale", "scale", "1.0", SettingsXml::Unreadable::left);
        uiScale = 1.0f;
    }
}

//==============================================================================
void KestruneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void KestruneEditor::resized()
{
    const int W = getWidth(), H = getHeight();

    dialogs.layOut (W, H, toolbarHeight);
    toolbar.layOut (W, uiScale);
    helpMode.layOut (W, H);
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

//==============================================================================
// Help mode

juce::File KestruneEditor::getUserHelpFile() const
{
    return juce::File (SettingsXml::getDataFilePath (kestruneProcessor.getName() + "_help.json"));
}

void KestruneEditor::setHelpMode (bool on)
{
    helpMode.setHelpMode (on, uiScale, on ? getUserHelpFile() : juce::File());
}

void KestruneEditor::registerHelpRegions (DynamicHelpOverlay* overlay)
{
    if (overlay == nullptr)
        return;

    overlay->clearHelpRegions();
    toolbar.addHelpRegions (*overlay);
}
} // namespace kestrune
