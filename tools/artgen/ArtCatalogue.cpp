/*
 * Builds the complete list of generated files in memory, and writes nothing to disk itself. Nested
 * loops over button kinds, scales and skins call the drawing functions, and two small helpers
 * derive names and wrap the resulting bytes as items. The loops fix the order of the list.
 */
#include "tools/artgen/ArtCatalogue.h"

#include "tools/artgen/ArtCanvas.h"
#include "tools/artgen/ArtSkin.h"
#include "tools/artgen/BackgroundArt.h"
#include "tools/artgen/ButtonArt.h"
#include "tools/artgen/ControlArt.h"
#include "tools/artgen/KnobArt.h"
#include "tools/artgen/ShapeArt.h"

namespace kestrune
{
const juce::StringArray& artGroups()
{
    static const juce::StringArray groups{ "Buttons", "Backgrounds", "Knob", "Small" };
    return groups;
}

namespace
{
// Tells addPng whether an image also gets its name without the extension as a second symbol.
enum class Alias
{
    none,
    stem
};

void add (std::vector<ArtItem>& items, const juce::String& fileName, const juce::String& group, juce::MemoryBlock data,
          const juce::String& alias = {})
{
    // The symbol is the file name with dots turned into underscores, so a path without an
    // extension keeps its name unchanged.
    items.push_back ({ fileName, fileName.replaceCharacter ('.', '_'), group, std::move (data), alias });
}

void addPng (std::vector<ArtItem>& items, const juce::String& stem, const juce::String& group, const juce::Image& image,
             Alias alias = Alias::none)
{
    // With Alias::stem, "fieldImage100" gives the file fieldImage100.png, the symbol
    // fieldImage100_png and the alias fieldImage100.
    add (items, stem + ".png", group, ArtCanvas::encodePng (image), alias == Alias::stem ? stem : juce::String());
}
} // namespace

std::vector<ArtItem> drawAllArt()
{
    std::vector<ArtItem> items;

    // Each kind yields 2 states * 3 scales * 4 skins = 24 images.
    for (const auto& kind : buttonKinds())
        for (const bool down : { false, true })
            for (const auto& scale : artScales())
                for (const auto& skin : artSkins())
                    addPng (items,
                            juce::String (kind.base) + (down ? "_down_" : "_up_") + scale.suffix + skin.buttonSuffix,
                            "Buttons", drawButton (kind, down, scale.factor, skin));

    for (const auto& scale : artScales())
    {
        for (const auto& skin : artSkins())
            addPng (items, juce::String ("background") + skin.model + scale.suffix, "Backgrounds",
                    drawBackground (skin, scale.factor));

        // The strip and the field don't depend on the skin, so they are drawn once per scale,
        // outside the skin loop.
        addPng (items, juce::String ("ledStrip") + scale.suffix, "Small", drawLedStrip (scale.factor));
        addPng (items, juce::String ("fieldImage") + scale.suffix, "Small", drawField (scale.factor), Alias::stem);
    }

    addPng (items, "knobTextureImage", "Knob", drawKnobTexture(), Alias::stem);
    addPng (items, "knobHighlightImage", "Knob", drawKnobHighlight(), Alias::stem);
    addPng (items, "comboGlowImage", "Small", drawGlow(), Alias::stem);
    add (items, "mouseShapePath", "Small", pathData (makeMouseShape()));
    add (items, "emblemPath", "Small", pathData (makeEmblemShape()));
    return items;
}
} // namespace kestrune
