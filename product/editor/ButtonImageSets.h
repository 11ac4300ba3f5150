#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
class KestruneTemplateAudioProcessorEditor;

/**
    The image buttons' pictures: a released and a pressed image per base name, UI scale and model
    skin, embedded as "<base>_<up|down>_<100|125|150>[_s4|_s3|_s2]_png" (no skin suffix for
    "German", model 2, and for any index outside 0..3). Scales other than exactly 1.25 and 1.5
    take the 100 % images. Message thread only.
*/

/** The resource name of one image; down selects the pressed image. */
juce::String buttonImageName (const juce::String& base, bool down, float uiScale, int skin);

/** Gives button the up and down images of base for the skin and scale, drawn at their own size
    in the button's centre; a click counts only where the image's alpha exceeds 0.5. When either
    image is missing the button keeps the images it had. */
void loadButtonImages (const juce::String& base, juce::ImageButton& button, int skin, float uiScale);

/** Every image button of the editor at the current EQ model and UI scale. */
void updateButtonImageSets (KestruneTemplateAudioProcessorEditor& editor);
} // namespace kestrune
