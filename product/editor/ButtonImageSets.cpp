/*
 * Picks each image button's pictures by composing a resource name from base, state, scale and
 * skin, then looking that name up among the embedded data. updateButtonImageSets walks the control
 * table's image rows and has to run again whenever the EQ model or UI scale changes, since the
 * buttons keep what they were last given.
 */
#include "product/editor/ButtonImageSets.h"

#include "framework/embedded/EmbeddedResources.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"
#include "product/ProductParameterIndex.h"
#include "product/editor/KestruneTemplateAudioProcessorEditor.h"
#include "product/editor/ProductControlTable.h"

namespace kestrune
{
namespace
{
const char* scaleSuffix (float uiScale) noexcept
{
    if (uiScale == 1.5f)
        return "_150";
    if (uiScale == 1.25f)
        return "_125";
    return "_100";
}

const char* skinSuffix (int skin) noexcept
{
    // Model 2 has no case of its own: it shares the empty suffix with out-of-range indices.
    switch (skin)
    {
        case 0:
            return "_s4";
        case 1:
            return "_s3";
        case 3:
            return "_s2";
        default:
            return "";
    }
}

juce::Image imageFromResource (const juce::String& name)
{
    int size = 0;
    const char* data = findEmbeddedResource (name.toRawUTF8(), size);
    return data != nullptr ? EmbeddedImageStore::get (data, size) : juce::Image();
}
} // namespace

juce::String buttonImageName (const juce::String& base, bool down, float uiScale, int skin)
{
    // For base "x", pressed, at scale 1.25 with skin 0, this gives "x_down_125_s4_png".
    return base + (down ? "_down" : "_up") + scaleSuffix (uiScale) + skinSuffix (skin) + "_png";
}

void loadButtonImages (const juce::String& base, juce::ImageButton& button, int skin, float uiScale)
{
    const auto up = imageFromResource (buttonImageName (base, false, uiScale, skin));
    const auto down = imageFromResource (buttonImageName (base, true, uiScale, skin));

    // Both images are checked before the button is touched, so it never mixes two skins.
    if (!up.isValid() || !down.isValid())
        return;

    const auto none = juce::Colours::transparentBlack;
    // The released image also serves as the mouse-over image, so hovering changes nothing.
    button.setImages (false, false, false, up, 1.0f, none, up, 1.0f, none, down, 1.0f, none, 0.5f);
}

void updateButtonImageSets (KestruneTemplateAudioProcessorEditor& editor)
{
    const int skin = editor.controller.getManager().getParameter (ParamIndex::eqModel).getIntValue();
    const float s = editor.uiScale;

    // Each image row must name an ImageButton member, the type std::get asks for here.
    for (const auto* row : ProductControlTable::imageRows())
        loadButtonImages (row->imageSet,
                          editor.*std::get<juce::ImageButton ProductControlTable::Editor::*> (row->member), skin, s);
}
} // namespace kestrune
