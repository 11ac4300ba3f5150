/*
 * Implements the desktop services behind the abstract interfaces and hands them out through one
 * table of pointers that lives for the whole process. Callers reach a service through platform(),
 * whose table is built on the first call; ScopedPlatformServices overwrites slots in that same
 * table and later puts its copy back. Opening an address and revealing a folder share one
 * LauncherWatch, while startDetachedProcess uses only its static go-between and no thread. Boxes
 * and choosers return before the user has answered, so their results arrive through callbacks.
 */
#include "framework/platform/PlatformServices.h"

#include "framework/lookandfeel/LookAndFeelFileChooser.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/platform/LauncherWatch.h"
#include "framework/platform/WindowAboveOwner.h"
#include "framework/platform/WindowShaper.h"
#include "framework/platform/X11Windows.h"
#include "framework/text/AsciiCase.h"

#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrune
{
namespace
{
class SystemClipboardService final : public Clipboard
{
public:
    void copyText (const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard (text); }
    juce::String readText() override { return juce::SystemClipboard::getTextFromClipboard(); }
};

class DesktopLauncher final : public UrlLauncher
{
public:
    explicit DesktopLauncher (LauncherWatch& watchIn) : watch (watchIn) {}

    bool launch (const juce::String& address, std::function<void()> onLaterFailure) override
    {
        // The address is checked first, so a refused one starts no process and drops
        // onLaterFailure: the caller learns of it from the false alone. An accepted address begins
        // with its scheme, so xdg-open cannot take it for an option.
        return isLaunchableAddress (address) && watch.start ({ "xdg-open", address }, std::move (onLaterFailure));
    }

private:
    // Not owned: the watch must outlive this service, which the order of the statics in
    // realServices ensures.
    LauncherWatch& watch;
};

class DesktopFolderReveal final : public FolderReveal
{
public:
    explicit DesktopFolderReveal (LauncherWatch& watchIn) : watch (watchIn) {}

    bool reveal (const juce::File& folder, std::function<void()> onLaterFailure) override
    {
        // Without the directory check a path to a plain file would reach xdg-open, which would
        // open the file in its program instead of showing a folder.
        return folder.isDirectory() &&
               watch.start ({ "xdg-open", folder.getFullPathName() }, std::move (onLaterFailure));
    }

private:
    LauncherWatch& watch;
};

class AlertWindowBoxes final : public MessageBoxes
{
public:
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& buttonText, juce::Component* associatedComponent,
                      std::function<void()> onClosed) override
    {
        // With a single button the result number tells nothing, so the wrapper drops it.
        show (icon, title, message, { buttonText }, associatedComponent,
              [onClosed = std::move (onClosed)] (int)
              {
                  if (onClosed)
                      onClosed();
              });
    }

    void showOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                       const juce::String& okText, const juce::String& cancelText, juce::Component* associatedComponent,
                       std::function<void (bool)> onResult) override
    {
        // With two buttons the first returns 1 and the second 0.
        show (icon, title, message, { okText, cancelText }, associatedComponent,
              [onResult = std::move (onResult)] (int result)
              {
                  // Anything but 1 counts as cancel, so a box dismissed with 0 without a click on
                  // a button answers false too.
                  if (onResult)
                      onResult (result == 1);
              });
    }

private:
    /** What juce::AlertWindow::showAsync does, with two steps between building the box and
        showing it: the box is kept above the window it belongs to (a separate always-on-top
        window over an always-on-top dialog would otherwise slide behind it); and where no
        compositing manager runs, a box in the overlays' look is made opaque and its window cut
        to the box's rounded outline, so its frame and corners do not show black. */
    static void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::StringArray& buttons, juce::Component* associatedComponent,
                      std::function<void (int)> onResult)
    {
        auto& look = associatedComponent != nullptr ? associatedComponent->getLookAndFeel()
                                                    : juce::LookAndFeel::getDefaultLookAndFeel();
        // StringArray gives an empty string for an index past its end, so one button arrives as
        // its text, two empty strings and a count of 1.
        std::unique_ptr<juce::AlertWindow> box (look.createAlertWindow (
            title, message, buttons[0], buttons[1], buttons[2], icon, buttons.size(), associatedComponent));

        // Shared rather than unique because the callback below captures it, and a std::function
        // needs a copyable lambda. It stays null when the window needs no cutting.
        std::shared_ptr<WindowShaper> shape;
        auto* overlayLook = dynamic_cast<LookAndFeelOverlay*> (&box->getLookAndFeel());

        if (overlayLook != nullptr && WindowShaper::needsShaping())
        {
            // Set before the shaper is made, because the shaper's constructor cuts the native
            // window as it stands at that moment.
            box->setOpaque (true);
            shape = std::make_shared<WindowShaper> (
                *box,
                [window = box.get(), overlayLook]
                {
                    // Runs again after each change of size or native window, so it reads the box's
                    // size at the call instead of capturing it.
                    return pixelsInside (overlayLook->getAlertBoxOutline (window->getWidth(), window->getHeight()),
                                         window->getWidth(), window->getHeight());
                });
        }

        std::shared_ptr<WindowAboveOwner> above;
        // Looked up before enterModalState: with no associated component ownerFor takes the front
        // modal component, which must still be the dialog underneath and not this box. The last
        // test keeps a box from becoming its own owner.
        if (auto* owner = WindowAboveOwner::ownerFor (associatedComponent); owner != nullptr && owner != box.get())
            above = std::make_shared<WindowAboveOwner> (*box, *owner);

        // The shape and the stacking go with the answer; the box itself is JUCE's to delete.
        box->enterModalState (true,
                              juce::ModalCallbackFunction::create (
                                  [onResult = std::move (onResult), shape, above] (int result) mutable
                                  {
                                      // show has returned by now, so these captures hold the last
                                      // references: resetting them ends the timer and both
                                      // component watchers before onResult runs, which may well
                                      // open another box. The resets are why the lambda is
                                      // mutable.
                                      above.reset();
                                      shape.reset();
                                      if (onResult)
                                          onResult (result);
                                  }),
                              true);
        // enterModalState was told to delete the box on dismissal; if the unique_ptr still owned
        // it here, the box would be destroyed as soon as it opened.
        box.release();
    }
};

