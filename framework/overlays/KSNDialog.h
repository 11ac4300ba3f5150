#pragma once

#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/overlays/WindowOverlay.h"

#include <limits>
#include <memory>

namespace kestrune
{
/**
    The desktop window that shows one WindowOverlay: the overlay's title in a title bar with a
    close button only, modal, always on top, never on the taskbar. Building it puts it on the
    desktop, centred on the screen, shown and modal; the editor then centres it on itself and
    listens to it and to the overlay. The dialog owns the overlay; the editor owns the dialog.

    The overlay's initial focus (its name field) gets the keyboard focus once the window has it:
    the window manager maps a new window in its own time and drops the focus requests made
    before, so the dialog asks again when it becomes the active window and on a short timer,
    until the field has the focus or about two seconds have passed; and whenever the window
    itself would take the focus (JUCE's choice when the desktop's focus arrives), the field
    takes it.

    The title bar and its close button are drawn by the dialog's own LookAndFeelOverlay, at the
    dialog's scale. Needs a display. Message thread only.
*/
class KSNDialog : public juce::DocumentWindow, private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The dialog's close button was pressed; the listener may delete the dialog. */
        virtual void dialogClosed (KSNDialog* dialog) = 0;
    };

    KSNDialog (std::unique_ptr<WindowOverlay> overlay, float uiScale);
    ~KSNDialog() override;

    /** When the scale changed: the look-and-feel's scale, a title bar int(30.5 x scale) high
        (30, 38, 45) and the window laid out again. The overlay is the caller's to rescale. */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** Appends the listener unless it is there already. */
    void addListener (Listener*);
    void removeListener (Listener*);

    /** Tells the listeners, last added first; stops as soon as one deletes the dialog. */
    void closeButtonPressed() override;

    /** DocumentWindow's flags without the taskbar entry. */
    int getDesktopWindowStyleFlags() const override;

    /** The overlay the dialog shows and owns. */
    WindowOverlay* getOverlay() const;

    /** The title bar height at a UI scale: int(30.5 x scale). */
    static int titleBarHeightFor (float uiScale) noexcept;

    void activeWindowStatusChanged() override;
    void focusGained (FocusChangeType cause) override;

private:
    void timerCallback() override;
    /** One more step towards the initial focus: the window's focus, then the field's. */
    void focusInitialControl();

    juce::Array<Listener*> listeners;
    juce::Component::SafePointer<juce::Component> initialFocus;
    int focusTriesLeft = 0;
    LookAndFeelOverlay lookAndFeel;
    // No UI scale equals it, so the first setScale always applies.
    float scale = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KSNDialog)
};
} // namespace kestrune
