#pragma once

#include "framework/overlays/InfoBanner.h"
#include "framework/overlays/KSNDialog.h"
#include "framework/overlays/WindowOverlay.h"

#include <memory>

namespace kestrune
{
/**
    What an editor lays over itself or opens beside it, one of each at a time: the information
    banner over the toolbar, the modal dialog window with its overlay, and the black curtain over
    the first frames.

    The host listens for the wish to close (a change message from the banner or the dialog's
    overlay, the dialog window's close button) and closes only the sender; the answers (action
    strings) go to the editor. Message thread only.
*/
class DialogHost : public juce::ChangeListener, public KSNDialog::Listener
{
public:
    /** Black cover over the whole editor for the first frames. */
    class Curtain : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000)); }
        void resized() override {}
    };

    /** editor shows the banner and the curtain as children and places the dialog; answers
        hears every action string. */
    DialogHost (juce::Component& editor, juce::ActionListener& answers);
    ~DialogHost() override;

    /** Adds the curtain as the editor's child, always on top. */
    void addCurtain();
    /** The curtain of frame frameCount: half transparent at the third, gone at the fourth. */
    void frameCurtain (int frameCount);

    /** Shows a banner over the toolbar (height: the toolbar's, or more for a text that wraps),
        replacing the current one. autoCloseMs 0 keeps it. */
    void showInfoBanner (juce::Colour colour, const juce::String& message, const juce::String& action, int autoCloseMs,
                         bool removedOnPrepare, float scale, int height);
    /** Shows the overlay in a new modal dialog window centred on the editor, replacing the open
        one. */
    void showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay, float scale);
    /** Makes overlay, owned elsewhere, the open dialog without a desktop window (tests). */
    void holdOverlayWithoutWindow (WindowOverlay& overlay, float scale);

    void removeInfoBanner();
    void deleteDialogWindow();
    /** The banner, the open dialog and its overlay take the UI scale. */
    void setScale (float scale);
    /** The curtain over the editor, the banner over the toolbar. */
    void layOut (int width, int height, int toolbarHeight);

    /** A banner or a dialog overlay that closes closes only itself. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void dialogClosed (KSNDialog* dialog) override;

    InfoBanner* getInfoBanner() const noexcept { return infoBanner.get(); }
    KSNDialog* getDialogWindow() const noexcept { return dialogWindow.get(); }
    WindowOverlay* getDialogOverlay() const noexcept { return dialogOverlay; }
    bool isBannerRemovedOnPrepare() const noexcept { return bannerRemovedOnPrepare; }

    Curtain curtain;
    std::unique_ptr<KSNDialog> dialogWindow;

private:
    juce::Component& editor;
    juce::ActionListener& answers;
    /** Owned by dialogWindow (or by a test); null whenever it is. */
    WindowOverlay* dialogOverlay = nullptr;
    std::unique_ptr<InfoBanner> infoBanner;
    bool bannerRemovedOnPrepare = false;
    /** The toolbar's height, the least a banner takes. */
    int bannerStripHeight = 0;

    /** The banner across the editor's width, as high as its text needs at its scale. */
    void placeInfoBanner (int width);

    JUCE_DECLARE_NON_COPYABLE (DialogHost)
};
} // namespace kestrune