/** JUCE's own chooser, as juce::FileChooser shows it without a desktop dialog, but in a look of
    its own: juce::FileChooser would take the process default (the overlays' look, whose light
    text is unreadable on the chooser's light grey). */
class ReadableFileChooser
{
public:
    // Flags without canSelectFiles give an empty file pattern, and flags without
    // canSelectDirectories an empty folder pattern. Both choosers below pass canSelectFiles alone,
    // so patterns applies to files and the folder pattern is empty.
    ReadableFileChooser (const juce::String& title, const juce::File& initial, const juce::String& patterns, int flags,
                         std::function<void (const juce::File&)> onChosenIn)
        : filter ((flags & juce::FileBrowserComponent::canSelectFiles) != 0 ? patterns : juce::String(),
                  (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
          browser (makeBrowser (flags, initial, filter, look)),
          dialog (title, {}, *browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
                  look.findColour (juce::ResizableWindow::backgroundColourId)),
          onChosen (std::move (onChosenIn))
    {
        dialog.setLookAndFeel (&look);
        dialog.centreWithDefaultSize (nullptr);
        // The final false keeps JUCE from deleting the dialog, which is a member of this object.
        // The callback holds only a weak reference to alive, since it may be delivered after this
        // object is gone.
        dialog.enterModalState (true,
                                juce::ModalCallbackFunction::create (
                                    [alive = std::weak_ptr<bool> (alive), this] (int result)
                                    {
                                        // Must come before any use of this, which may dangle once
                                        // the token has expired.
                                        if (alive.expired())
                                            return;

                                        // The dialog lives on until its owner drops this object in
                                        // a later message, so it is hidden here or it would stay
                                        // on screen while onChosen works.
                                        dialog.setVisible (false);

                                        // A result of 0 means cancelled. Both that and an accepted
                                        // dialog with nothing selected give File(), the
                                        // interface's sign for no choice.
                                        const auto file = result != 0 && browser->getNumSelectedFiles() > 0
                                                              ? browser->getSelectedFile (0)
                                                              : juce::File();
                                        if (onChosen)
                                            onChosen (file);
                                    }),
                                false);
    }

    ~ReadableFileChooser()
    {
        // The token goes first, so that the modal callback set off by exitModalState finds it
        // expired and reports no choice for a chooser that is merely being replaced.
        alive.reset();
        dialog.exitModalState (0);
        dialog.setLookAndFeel (nullptr);
        browser->setLookAndFeel (nullptr);
    }

    /** The browser in the chooser's look, before anything is laid out with another. */
    static std::unique_ptr<juce::FileBrowserComponent>
    makeBrowser (int flags, const juce::File& initial, const juce::FileFilter& filter, juce::LookAndFeel& look)
    {
        // The browser keeps the pointer to filter and does not own it, so the filter has to
        // outlive the browser.
        auto browser = std::make_unique<juce::FileBrowserComponent> (flags, initial, &filter, nullptr);
        browser->setLookAndFeel (&look);
        return browser;
    }

private:
    // The order of these members matters: the browser is built from look and filter, and the
    // dialog refers to the browser. Destruction runs the other way, so each is gone before what it
    // depends on.
    LookAndFeelFileChooser look;
    juce::WildcardFileFilter filter;
    std::unique_ptr<juce::FileBrowserComponent> browser;
    juce::FileChooserDialogBox dialog;
    std::function<void (const juce::File&)> onChosen;
    // Only its existence counts; the bool is never read.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

class NativeFileChoosers final : public FileChoosers
{
public:
    void chooseFileToSave (const juce::String& title, const juce::File& initial, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        // Only saving asks for the overwrite warning; opening an existing file is the normal case.
        launch (title, initial, patterns,
                juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting,
                std::move (onChosen));
    }

    void chooseFileToOpen (const juce::String& title, const juce::File& initial, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        launch (title, initial, patterns,
                juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                std::move (onChosen));
    }

private:
    void launch (const juce::String& title, const juce::File& initial, const juce::String& patterns, int flags,
                 std::function<void (const juce::File&)> onChosen)
    {
        // One chooser at a time; a new request replaces the open one.
        ownChooser.reset();
        chooser.reset();

        if (!juce::FileChooser::isPlatformDialogAvailable())
        {
            // Gone once it has answered, so no window outlives the editor's session.
            const auto generation = ++chooserGeneration;
            ownChooser = std::make_unique<ReadableFileChooser> (
                title, initial, patterns, flags,
                [this, generation, onChosen = std::move (onChosen)] (const juce::File& file)
                {
                    // This runs inside a callback of the ReadableFileChooser itself, so resetting
                    // ownChooser here would destroy the object whose code is still running. The
                    // reset is posted as a message of its own instead.
                    juce::MessageManager::callAsync (
                        [this, generation]
                        {
                            // A newer request may have replaced the chooser before this message
                            // arrives. If chooser 1 posted it and chooser 2 has since opened, 1
                            // differs from 2 and the new one stays open.
                            if (generation == chooserGeneration)
                                ownChooser.reset();
                        });

                    if (onChosen)
                        onChosen (file);
                });
            return;
        }

        chooser = std::make_unique<juce::FileChooser> (title, initial, patterns);
        chooser->launchAsync (flags,
                              [onChosen = std::move (onChosen)] (const juce::FileChooser& fc)
                              {
                                  if (onChosen)
                                      onChosen (fc.getResult());
                              });
    }

    // Kept as a member because the dialog needs its FileChooser alive until it answers. It then
    // stays until the next request resets it.
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<ReadableFileChooser> ownChooser;
    int chooserGeneration = 0;
};

// Falls back to the number when the user database has no entry or the lookup fails: uid 1000
// without an entry gives "1000". A missing entry is not an error for getpwuid_r, which returns 0
// and leaves found null, hence both tests. The name lies in buffer, so it is copied into a String
// before the buffer goes.
juce::String userName (uid_t uid)
{
    std::vector<char> buffer (16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r (uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return juce::String::fromUTF8 (found->pw_name);
    return juce::String (static_cast<juce::int64> (uid));
}

class PosixFileOwners final : public FileOwners
{
public:
    juce::String ownerOf (const juce::File& file) override
    {
        // The word struct is required, as stat also names a function; the braces are an
        // initialiser that zeroes the fields.
        struct stat info
        {
        };
        if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};
        return userName (info.st_uid);
    }

    // Goes through userName as ownerOf does, so the two results compare equal for the same user,
    // even one without a name.
    juce::String currentUser() override { return userName (geteuid()); }

    bool canWriteTo (const juce::File& folder) override
    {
        // Creating an entry in a folder takes write and search permission together, so both bits
        // are asked for.
        return folder.isDirectory() && access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0;
    }
};

// The statics are built in this order on the first call and destroyed in reverse. The reference is
// to a table that can be written, which is how ScopedPlatformServices changes what every caller
// sees.
PlatformServices& realServices() noexcept
{
    static SystemClipboardService clipboard;
    // Made before the services that use it, so it is stopped after them.
    static LauncherWatch launcherWatch;
    static DesktopLauncher launcher (launcherWatch);
    static DesktopFolderReveal folderReveal (launcherWatch);
    static AlertWindowBoxes boxes;
    static NativeFileChoosers choosers;
    static PosixFileOwners owners;
    static X11Windows windows;
    // Filled by position, in the member order of PlatformServices. The one X11Windows object
    // serves as both compositing and sizeHints.
    static PlatformServices services{ &clipboard, &launcher, &folderReveal, &boxes,
                                      &choosers,  &owners,   &windows,      &windows };
    return services;
}
} // namespace

PlatformServices& platform() noexcept
{
    return realServices();
}

// The table is copied before any slot changes. Scopes must end in reverse order: an inner scope
// saves the outer one's replacements, and if it ended last it would put them back for good. The
// replacements are not owned and must outlive the scope.
ScopedPlatformServices::ScopedPlatformServices (const PlatformServices& services) : saved (platform())
{
    auto& current = platform();
    auto replace = [] (auto*& slot, auto* with)
    {
        if (with != nullptr)
            slot = with;
    };
    replace (current.clipboard, services.clipboard);
    replace (current.launcher, services.launcher);
    replace (current.folderReveal, services.folderReveal);
    replace (current.messageBoxes, services.messageBoxes);
    replace (current.fileChoosers, services.fileChoosers);
    replace (current.fileOwners, services.fileOwners);
    replace (current.compositing, services.compositing);
    replace (current.sizeHints, services.sizeHints);
}

ScopedPlatformServices::~ScopedPlatformServices()
{
    // Writes back every slot, including those this scope left alone.
    platform() = saved;
}

bool startDetachedProcess (const juce::StringArray& argumentList)
{
    // A go-between without patience exits as soon as the program runs.
    bool started = false;
    const auto goBetween = LauncherWatch::startWithGoBetween (argumentList, 0, started);
    if (goBetween < 0)
        return false;

    int status = 0;
    // Reaps the go-between, which would otherwise remain as a zombie. With a patience of 0 this
    // wait does not last as long as the program.
    waitpid (goBetween, &status, 0);
    // The exit code means something only after a normal exit, so WIFEXITED is tested first.
    return started && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool isLaunchableAddress (const juce::String& address)
{
    const bool knownScheme =
        ascii::startsWithIgnoringCase (address, "mailto:") || ascii::startsWithIgnoringCase (address, "https:");
    // The scheme alone is not enough: "mailto:" leaves nothing after the colon and is refused. The
    // prefix test ignores case, so "HTTPS:" passes, while "http:" fails for want of the s.
    if (!knownScheme || address.fromFirstOccurrenceOf (":", false, false).isEmpty())
        return false;
    // Goes through whole characters, not bytes, so accented letters pass. A space (0x20) passes
    // too, while a tab (0x09), a line feed (0x0a) and delete (0x7f) are refused.
    for (auto c : address)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}
} // namespace kestrune
