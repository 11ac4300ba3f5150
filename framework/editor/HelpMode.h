#pragma once

#include "framework/overlays/DynamicHelpOverlay.h"

#include <functional>
#include <memory>

namespace kestrune
{
/**
    An editor's help mode: while it is on, a DynamicHelpOverlay over the whole editor shows the
    help of the hovered region and the editor's ordinary tooltips are off.

    Every start builds a fresh overlay, so every help source (the user's file included) is read
    anew. The overlay asks to be closed with a change message, which this part hears; its answers
    (action strings) go to the editor. Message thread only.
*/
class HelpMode : private juce::ChangeListener
{
public:
    /** Fills an overlay's regions: the editor's registerHelpRegions. */
    using RegisterRegions = std::function<void (DynamicHelpOverlay*)>;

    /** editor holds the overlay as a child; tooltips are off while help mode is on. */
    HelpMode (juce::Component& editor, juce::TooltipWindow& tooltips, juce::ActionListener& answers,
              RegisterRegions registerRegions);
    ~HelpMode() override;

    /** On (a fresh overlay over the editor, reading userHelpFile among the sources) or off. */
    void setHelpMode (bool on, float scale, const juce::File& userHelpFile);
    /** Help mode off: the overlay goes and the tooltips come back. */
    void removeHelpOverlay();
    /** The regions again, at every frame while help mode is on. */
    void frameUpdate();
    void setScale (float scale);
    /** Over the whole editor. */
    void layOut (int width, int height);

    bool isOn() const noexcept { return helpOverlay != nullptr; }

    /** Closes the overlay when it asks to be closed. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Present exactly while help mode is on. */
    std::unique_ptr<DynamicHelpOverlay> helpOverlay;

private:
    juce::Component& editor;
    juce::TooltipWindow& tooltipWindow;
    juce::ActionListener& answers;
    RegisterRegions registerHelpRegions;

    JUCE_DECLARE_NON_COPYABLE (HelpMode)
};
} // namespace kestrune
