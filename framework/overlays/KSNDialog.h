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

    The title bar and its close button are drawn by the dialog's own LookAndFeelOverlay, at the
    dialog's scale. Needs a display. Message thread only.
*/
class KSNDialog : public juce::DocumentWindow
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

private:
    juce::Array<Listener*> listeners;
    LookAndFeelOverlay lookAndFeel;
    // No UI scale equals it, so the first setScale always applies.
    float scale = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KSNDialog)
};
} // namespace kestrune
