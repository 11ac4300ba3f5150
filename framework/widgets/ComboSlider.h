#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    A combo box whose selection also steps by dragging (51 unscaled pixels per item, down for the
    next item) and by the mouse wheel (a notch up selects the item above), and whose list opens on
    release instead of on press, so a drag never flashes the list open. An Alt-press selects the
    first item. Selections it makes reach the combo box listeners asynchronously. Message thread
    only.
*/
class ComboSlider : public juce::ComboBox
{
public:
    /** Pixels the pointer travels for one step of the selection. */
    static constexpr int dragStepPixels = 51;

    ComboSlider();
    ~ComboSlider() override;

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    juce::Point<int> dragReference;
    bool stepped = false;
    bool menuJustOpened = false;
    bool altClicked = false;

private:
    /** Selects the item at index when there is one; false otherwise. */
    bool selectItemIndex (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboSlider)
};
} // namespace kestrune
