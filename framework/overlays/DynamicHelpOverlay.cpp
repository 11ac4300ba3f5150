#include "framework/overlays/DynamicHelpOverlay.h"

#include "framework/platform/PlatformServices.h"
#include "framework/typefaces/SharedTypefaces.h"

#include <cmath>
#include <utility>

namespace kestrune
{
DynamicHelpOverlay::DynamicHelpOverlay (const juce::File& userHelpFile)
{
    sources.loadEmbedded();
    setInterceptsMouseClicks (false, false);

    userFileError = sources.loadUserFile (userHelpFile);

    tip.owner = this;

    // Asked once per help mode: a compositing manager rarely comes or goes meanwhile.
    tip.setSeeThrough (!WindowShaper::needsShaping());

    if (!tip.isSeeThrough())
        tipShape = std::make_unique<WindowShaper> (tip, [this] { return tip.getBodyOutline(); });

    // Without a display (headless tests) there is no desktop to put the tip on; the tracking
    // and the tip's contents work all the same.
    if (!juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        tip.addToDesktop (tipWindowStyle, nullptr);
        tip.setAlwaysOnTop (true);
    }

    startTimer (100);
}

DynamicHelpOverlay::~DynamicHelpOverlay()
{
    stopTimer();
}

void DynamicHelpOverlay::parentHierarchyChanged()
{
    // The box is centred on the overlay, so it waits until the overlay lies in the editor.
    if (userFileError.isEmpty() || getParentComponent() == nullptr)
        return;

    const auto error = std::exchange (userFileError, juce::String());

    if (auto* boxes = kestrune::platform().messageBoxes)
        boxes->showMessage (juce::MessageBoxIconType::NoIcon, "Help.json Error", error, "Ok", this, {});
}

void DynamicHelpOverlay::resized()
{
    tip.maxWidth = juce::jmin (360, (int) (getWidth() / 2.4));
    repaint();
    tracking.forgetRegions();
}

void DynamicHelpOverlay::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);

    overlayLookAndFeel.scale = newScale;
    tip.bubbleLookAndFeel.scale = newScale;
    tip.scale = newScale;
    tip.textEditor.applyFontToAllText (getRegularFont ((float) kestrune::scaledLength (14.0f, newScale)), true);
    tip.repaint();
}

void DynamicHelpOverlay::addHelpRegion (juce::Rectangle<int> area, const juce::String& helpId, int tipSide)
{
    regions.push_back ({ area, helpId, tipSide });
}

void DynamicHelpOverlay::clearHelpRegions()
{
    regions.clear();
    regions.shrink_to_fit();
}

void DynamicHelpOverlay::timerCallback()
{
    HelpHoverTracker::Tick input;
    auto* peer = getPeer();
    input.focused = peer != nullptr && peer->isFocused();

    auto& desktop = juce::Desktop::getInstance();
    input.clickCounter = desktop.getMouseButtonClickCounter();
    input.wheelCounter = desktop.getMouseWheelMoveCounter();

    const auto mouse = desktop.getMainMouseSource().getScreenPosition();
    input.mouse = getLocalPoint (nullptr, juce::Point<int> (juce::roundToInt (mouse.x), juce::roundToInt (mouse.y)));
    input.buttonDown = desktop.getMainMouseSource().getCurrentModifiers().isAnyMouseButtonDown();

    track (input);
}

void DynamicHelpOverlay::track (const HelpHoverTracker::Tick& input)
{
    if (input.focused)
        placeTipWindow();

    tracking.tick (input, regions, *this);
}

void DynamicHelpOverlay::placeTipWindow()
{
    tip.setBounds (localAreaToGlobal (tip.updatePlacement().expanded (tip.getWindowMargin())));
}

bool DynamicHelpOverlay::isTipVisible() const
{
    return tip.isVisible();
}

void DynamicHelpOverlay::hideTip()
{
    tip.setVisible (false);
}

void DynamicHelpOverlay::showRegionHelp()
{
    const int index = tracking.hoveredRegion;
    const bool known = juce::isPositiveAndBelow (index, (int) regions.size());
    const auto text = sources.lookUp (known ? regions[(size_t) index].helpId : juce::String());

    if (text.title.isEmpty())
        return;

    tip.tipSide = known ? regions[(size_t) index].tipSide : -1;
    tip.regionArea = known ? regions[(size_t) index].area : juce::Rectangle<int>();
    tip.title = text.title;

    auto& editor = tip.textEditor;
    editor.setText (text.description, true);

    // Sized twice: JUCE wraps the text to the width, then the height follows the wrapped text.
    const int width = (int) (((float) tip.maxWidth - 18.0f + 0.5f) * scale);
    editor.setSize (width, (int) (scale * 200.5f));
    editor.setSize (width, editor.getTextHeight() + 2);
    editor.setScrollbarsShown (false);

    placeTipWindow();

    // A source can silence a region with this title: placed and counted as shown, but unseen.
    tip.setAlpha (text.title == "*BLIND*" ? 0.0f : 1.0f);
    tip.setVisible (true);
    editor.setVisible (true);
    tip.repaint();
}
} // namespace kestrune
