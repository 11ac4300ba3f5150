/*
 * Checks that a text editor given focus by a click keeps its caret and selects nothing, even with
 * select-all-on-focus switched on, and saves pictures of it at three scales. The focus handler is
 * called directly, so the test needs no window and no real click.
 */
#include "framework/widgets/BetterTextEditor.h"

#include "framework/lookandfeel/LfTextEditor.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"

#include <gtest/gtest.h>

namespace kestrune
{
TEST (BetterTextEditorTest, GainingFocusSelectsNothing)
{
    BetterTextEditor field ("presetNameEditor");
    field.setSelectAllWhenFocused (true);
    field.setText ("My preset", false);
    field.setCaretPosition (3);

    field.focusGained (juce::Component::focusChangedByMouseClick);

    EXPECT_TRUE (field.getHighlightedRegion().isEmpty());
    EXPECT_EQ (field.getCaretPosition(), 3);
    EXPECT_EQ (field.getName(), "presetNameEditor");
    EXPECT_EQ (field.getPasswordCharacter(), 0);
}

TEST (BetterTextEditorTest, Snapshots)
{
    LfTextEditor lookAndFeel;
    BetterTextEditor field ("presetNameEditor");
    field.setLookAndFeel (&lookAndFeel);

    for (auto scale : { 1.0f, 1.25f, 1.5f })
    {
        lookAndFeel.scale = scale;
        field.setFont (getRegularFont (14.0f * scale));
        field.setText ("My preset (2)", false);
        // The casts drop the fraction: at 1.25 the size 288.125 by 25.625 becomes 288 by 25, and
        // at 1.5 it becomes 345 by 30.
        field.setBounds (0, 0, (int) (230.5f * scale), (int) (20.5f * scale));
        kestrune::test::PaintBench::saveSnapshot (kestrune::test::PaintBench::snapshot (field), "widgets", "nameField",
                                                  scale);
    }

    field.setLookAndFeel (nullptr);
}
} // namespace kestrune
