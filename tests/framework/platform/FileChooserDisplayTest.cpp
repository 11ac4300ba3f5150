// The file chooser the editor opens where the desktop has no dialog of its own, shown for real
// on the virtual display while the overlays' look is the process default (as in the editor).

#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/platform/PlatformServices.h"
#include "support/ColourContrast.h"
#include "support/DisplayTest.h"
#include "support/MessagePump.h"
#include "support/PaintBench.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrune::test
{
namespace
{
// Searches depth first: a child that matches wins over its own descendants, and a child's whole
// subtree is searched before the next sibling. The parent itself is not tested, and null means no
// component of the type lies below it.
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

/** The colours painted inside a field, most frequent first, with how often each appears. */
std::vector<std::pair<juce::Colour, int>> coloursIn (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    std::vector<std::pair<juce::Colour, int>> sorted;
    for (const auto& [argb, n] : counts)
        sorted.emplace_back (juce::Colour (argb), n);
    // Colours with equal counts come in no fixed order, so the front entry means something just
    // when one colour clearly dominates.
    std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}
} // namespace

class FileChooserDisplayTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // A skip in the base SetUp merely returns from that function, so it has to be asked for
        // here before going on.
        if (IsSkipped())
            return;
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "the desktop's own chooser (zenity or kdialog) is used here";

        juce::LookAndFeel::setDefaultLookAndFeel (&overlayLook);
    }

    // The look is a member and dies with the fixture, so the default goes back to JUCE's own look
    // first. Google Test calls this after a skipped SetUp too, where resetting an unchanged
    // default changes nothing.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    LookAndFeelOverlay overlayLook;
};

TEST_F (FileChooserDisplayTest, TheExportChooserHasReadableFieldsAndItsWholeFileLabel)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto initial = folder.getFile().getChildFile ("Kestrune local data.zip");

    auto& choosers = *platform().fileChoosers;
    choosers.chooseFileToSave ("Export local data", initial, "*.zip", [] (const juce::File&) {});

    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            // Index 0 is the front modal component. Before the dialog is up the call gives null,
            // the cast keeps it null, and pumping goes on.
            dialog = dynamic_cast<juce::FileChooserDialogBox*> (
                juce::ModalComponentManager::getInstance()->getModalComponent (0));
            return dialog != nullptr && dialog->isShowing();
        }));

    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    auto* pathBox = findChild<juce::ComboBox> (*browser);
    ASSERT_NE (pathBox, nullptr);

    juce::TextEditor* nameBox = nullptr;
    juce::Label* nameLabel = nullptr;
    for (auto* child : browser->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child);
            label != nullptr && label->getAttachedComponent() != nullptr)
            if ((nameBox = dynamic_cast<juce::TextEditor*> (label->getAttachedComponent())) != nullptr)
                nameLabel = label;
    ASSERT_NE (nameLabel, nullptr);
    EXPECT_EQ (nameBox->getText(), initial.getFileName());

    // The label shows whole: inside the browser, as wide as its text needs.
    const auto font = nameLabel->getLookAndFeel().getLabelFont (*nameLabel);
    // The border counts because the label draws its text inside it: a text 60 wide with 5 on
    // either side needs 70.
    const auto needed = font.getStringWidthFloat (nameLabel->getText()) + nameLabel->getBorderSize().getLeftAndRight();
    EXPECT_GE (nameLabel->getX(), 0);
    EXPECT_GE ((float) nameLabel->getWidth(), needed) << nameLabel->getText();

    // What the fields paint: the text's colour stands out from the field's own background.
    const auto painted = dialog->createComponentSnapshot (dialog->getLocalBounds());
    PaintBench::saveSnapshot (painted, "FileChooser", "export", 1.0f);

    // Nothing of the label's text touches its left edge (a cut letter would).
    {
        // The snapshot uses the dialog's coordinates, while the label's bounds are relative to the
        // browser. The two leftmost pixel columns should then hold the background alone, which is
        // one colour.
        const auto area = dialog->getLocalArea (browser, nameLabel->getBounds());
        const auto edge = coloursIn (painted, area.withWidth (2));
        EXPECT_EQ (edge.size(), 1u) << "the label's left edge holds " << edge.size() << " colours";
    }

    for (auto* field : { static_cast<juce::Component*> (nameBox), static_cast<juce::Component*> (pathBox) })
    {
        // Cuts 3 pixels off each side so that a frame around the field is not counted with its
        // contents.
        const auto area = dialog->getLocalArea (field, field->getLocalBounds()).reduced (3);
        const auto colours = coloursIn (painted, area);
        ASSERT_GE (colours.size(), 2u);
        // Text is expected to cover fewer pixels than what lies behind it, so the most frequent
        // colour is taken as the background. The text colour is asked of the component instead,
        // because smoothed glyph edges paint blends of the two.
        const auto background = colours.front().first;
        const auto text = field == nameBox ? nameBox->findColour (juce::TextEditor::textColourId)
                                           : pathBox->findColour (juce::ComboBox::textColourId);
        EXPECT_GE (contrastRatio (text, background), 4.5)
            << field->getName() << ": text " << text.toDisplayString (true) << " on "
            << background.toDisplayString (true);
    }

    // Cancelled, it answers with no file and leaves the screen.
    std::optional<juce::File> answer;
    choosers.chooseFileToSave ("Export local data", initial, "*.zip", [&] (const juce::File& f) { answer = f; });
    ASSERT_TRUE (
        pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (0);
    EXPECT_TRUE (
        pumpMessagesUntil ([&] { return answer.has_value() && juce::Desktop::getInstance().getNumComponents() == 0; }));
    // An optional without a value does not equal an empty file, so this also fails if the callback
    // never ran.
    EXPECT_EQ (answer, juce::File());
}
} // namespace kestrune::test
