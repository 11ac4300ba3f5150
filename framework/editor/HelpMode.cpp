#include "framework/editor/HelpMode.h"

namespace kestrune
{
HelpMode::HelpMode (juce::Component& e, juce::TooltipWindow& tooltips, juce::ActionListener& a,
                    RegisterRegions registerRegions)
    : editor (e), tooltipWindow (tooltips), answers (a), registerHelpRegions (std::move (registerRegions))
{
}

HelpMode::~HelpMode()
{
    removeHelpOverlay();
}

void HelpMode::setHelpMode (bool on, float scale, const juce::File& userHelpFile)
{
    if (!on)
    {
        removeHelpOverlay();
        return;
    }

    // Built whole before the old one goes, so every source (the user file included) is read anew.
    auto overlay = std::make_unique<DynamicHelpOverlay> (userHelpFile);
    registerHelpRegions (overlay.get());
    overlay->setScale (scale);

    removeHelpOverlay();

    helpOverlay = std::move (overlay);
    helpOverlay->addChangeListener (this);
    helpOverlay->addActionListener (&answers);
    helpOverlay->setScale (scale);
    helpOverlay->setBounds (0, 0, editor.getWidth(), editor.getHeight());
    // Above the toolbar and the product's controls; the curtain, always on top, stays above it.
    editor.addAndMakeVisible (*helpOverlay);

    tooltipWindow.setEnabled (false);

    // The tips follow the window's keyboard focus, and a click on a toolbar button need not
    // leave the focus with us (a host's window may keep it): take it, so the first hover
    // after "?" shows its tip.
    if (auto* peer = editor.getPeer(); peer != nullptr && !peer->isFocused())
        peer->grabFocus();
}

void HelpMode::removeHelpOverlay()
{
    if (helpOverlay == nullptr)
        return;

    editor.removeChildComponent (helpOverlay.get());
    helpOverlay.reset();
    tooltipWindow.setEnabled (true);
}

void HelpMode::frameUpdate()
{
    if (helpOverlay != nullptr)
        registerHelpRegions (helpOverlay.get());
}

void HelpMode::setScale (float scale)
{
    if (helpOverlay != nullptr)
        helpOverlay->setScale (scale);
}

void HelpMode::layOut (int width, int height)
{
    if (helpOverlay != nullptr)
    {
        helpOverlay->setBounds (0, 0, width, height);
        helpOverlay->repaint();
    }
}

void HelpMode::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (helpOverlay != nullptr && source == helpOverlay.get())
        removeHelpOverlay();
}
} // namespace kestrune
