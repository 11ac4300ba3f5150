#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
// The GUI harness runs headless: a message manager exists and components can be painted.
TEST (GuiHarnessTest, PaintsAComponentWithoutADisplay)
{
    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    juce::Label label ("l", "text");
    label.setSize (40, 20);
    const auto image = label.createComponentSnapshot (label.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 40);
}
} // namespace kestrune
