#include "framework/lookandfeel/LookAndFeelFileChooser.h"

namespace kestrune
{
void LookAndFeelFileChooser::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                         juce::DirectoryContentsDisplayComponent* list,
                                                         juce::FilePreviewComponent* preview,
                                                         juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox,
                                                         juce::Button* goUpButton)
{
    juce::LookAndFeel_V4::layoutFileBrowserComponent (browser, list, preview, currentPathBox, filenameBox, goUpButton);

    constexpr int labelMargin = 4;

    if (filenameBox == nullptr)
        return;

    // The label sits left of the field and is cut at the browser's edge when the field leaves
    // it too little room: the field gives way by what the label's text needs.
    for (auto* child : browser.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child);
            label != nullptr && label->getAttachedComponent() == filenameBox)
        {
            const auto font = getLabelFont (*label);
            const auto needed = juce::roundToInt (font.getStringWidthFloat (label->getText()) + 0.5f) +
                                label->getBorderSize().getLeftAndRight();
            const auto minimumX = needed + labelMargin;

            if (filenameBox->getX() < minimumX)
                filenameBox->setBounds (filenameBox->getBounds().withLeft (minimumX));

            return;
        }
    }
}
} // namespace kestrune
