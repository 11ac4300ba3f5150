/*
 * Pins down which typeface a look-and-feel hands back when it is asked for a font. Ten looks must
 * answer four different requests with the one shared regular face, whatever style, family or
 * height was asked for. Two other looks must answer a bold request with some other face. Faces are
 * compared by address, so a second copy of the regular face would not count as the shared one.
 */
#include "framework/lookandfeel/LfBubbleTextEditor.h"
#include "framework/lookandfeel/LfTextEditor.h"
#include "framework/lookandfeel/LookAndFeelBigLabel.h"
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/lookandfeel/LookAndFeelOverlayButton.h"
#include "framework/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"
#include "framework/typefaces/SharedTypefaces.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrune
{
namespace
{
// The requests vary style, family and height, so a look that honours a bold flag or a family name
// instead of its fixed face shows up in the first test.
std::vector<juce::Font> askedFonts()
{
    return { juce::Font (12.0f, juce::Font::bold), juce::Font (30.0f, juce::Font::italic),
             juce::Font ("Some Face Nobody Has", 9.0f, juce::Font::plain),
             juce::Font ("Open Sans", "Semibold", 14.0f) };
}
} // namespace

TEST (TypefaceRuleTest, TheMenuOverlayAndToolbarLooksSetEveryFontInTheSharedRegularFace)
{
    std::vector<std::unique_ptr<juce::LookAndFeel>> looks;
    looks.push_back (std::make_unique<LookAndFeelContextMenu>());
    looks.push_back (std::make_unique<LookAndFeelOverlay>());
    looks.push_back (std::make_unique<LfTextEditor>());
    looks.push_back (std::make_unique<LfBubbleTextEditor>());
    looks.push_back (std::make_unique<LookAndFeelOverlayCheckbox>());
    looks.push_back (std::make_unique<LookAndFeelOverlaySymbol>());
    looks.push_back (std::make_unique<LookAndFeelToolbar>());
    looks.push_back (std::make_unique<LookAndFeelToolbarSymbol>());
    looks.push_back (std::make_unique<LookAndFeelToolbarAB>());
    looks.push_back (std::make_unique<LookAndFeelToolbarBA>());

    const auto* shared = getSharedTypefaces().regular.get();

    for (auto& lf : looks)
        for (const auto& font : askedFonts())
            EXPECT_EQ (lf->getTypefaceForFont (font).get(), shared) << font.getTypefaceName();
}

TEST (TypefaceRuleTest, TheOverlayButtonAndBigLabelKeepTheV4Rule)
{
    LookAndFeelOverlayButton button;
    LookAndFeelBigLabel big;
    const auto* shared = getSharedTypefaces().regular.get();
    const juce::Font bold (12.0f, juce::Font::bold);

    // Inequality is the whole check here: it proves that bold is not flattened to the shared
    // regular face, but leaves open which face comes back.
    EXPECT_NE (button.getTypefaceForFont (bold).get(), shared);
    EXPECT_NE (big.getTypefaceForFont (bold).get(), shared);
}
} // namespace kestrune
