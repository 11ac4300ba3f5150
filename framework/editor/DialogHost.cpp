/*
 * Creates, replaces and closes the banner, the dialog window and the curtain that lie over an
 * editor. Showing a banner or a dialog closes its predecessor, then registers this host for close
 * messages and answers for action strings. Close messages return through changeListenerCallback or
 * dialogClosed, which match the sender by address before deleting anything. Scale and strip height
 * must be set before placeInfoBanner, which derives the banner's height from both.
 */
#include "framework/editor/DialogHost.h"

namespace kestrune
{
DialogHost::DialogHost (juce::Component& e, juce::ActionListener& a) : editor (e), answers (a)
{
    curtain.setPaintingIsUnclipped (true);
}

DialogHost::~DialogHost()
{
    deleteDialogWindow();
    removeInfoBanner();
}

void DialogHost::addCurtain()
{
    curtain.setAlwaysOnTop (true);
    editor.addAndMakeVisible (curtain);
}

// Frames other than 3 and 4 change nothing. JUCE keeps alpha in 8 bits, so 128/255 reads back
// exactly and the comparison stops repeated calls.
void DialogHost::frameCurtain (int frameCount)
{
    if (frameCount == 4)
    {
        editor.removeChildComponent (&curtain);
    }
    else if (frameCount == 3 && curtain.getAlpha() != 128.0f / 255.0f)
    {
        // setAlpha tells the curtain itself (alphaChanged).
        curtain.setAlpha (128.0f / 255.0f);
    }
}

void DialogHost::showInfoBanner (juce::Colour colour, const juce::String& message, const juce::String& action,
                                 int autoCloseMs, bool removedOnPrepare, float scale, int height)
{
    auto banner = std::make_unique<InfoBanner> (colour, message, action, autoCloseMs);
    banner->setBounds (0, 0, editor.getWidth(), height);

    // The old banner goes only once the new one is built.
    removeInfoBanner();

    infoBanner = std::move (banner);
    infoBanner->addChangeListener (this);
    infoBanner->addActionListener (&answers);
    bannerRemovedOnPrepare = removedOnPrepare;

    infoBanner->setScale (scale);
    bannerStripHeight = height;
    placeInfoBanner (editor.getWidth());
    // setBounds calls resized only when the size changes. If the banner's height is still the one
    // first set, the new scale reaches the layout only through this call.
    infoBanner->resized();
    // Above the toolbar; the curtain, always on top, stays above it.
    editor.addAndMakeVisible (*infoBanner);
}

void DialogHost::showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay, float scale)
{
    if (overlay == nullptr)
        return;

    deleteDialogWindow();

    // Taken before the move below, which empties overlay.
    dialogOverlay = overlay.get();
    dialogWindow = std::make_unique<KSNDialog> (std::move (overlay), scale);
    dialogWindow->centreAroundComponent (&editor, dialogWindow->getWidth(), dialogWindow->getHeight());

    dialogOverlay->addChangeListener (this);
    dialogOverlay->addActionListener (&answers);
    dialogWindow->addListener (this);
}

void DialogHost::holdOverlayWithoutWindow (WindowOverlay& overlay, float scale)
{
    deleteDialogWindow();
    dialogOverlay = &overlay;
    // setScale reaches an overlay only while a window is open, so this one gets its scale here.
    dialogOverlay->setScale (scale);
    dialogOverlay->addChangeListener (this);
    dialogOverlay->addActionListener (&answers);
}

void DialogHost::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A banner closes only itself: an open dialog keeps what the user typed.
    if (infoBanner != nullptr && source == infoBanner.get())
        removeInfoBanner();
    else if (dialogOverlay != nullptr && source == dialogOverlay)
        deleteDialogWindow();
}

void DialogHost::dialogClosed (KSNDialog* dialog)
{
    if (dialog != nullptr && dialog == dialogWindow.get())
        deleteDialogWindow();
}

void DialogHost::removeInfoBanner()
{
    if (infoBanner == nullptr)
        return;

    editor.removeChildComponent (infoBanner.get());
    infoBanner->setLookAndFeel (nullptr);
    infoBanner.reset();
}

void DialogHost::deleteDialogWindow()
{
    // The window owns its overlay: both go in one step.
    dialogOverlay = nullptr;
    // reset clears the pointer before the window's destructor runs, so a dialogClosed call made
    // during destruction matches nothing.
    dialogWindow.reset();
}

void DialogHost::placeInfoBanner (int width)
{
    if (infoBanner != nullptr)
        infoBanner->setBounds (0, 0, width, infoBanner->getHeightFor (width, bannerStripHeight));
}

void DialogHost::setScale (float scale)
{
    if (infoBanner != nullptr)
    {
        infoBanner->setScale (scale);
        placeInfoBanner (editor.getWidth());
    }

    if (dialogWindow != nullptr)
    {
        dialogWindow->setScale (scale);

        if (dialogOverlay != nullptr)
            dialogOverlay->setScale (scale);
    }
}

void DialogHost::layOut (int width, int height, int toolbarHeight)
{
    curtain.setBounds (0, 0, width, height);

    // Kept for setScale, which places the banner again without being given a height.
    bannerStripHeight = toolbarHeight;
    placeInfoBanner (width);
}
} // namespace kestrune
