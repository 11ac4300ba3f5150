#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Everything the editor asks of the desktop around it, one small interface each: the clipboard,
    the web and mail launcher, the folder reveal, message boxes, file choosers, file owners, the
    window compositing and the size hints of a window a host embeds.
    The product uses the real ones; tests install scripted ones with ScopedPlatformServices, so no
    test needs a desktop, a browser or another user. Message thread only.
*/
namespace kestrune
{
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void copyText (const juce::String& text) = 0;
    virtual juce::String readText() = 0;
};

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    /** Opens a "mailto:" or "https:" address in the user's mail program or browser. Returns
        false (and opens nothing) for any other address or when nothing could be started. When
        what started fails a moment later (a desktop with no program for the address),
        onLaterFailure (may be empty) runs on the message thread. */
    virtual bool launch (const juce::String& address, std::function<void()> onLaterFailure) = 0;
};

class FolderReveal
{
public:
    virtual ~FolderReveal() = default;
    /** Shows the folder in the desktop's file manager; false when it could not. When what
        started fails a moment later, onLaterFailure (may be empty) runs on the message thread. */
    virtual bool reveal (const juce::File& folder, std::function<void()> onLaterFailure) = 0;
};

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    /** A box with one button; onClosed (may be empty) runs when the user dismisses it. */
    virtual void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& buttonText, juce::Component* associatedComponent,
                              std::function<void()> onClosed) = 0;
    /** A box with two buttons; onResult receives true for the first (OK) button. */
    virtual void showOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                               const juce::String& okText, const juce::String& cancelText,
                               juce::Component* associatedComponent, std::function<void (bool)> onResult) = 0;
};

class FileChoosers
{
public:
    virtual ~FileChoosers() = default;
    /** onChosen receives the chosen file, or File() when the user cancelled. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& initial, const juce::String& patterns,
                                   std::function<void (const juce::File&)> onChosen) = 0;
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& initial, const juce::String& patterns,
                                   std::function<void (const juce::File&)> onChosen) = 0;
};

class FileOwners
{
public:
    virtual ~FileOwners() = default;
    /** The user name owning the file (without following a link), "" when unknown. */
    virtual juce::String ownerOf (const juce::File& file) = 0;
    /** The user name the process runs as. */
    virtual juce::String currentUser() = 0;
    /** Whether the process may create files in the folder (false for a missing folder). */
    virtual bool canWriteTo (const juce::File& folder) = 0;
};

class WindowCompositing
{
public:
    virtual ~WindowCompositing() = default;
    /** Whether a compositing manager runs: only then are the see-through pixels of a
        semi-transparent window blended with what lies under it (without one they show black). */
    virtual bool isCompositing() = 0;
    /** Cuts the native window of peer down to area (window pixels): outside it the desktop shows
        what lies under the window. False when the desktop cannot shape windows. */
    virtual bool shapeWindow (juce::ComponentPeer& peer, const juce::RectangleList<int>& area) = 0;
};

class WindowSizeHints
{
public:
    virtual ~WindowSizeHints() = default;
    /** Tells what embeds the native window of peer that the window's size is fixed at size: its
        smallest, largest and preferred size. False when it cannot be told. */
    virtual bool holdSize (juce::ComponentPeer& peer, juce::Point<int> size) = 0;
};

struct PlatformServices
{
    Clipboard* clipboard = nullptr;
    UrlLauncher* launcher = nullptr;
    FolderReveal* folderReveal = nullptr;
    MessageBoxes* messageBoxes = nullptr;
    FileChoosers* fileChoosers = nullptr;
    FileOwners* fileOwners = nullptr;
    WindowCompositing* compositing = nullptr;
    WindowSizeHints* sizeHints = nullptr;
};

/** The services in use: the real ones unless a ScopedPlatformServices replaces some. */
PlatformServices& platform() noexcept;

/** Replaces the non-null members of services for its lifetime (tests). */
class ScopedPlatformServices
{
public:
    explicit ScopedPlatformServices (const PlatformServices& services);
    ~ScopedPlatformServices();

private:
    PlatformServices saved;
    JUCE_DECLARE_NON_COPYABLE (ScopedPlatformServices)
};

/** Starts program with its arguments as one argument list (never through a shell) and does not
    wait for it; the child is reaped in the background. False when it could not be started. */
bool startDetachedProcess (const juce::StringArray& argumentList);

/** Whether address may reach the launcher: "mailto:" or "https:" followed by a non-empty rest
    without control characters. */
bool isLaunchableAddress (const juce::String& address);
} // namespace kestrune
