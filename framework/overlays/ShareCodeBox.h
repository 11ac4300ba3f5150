#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The share dialog's box that shows a code: a read-only juce::TextEditor that breaks every run
    of more than maxRun characters without a blank with a line end, and gives whoever copies from
    it (the copy key, its menu) the code itself, those line ends left out, through
    kestrune::platform()'s clipboard.

    JUCE's editor lays out a run wider than the box anew from each line's start to the run's end,
    in time that grows with the square of the run: a code of one band model 62,000 characters
    long held the message thread for seconds. A code holds no line end of its own (it is one line
    of XML), so the ones shown are told apart without a record of them. Message thread only.
*/
class ShareCodeBox : public juce::TextEditor
{
public:
    /** About half the box's width in a code's characters, at every scale: JUCE seldom breaks a
        run itself, and one it breaks is short. */
    static constexpr int maxRun = 40;

    ShareCodeBox();

    /** Shows code, broken as above. */
    void setCode (const juce::String& code);

    /** The code as it was given. */
    const juce::String& getCode() const noexcept { return code; }

    /** code with a line end after every maxRun characters of a run without a blank. */
    static juce::String shownForm (const juce::String& code);

    /** The selection as code: the line ends shown left out. */
    juce::String getSelectedCode() const;

    bool keyPressed (const juce::KeyPress& key) override;
    void performPopupMenuAction (int menuItemId) override;

private:
    void copySelectedCode() const;

    juce::String code;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShareCodeBox)
};
} // namespace kestrune
