#include "framework/editor/KestruneEditor.h"

#include "framework/params/SettingsXml.h"

//==============================================================================
// Help mode

juce::File KestruneEditor::getUserHelpFile() const
{
    return juce::File (SettingsXml::getDataFilePath (kestruneProcessor.getName() + "_help.json"));
}

void KestruneEditor::setHelpMode (bool on)
{
    if (!on)
    {
        removeHelpOverlay();
        return;
    }

    // Built whole before the old one goes, so every source (the user file included) is read anew.
    auto overlay = std::make_unique<DynamicHelpOverlay> (getUserHelpFile());
    registerHelpRegions (overlay.get());
    overlay->setScale (uiScale);

    removeHelpOverlay();

    helpOverlay = std::move (overlay);
    helpOverlay->addChangeListener (this);
    helpOverlay->addActionListener (this);
    helpOverlay->setScale (uiScale);
    helpOverlay->setBounds (0, 0, getWidth(), getHeight());
    // Above the toolbar and the product's controls; the curtain, always on top, stays above it.
    addAndMakeVisible (*helpOverlay);

    tooltipWindow.setEnabled (false);

    // The tips follow the window's keyboard focus, and a click on a toolbar button need not
    // leave the focus with us (a host's window may keep it): take it, so the first hover
    // after "?" shows its tip.
    if (auto* peer = getPeer(); peer != nullptr && !peer->isFocused())
        peer->grabFocus();
}

void KestruneEditor::registerHelpRegions (DynamicHelpOverlay* overlay)
{
    if (overlay == nullptr)
        return;

    overlay->clearHelpRegions();

    const auto unionOf = [] (std::initializer_list<const juce::Component*> components)
    {
        juce::Rectangle<int> area;
        for (auto* c : components)
            area = area.getUnion (c->getBounds());
        return area;
    };

    overlay->addHelpRegion (unionOf ({ &undoButton, &redoButton }), "undoRedo", 0);
    overlay->addHelpRegion (unionOf ({ &presetComboBox, &nextPresetButton, &previousPresetButton }), "presetManagement",
                            0);
    overlay->addHelpRegion (unionOf ({ &copyAToBButton, &stateAButton }), "abStates", 0);
    overlay->addHelpRegion (settingsButton.getBounds(), "settings", 0);
    overlay->addHelpRegion (helpButton.getBounds(), "help", 0);
}
