#include "framework/overlays/KSNDialog.h"

namespace kestrune
{
KSNDialog::KSNDialog (std::unique_ptr<WindowOverlay> overlay, float uiScale)
    // Not added to the desktop by the base: its constructor would ask for a taskbar entry.
    : juce::DocumentWindow (overlay->getTitle(), juce::Colour (0xffeeeeeeu), juce::DocumentWindow::closeButton, false)
{
    setLookAndFeel (&lookAndFeel);
    addToDesktop (getDesktopWindowStyleFlags());
    setResizable (false, false);

    setScale (uiScale);
    overlay->setScale (uiScale);
    overlay->setBufferedToImage (true);

    setTitleBarTextCentred (false);
    setUsingNativeTitleBar (false);
    initialFocus = overlay->getInitialFocus();
    setContentOwned (overlay.release(), true);

    setResizable (false, false);
    setDropShadowEnabled (true);
    setOpaque (true);
    setAlwaysOnTop (true);

    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    enterModalState (false, nullptr, false);

    if (initialFocus != nullptr)
    {
        focusTriesLeft = 100;
        startTimer (20);
        focusInitialControl();
    }
}

KSNDialog::~KSNDialog()
{
    stopTimer();

    if (isCurrentlyModal (false))
        exitModalState (0);

    // The overlay and the title bar go while the look-and-feel they draw with still exists.
    clearContentComponent();
    setLookAndFeel (nullptr);
}

int KSNDialog::titleBarHeightFor (float uiScale) noexcept
{
    return (int) (30.5f * uiScale);
}

void KSNDialog::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    lookAndFeel.scale = newScale;
    setTitleBarHeight (titleBarHeightFor (newScale));
    resized();
}

void KSNDialog::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void KSNDialog::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void KSNDialog::closeButtonPressed()
{
    juce::Component::SafePointer<KSNDialog> self (this);

    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->dialogClosed (this);

        if (self == nullptr)
            return;

        // A listener may have removed itself or others: carry on below what is left.
        i = juce::jmin (i, listeners.size());
    }
}

int KSNDialog::getDesktopWindowStyleFlags() const
{
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

void KSNDialog::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow() && focusTriesLeft > 0)
        focusInitialControl();
}

void KSNDialog::focusGained (FocusChangeType cause)
{
    juce::DocumentWindow::focusGained (cause);

    // JUCE gives a window that gains the desktop's focus the focus itself, even after a field
    // in it took the focus: passed on at once, the keys that follow reach the field.
    if (initialFocus != nullptr && initialFocus->isShowing() && initialFocus->isEnabled())
        initialFocus->grabKeyboardFocus();
}

void KSNDialog::timerCallback()
{
    focusInitialControl();
}

void KSNDialog::focusInitialControl()
{
    auto* peer = getPeer();

    if (initialFocus == nullptr || focusTriesLeft <= 0 ||
        (peer != nullptr && peer->isFocused() && initialFocus->hasKeyboardFocus (false)))
    {
        focusTriesLeft = 0;
        stopTimer();
        return;
    }

    --focusTriesLeft;

    if (peer == nullptr || !isShowing())
        return;

    // JUCE gives a component the focus only inside a focused window.
    if (!peer->isFocused())
        toFront (true);

    if (peer->isFocused())
        initialFocus->grabKeyboardFocus();
}

WindowOverlay* KSNDialog::getOverlay() const
{
    return dynamic_cast<WindowOverlay*> (getContentComponent());
}
} // namespace kestrune
