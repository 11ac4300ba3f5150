#include "product/plugin/standalone/StandaloneMainWindow.h"

#include "product/plugin/standalone/StandaloneQuitSignals.h"
#include "product/plugin/standalone/StandaloneWindowLook.h"

namespace kestrune
{
namespace
{
/** JUCE ends cancelled modal windows (deleting those it owns) at its next message; its handler
    is protected, and reached through a derived class's name. */
struct ModalWindowEnds final : juce::ModalComponentManager
{
    static void now (juce::ModalComponentManager& manager)
    {
        const auto handle = &ModalWindowEnds::handleAsyncUpdate;
        (manager.*handle)();
    }
};
} // namespace

void StandaloneMainWindow::closeButtonPressed()
{
    // JUCE saves the plug-in's state first, which may wait on the disk: the quit is bounded from
    // the click.
    boundStandaloneQuit();
    juce::StandaloneFilterWindow::closeButtonPressed();
}

StandaloneMainWindow::~StandaloneMainWindow()
{
    // JUCE's window stores where it is as it goes: taken off the desktop, it is where it was last
    // shown, or, never shown, where the settings had it.
    auto at = place.place();
    auto* settings = pluginHolder->settings.get();

    if (!at.has_value() && settings != nullptr && settings->containsKey ("windowX") &&
        settings->containsKey ("windowY"))
        at = juce::Point<int> (settings->getIntValue ("windowX"), settings->getIntValue ("windowY"));

    if (at.has_value())
    {
        removeFromDesktop();
        setTopLeftPosition (*at);
    }
}

void StandaloneMainWindow::storePlace()
{
    if (auto* settings = pluginHolder->settings.get())
        place.writeTo (*settings);
}

void StandaloneMainWindow::closeModalWindows()
{
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
    {
        modal->cancelAllModalComponents();
        // Now, not at the next message: the loop has ended when the application shuts down.
        ModalWindowEnds::now (*modal);
    }
}

void StandaloneMainWindow::resized()
{
    juce::StandaloneFilterWindow::resized();

    // A repaint asked for while the window grows is clipped to the size JUCE still knows, and
    // the server's expose of the new strip can be lost (twm): once the new size has arrived,
    // the title and notice bars are painted again across the whole width.
    juce::Timer::callAfterDelay (100,
                                 [window = juce::Component::SafePointer<StandaloneMainWindow> (this)]
                                 {
                                     if (window != nullptr)
                                         window->repaint();
                                 });
}

void StandaloneMainWindow::buttonClicked (juce::Button*)
{
    // JUCE's items, numbered as its handleMenuResult takes them.
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [window = juce::Component::SafePointer<StandaloneMainWindow> (this)] (int result)
                        {
                            if (window == nullptr || result == 0)
                                return;

                            // JUCE makes the item's window here and shows it at its next paint.
                            window->handleMenuResult (result);
                            styleStandaloneWindows();
                        });
}
} // namespace kestrune
