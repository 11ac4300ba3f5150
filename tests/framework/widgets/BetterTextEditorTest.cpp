#include "framework/widgets/BetterTextEditor.h"

#include <gtest/gtest.h>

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
