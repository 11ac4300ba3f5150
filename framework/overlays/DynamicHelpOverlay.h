#pragma once

#include "framework/overlays/AbstractOverlay.h"
#include "framework/overlays/DynamicHelpTip.h"
#include "framework/overlays/HelpHoverTracker.h"
#include "framework/overlays/HelpSources.h"
#include "framework/platform/WindowShaper.h"

#include <memory>
#include <vector>

namespace kestrune
{
/**
    Help mode: a transparent child over the whole editor that lets every click through. Every
    100 ms it follows the mouse over the help regions (refilled by the editor every frame) and
    shows the tip beside the hovered one, with texts from the help sources, which are read once
    when the overlay is built: switching help mode off and on again reads an edited user file.

    A user file that is refused or does not parse brings one "Help.json Error" box per overlay,
    shown once the overlay lies in the editor, and help mode goes on with the other sources. The overlay never asks to
   be closed. Message thread only.
*/
class DynamicHelpOverlay : public AbstractOverlay, public juce::Timer, private HelpHoverTracker::Tip
{
public:
    /** userHelpFile: the user's JSON help file (may be missing, or File() for none). */
    explicit DynamicHelpOverlay (const juce::File& userHelpFile = {});
    ~DynamicHelpOverlay() override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override;
    /** Shows the "Help.json Error" box, once, when the overlay first has a parent. */
    void parentHierarchyChanged() override;
    void setScale (float newScale) override;
    void timerCallback() override;

    void addHelpRegion (juce::Rectangle<int> area, const juce::String& helpId, int tipSide);
    void clearHelpRegions();
    const std::vector<HelpRegion>& getHelpRegions() const noexcept { return regions; }

    /** Looks up the hovered region's help and shows the tip, or nothing when no source knows
        the id ("*BLIND*" shows it fully transparent). */
    void showRegionHelp() override;

    /** One tick of hover tracking with what the desktop would report (the timer passes the
        real values). */
    void track (const HelpHoverTracker::Tick& input);

    /** The peer style the tip's window gets: temporary, ignores clicks, ignores keys. */
    static constexpr int tipWindowStyle = juce::ComponentPeer::windowIsTemporary |
                                          juce::ComponentPeer::windowIgnoresMouseClicks |
                                          juce::ComponentPeer::windowIgnoresKeyPresses;

    DynamicHelpTip tip;
    HelpSources sources;
    HelpHoverTracker tracking;

private:
    bool isTipVisible() const override;
    void hideTip() override;
    void forgetFit() override { tip.fitOffset = {}; }
    /** Places the tip's window beside its region, visible or not, so it follows a moved editor. */
    void placeTipWindow();

    std::vector<HelpRegion> regions;
    /** Without see-through pixels: keeps the tip's window cut to the body's outline. */
    std::unique_ptr<WindowShaper> tipShape;
    /** Why the user file was refused, until the box has said it. */
    juce::String userFileError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpOverlay)
};
} // namespace kestrune
