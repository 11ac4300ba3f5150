#pragma once

#include "framework/platform/PlatformServices.h"

#include <deque>
#include <functional>
#include <vector>

/** Scripted stand-ins for the desktop: install them with FakePlatform (all at once) and read
    what the code under test asked for. Message thread only, like the real ones. */
namespace kestrune::test
{
class InMemoryClipboard : public Clipboard
{
public:
    void copyText (const juce::String& newText) override { text = newText; }
    juce::String readText() override { return text; }
    juce::String text;
};

class RecordingLauncher : public UrlLauncher
{
public:
    bool launch (const juce::String& address, std::function<void()> onLaterFailure) override
    {
        addresses.add (address);
        laterFailures.push_back (std::move (onLaterFailure));
        return starts && isLaunchableAddress (address);
    }
    juce::StringArray addresses;
    /** What each launch asked to run should the launcher fail later; a test may call it. */
    std::vector<std::function<void()>> laterFailures;
    /** false: as a desktop where nothing could be started (no xdg-open). */
    bool starts = true;
};

class RecordingFolderReveal : public FolderReveal
{
public:
    bool reveal (const juce::File& folder, std::function<void()> onLaterFailure) override
    {
        folders.push_back (folder);
        laterFailures.push_back (std::move (onLaterFailure));
        return starts && folder.isDirectory();
    }
    std::vector<juce::File> folders;
    /** What each reveal asked to run should the file manager fail later; a test may call it. */
    std::vector<std::function<void()>> laterFailures;
    /** false: as a desktop where nothing could be started (no xdg-open). */
    bool starts = true;
};

/** Records every box; a box's answer is given later with answer (the oldest open box first),
    as a user would. */
class ScriptedMessageBoxes : public MessageBoxes
{
public:
    struct Box
    {
        juce::MessageBoxIconType icon;
        juce::String title, message, okText, cancelText;
        std::function<void (bool)> onResult;
    };

    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& buttonText, juce::Component*, std::function<void()> onClosed) override
    {
        boxes.push_back ({ icon,
                           title,
                           message,
                           buttonText,
                           {},
                           [onClosed] (bool)
                           {
                               if (onClosed)
                                   onClosed();
                           } });
        open.push_back (boxes.size() - 1);
    }

    void showOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                       const juce::String& okText, const juce::String& cancelText, juce::Component*,
                       std::function<void (bool)> onResult) override
    {
        boxes.push_back ({ icon, title, message, okText, cancelText, std::move (onResult) });
        open.push_back (boxes.size() - 1);
    }

    /** Dismisses the oldest open box with the first button (true) or the second; false when
        none is open. */
    bool answer (bool firstButton)
    {
        if (open.empty())
            return false;
        auto callback = boxes[open.front()].onResult;
        open.pop_front();
        if (callback)
            callback (firstButton);
        return true;
    }

    std::vector<Box> boxes;
    std::deque<size_t> open;
};

/** Answers each chooser with the next queued file (File() = cancelled) at once. */
class ScriptedFileChoosers : public FileChoosers
{
public:
    void chooseFileToSave (const juce::String& title, const juce::File& initial, const juce::String&,
                           std::function<void (const juce::File&)> onChosen) override
    {
        answerNext (title, initial, onChosen);
    }
    void chooseFileToOpen (const juce::String& title, const juce::File& initial, const juce::String&,
                           std::function<void (const juce::File&)> onChosen) override
    {
        answerNext (title, initial, onChosen);
    }

    std::deque<juce::File> answers;
    juce::StringArray titles;
    /** What each chooser was told to show first, in order. */
    std::vector<juce::File> initials;

private:
    void answerNext (const juce::String& title, const juce::File& initial,
                     const std::function<void (const juce::File&)>& onChosen)
    {
        titles.add (title);
        initials.push_back (initial);
        juce::File next;
        if (!answers.empty())
        {
            next = answers.front();
            answers.pop_front();
        }
        if (onChosen)
            onChosen (next);
    }
};

class ScriptedFileOwners : public FileOwners
{
public:
    juce::String ownerOf (const juce::File&) override { return owner; }
    juce::String currentUser() override { return user; }
    bool canWriteTo (const juce::File& folder) override { return writable && folder.isDirectory(); }

    juce::String owner = "tester", user = "tester";
    bool writable = true;
};

/** A desktop with or without a compositing manager (with one, as most desktops have); records
    every shape asked for. */
class ScriptedCompositing : public WindowCompositing
{
public:
    bool isCompositing() override { return compositing; }
    bool shapeWindow (juce::ComponentPeer&, const juce::RectangleList<int>& area) override
    {
        shapes.push_back (area);
        return canShape;
    }

    bool compositing = true, canShape = true;
    std::vector<juce::RectangleList<int>> shapes;
};

/** Records every size held for a window. */
class RecordingSizeHints : public WindowSizeHints
{
public:
    bool holdSize (juce::ComponentPeer&, juce::Point<int> size) override
    {
        sizes.push_back (size);
        return true;
    }

    std::vector<juce::Point<int>> sizes;
};

/** Every service scripted for the lifetime of one test. */
struct FakePlatform
{
    InMemoryClipboard clipboard;
    RecordingLauncher launcher;
    RecordingFolderReveal folderReveal;
    ScriptedMessageBoxes messageBoxes;
    ScriptedFileChoosers fileChoosers;
    ScriptedFileOwners fileOwners;
    ScriptedCompositing compositing;
    RecordingSizeHints sizeHints;
    ScopedPlatformServices installed{ PlatformServices{ &clipboard, &launcher, &folderReveal, &messageBoxes,
                                                        &fileChoosers, &fileOwners, &compositing, &sizeHints } };
};
} // namespace kestrune::test
