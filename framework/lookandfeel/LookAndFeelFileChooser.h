#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The look of the file chooser we show where the desktop offers none of its own (no zenity or
    kdialog). JUCE builds its chooser with the process default look, which is the overlays'
    (light text for dark dialogs) on a light grey box: unreadable fields. This one keeps JUCE's
    dark scheme throughout (light text on dark fields) and moves the file-name field right far
    enough for its label ("file:") to show whole.
*/
class LookAndFeelFileChooser : public juce::LookAndFeel_V4
{
public:
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
};
} // namespace kestrune
