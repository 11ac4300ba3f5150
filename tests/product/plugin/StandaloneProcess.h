#pragma once

#include "support/DisplayTest.h"
#include "support/TempHome.h"
#include "support/WindowPixels.h"

#include "support/RealPointer.h"

#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kestrune::test
{
/** The built Standalone application. */
inline juce::File standaloneApp()
{
    return juce::File (KESTRUNE_STANDALONE_APP);
}

/** Whether every pixel has the first one's colour: a window not painted yet. */
inline bool isOneColour (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return false;
    return true;
}

/** Writes a picture of a Standalone window to build/tests/snapshots/standalone/<name>.png. */
inline void saveStandaloneSnapshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (KESTRUNE_STANDALONE_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The process a window belongs to, as its program set it (_NET_WM_PID, which JUCE sets on
    each of its windows); 0 when it set none. */
inline pid_t windowProcess (::Display* display, ::Window window)
{
    const auto atom = XInternAtom (display, "_NET_WM_PID", 1);
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    pid_t pid = 0;

    if (atom != 0 &&
        XGetWindowProperty (display, window, atom, 0, 1, 0, XA_CARDINAL, &type, &format, &count, &after, &value) == 0 &&
        value != nullptr && format == 32 && count == 1)
        pid = (pid_t) * reinterpret_cast<unsigned long*> (value);

    if (value != nullptr)
        XFree (value);

    return pid;
}

/** Whether a window's name is `name`. JUCE sets the name as UTF8_STRING, which XFetchName
    does not hand out: its bytes, as they are. */
inline bool isNamed (::Display* display, ::Window window, const char* name)
{
    XTextProperty property{};
    bool named = false;

    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        named = property.format == 8 && std::strlen (name) == property.nitems &&
                std::memcmp (property.value, name, property.nitems) == 0;
        XFree (property.value);
    }

    return named;
}

/** The window below parent (at any depth) named `name` that process pid shows now (mapped, in
    mapped windows), or 0. Inside an X error trap: windows may go while the tree is read. */
inline ::Window findXWindowBelow (::Display* display, ::Window parent, const char* name, pid_t pid)
{
    ::Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return 0;

    ::Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes{};

        if (isNamed (display, children[i], name) && windowProcess (display, children[i]) == pid &&
            XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            found = children[i];

        if (found == 0)
            found = findXWindowBelow (display, children[i], name, pid);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

/** The top-level X window named `name` that process pid shows now (the client's own window,
    inside the window manager's frame), or 0. By process: a window of the same name may belong
    to another program on the display, or to one that has just ended and is still listed. */
inline ::Window findXWindow (::Display* display, const char* name, pid_t pid)
{
    ScopedXErrorTrap trap;
    const auto found = findXWindowBelow (display, DefaultRootWindow (display), name, pid);
    return trap.failed (display) ? 0 : found;
}

/** Whether the editor in a picture of the Standalone's window (below its 1 px border, JUCE's
    26 px title bar and 30 px notice) is past its curtain: black over the editor's first frames
    and half black at the third, it keeps every colour channel at 127 or below, and takes the
    clicks meant for the editor. */
inline bool isPastTheCurtain (const juce::Image& window)
{
    for (int y = 1 + 26 + 30; y < window.getHeight() - 1; ++y)
        for (int x = 1; x < window.getWidth() - 1; ++x)
            if (const auto pixel = window.getPixelAt (x, y);
                juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > 127)
                return true;

    return false;
}

/**
    The real Standalone, started as a user starts it, with this process's environment (a test's
    private HOME included), its two output streams in one file; through a launcher when one is
    given (a program and its arguments that run the Standalone in the same process, as setpriv
    does for another user), so its windows carry the process id it was started with. Another
    process's progress has no latch to wait on: its windows are looked for every 20 ms, with a
    30 s safety net, and a crash in between ends the wait at once. Display tests only.
*/
class StandaloneProcess
{
public:
    explicit StandaloneProcess (const juce::File& outputFile, const juce::StringArray& launcher = {})
        : output (outputFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        auto command = launcher;
        command.add (standaloneApp().getFullPathName());
        std::vector<char*> arguments;
        for (const auto& argument : command)
            arguments.push_back (const_cast<char*> (argument.toRawUTF8()));
        arguments.push_back (nullptr);

        if (posix_spawn (&pid, arguments[0], &actions, nullptr, arguments.data(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~StandaloneProcess()
    {
        if (pid > 0 && !ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    StandaloneProcess (const StandaloneProcess&) = delete;
    StandaloneProcess& operator= (const StandaloneProcess&) = delete;

    bool started() const noexcept { return pid > 0; }

    pid_t processId() const noexcept { return pid; }

    /** Waits until found returns true or the process ends; false when it ended first (or at
        the safety net, or at `bound` for a step that a caller tries again). */
    bool awaitWhileRunning (const std::function<bool()>& found,
                            std::chrono::milliseconds bound = std::chrono::seconds (60))
    {
        // A safety net only: what the tests wait for takes a second or two, more on a busy machine.
        const auto deadline = std::chrono::steady_clock::now() + bound;

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (found())
                return true;

            if (hasEnded())
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return false;
    }

    /** Its top-level window named `name`, shown now; 0 when there is none. */
    ::Window findWindow (::Display* display, const char* name) const { return findXWindow (display, name, pid); }

    /** Waits until it shows its top-level window named `name`; 0 when it ended (crashed) first. */
    ::Window awaitWindow (::Display* display, const char* name = "KSN PLX Brellix")
    {
        ::Window window = 0;
        awaitWhileRunning (
            [&]
            {
                window = findWindow (display, name);
                return window != 0 && grabXWindowPixels (display, window).isValid();
            });
        return window;
    }

    /** The window's pixels once they have settled (the same picture twice in a row, painted: not
        one colour) into one that `wanted` accepts; an invalid image when it ended first. */
    juce::Image settledPixels (::Display* display, ::Window window,
                               const std::function<bool (const juce::Image&)>& wanted = nullptr)
    {
        juce::Image settled, previous;
        awaitWhileRunning (
            [&]
            {
                auto now = grabXWindowPixels (display, window);
                if (now.isValid() && previous.isValid() && countDifferentPixels (now, previous) == 0 &&
                    !isOneColour (now) && (wanted == nullptr || wanted (now)))
                    settled = now;
                previous = now;
                return settled.isValid();
            });
        return settled;
    }

    /** Ends it as a log-out does (SIGTERM: it saves its settings and quits) and waits for it. */
    void quit()
    {
        if (pid > 0 && !hasEnded())
        {
            ::kill (pid, SIGTERM);

            if (::waitpid (pid, &status, 0) == pid)
                ended = true;
        }
    }

    /** Sends it a signal, as `kill` does. */
    void signal (int signalNumber)
    {
        if (pid > 0 && !hasEnded())
            ::kill (pid, signalNumber);
    }

    /** Waits until it ends, at most `bound`; false when it still runs then. */
    bool awaitEnd (std::chrono::milliseconds bound)
    {
        const auto until = std::chrono::steady_clock::now() + bound;

        while (!hasEnded() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        return hasEnded();
    }

    /** How it ended, as a reader wants it: "exit 0", "signal 11". */
    juce::String howItEnded() const
    {
        if (!ended)
            return "still running";

        if (WIFSIGNALED (status))
            return "signal " + juce::String (WTERMSIG (status));

        return "exit " + juce::String (WEXITSTATUS (status));
    }

    bool hasEnded()
    {
        if (!ended && pid > 0 && ::waitpid (pid, &status, WNOHANG) == pid)
            ended = true;

        return ended;
    }

    /** What each of its threads is doing now, through gdb where it is installed: for the message
        of a test it did not end in. */
    juce::String threadStacks() const
    {
        juce::ChildProcess gdb;

        if (ended || pid <= 0 ||
            !gdb.start (
                juce::StringArray{ "gdb", "-batch", "-nx", "-p", juce::String (pid), "-ex", "thread apply all bt" }))
            return {};

        auto stacks = gdb.readAllProcessOutput();
        if (!gdb.waitForProcessToFinish (30000))
            gdb.kill();

        return stacks;
    }

    /** What it printed on both streams. */
    juce::String printed() const { return output.loadFileAsString(); }

private:
    juce::File output;
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};
/**
    JUCE's Standalone window: a 1 px border, a 26 px title bar with the "Options" button at (8, 6)
    60 px wide and our notice about the audio device 6 px right of it, then JUCE's notice that the
    input is muted (30 px, a "Settings..." button 70 px wide, 5 px inside its right end) above the
    editor. Its Audio/MIDI settings window (500 px wide, no border of its own): the "Mute audio
    input" row (24 px, 12 px below it), then the device selector 15 px lower, its lists from 35 %
    of the width: the output list 24 px high (its "Test" button at its right end), the input list
    6 px below it.
*/
namespace StandaloneLayout
{
inline constexpr int border = 1, titleBarHeight = 26, noticeHeight = 30;

/** The "Settings..." button of the notice that the input is muted, in a window that wide. */
inline juce::Rectangle<int> noticeSettingsButton (int windowWidth)
{
    const juce::Rectangle<int> notice{ border, border + titleBarHeight, windowWidth - 2 * border, noticeHeight };
    return notice.reduced (5).removeFromRight (70);
}

/** A strip at the left end of the notice about the audio device, left of the window's title. */
inline juce::Rectangle<int> deviceNoticeStrip()
{
    return { 8 + 60 + 6 + 4, 5, 40, titleBarHeight - 10 };
}

/** Points in the settings window's output and input lists, left of where the "Test" button is. */
inline constexpr int settingsListsX = 500 * 35 / 100 + 60, settingsOutputListY = 24 + 12 + 15 + 12;
inline juce::Point<int> settingsOutputList()
{
    return { settingsListsX, settingsOutputListY };
}

/** A point in the settings window's sample rate list, for a device of eight channels or more
    each way (PipeWire's): below the output and input lists (24 px and 6 px each), their channel
    lists (four rows of 22 px shown and their frame, 90 px, and 6 px each) and 12 px more. */
inline juce::Point<int> settingsRateList()
{
    return { settingsListsX, settingsOutputListY + 2 * 30 + 2 * 96 + 12 };
}
} // namespace StandaloneLayout

/** A window of the Standalone, as the X server shows it now. */
inline bool windowShows (::Display* display, ::Window window, const std::function<bool (const juce::Image&)>& wanted)
{
    const auto pixels = grabXWindowPixels (display, window);
    return pixels.isValid() && wanted (pixels);
}

/** Whether the window's title bar shows the notice about the audio device: its light yellow over
    most of the strip where it starts. */
inline bool showsDeviceNotice (const juce::Image& window)
{
    const auto strip = StandaloneLayout::deviceNoticeStrip().getIntersection (window.getBounds());
    const auto yellow = juce::Colours::lightgoldenrodyellow;
    int count = 0;

    for (int y = strip.getY(); y < strip.getBottom(); ++y)
        for (int x = strip.getX(); x < strip.getRight(); ++x)
            count += (window.getPixelAt (x, y).getARGB() & 0xffffff) == (yellow.getARGB() & 0xffffff) ? 1 : 0;

    return count * 2 > strip.getWidth() * strip.getHeight();
}

/** The Audio/MIDI settings window once it shows, within 5 s; 0 when none came. */
inline ::Window awaitAudioSettings (StandaloneProcess& app, ::Display* display)
{
    ::Window dialog = 0;
    app.awaitWhileRunning (
        [&]
        {
            dialog = app.findWindow (display, "Audio/MIDI Settings");
            return dialog != 0 && grabXWindowPixels (display, dialog).isValid();
        },
        std::chrono::seconds (5));
    return dialog;
}

/** Opens the Audio/MIDI settings as a user does, with a click on the "Settings..." button of the
    notice that the input is muted, clicked again when no window came (a click the window took
    before it was ready); the settings window, or 0 when none came within 30 s. */
inline ::Window openAudioSettings (StandaloneProcess& app, ::Display* display, ::Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return 0;

    const auto button = StandaloneLayout::noticeSettingsButton (attributes.width);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (std::chrono::steady_clock::now() < deadline && !app.hasEnded())
    {
        if (!runXdotool ({ "mousemove", "--window", juce::String ((juce::int64) window),
                           juce::String (button.getCentreX()), juce::String (button.getCentreY()), "click", "1" }))
            return 0;

        if (const auto dialog = awaitAudioSettings (app, display); dialog != 0)
            return dialog;
    }

    return 0;
}

/** Opens the Audio/MIDI settings as a user does when no notice offers them (the input not
    muted): a press of the "Options" button, its menu's first item picked by its keys while the
    button is held (the first press of the up key highlights the last of its four items, wherever
    the pointer is; a release soon after the press can close the menu again); tried again when no
    window came. The settings window, or 0 when none came within 30 s. */
inline ::Window openAudioSettingsFromOptions (StandaloneProcess& app, ::Display* display, ::Window window)
{
    using namespace StandaloneLayout;
    const juce::Point<int> options{ border + 8 + 30, border + 6 + (titleBarHeight - 8) / 2 };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (std::chrono::steady_clock::now() < deadline && !app.hasEnded())
    {
        runXdotool ({ "mousemove", "--sync", "0", "0" });
        runXdotool ({ "mousemove", "--sync", "--window", juce::String ((juce::int64) window), juce::String (options.x),
                      juce::String (options.y) });
        runXdotool ({ "mousedown", "1" });

        ::Window menu = 0;
        app.awaitWhileRunning ([&] { return (menu = app.findWindow (display, "menu")) != 0; },
                               std::chrono::seconds (5));

        for (const auto* key : { "Up", "Up", "Up", "Up", "Return" })
            if (menu != 0)
                runXdotool ({ "key", "--window", juce::String ((juce::int64) menu), key });

        runXdotool ({ "mouseup", "1" });

        if (const auto dialog = awaitAudioSettings (app, display); dialog != 0)
            return dialog;

        if (const auto left = app.findWindow (display, "menu"); left != 0)
            runXdotool ({ "key", "--window", juce::String ((juce::int64) left), "Escape" });
    }

    return 0;
}

/** The row of a popup menu of `rows` rows of one height (JUCE's menu of a list, a thin border
    round them) whose colour at its right end no other row has: the highlighted item; -1 while no
    single row stands out. */
inline int highlightedMenuRow (const juce::Image& menu, int rows)
{
    if (!menu.isValid() || rows < 3 || menu.getHeight() < rows)
        return -1;

    const int rowHeight = menu.getHeight() / rows;
    const int top = (menu.getHeight() - rows * rowHeight) / 2;
    std::vector<juce::uint32> colours;
    std::map<juce::uint32, int> counts;

    for (int row = 0; row < rows; ++row)
    {
        colours.push_back (menu.getPixelAt (menu.getWidth() - 8, top + row * rowHeight + rowHeight / 2).getARGB());
        ++counts[colours.back()];
    }

    int found = -1;

    for (int row = 0; row < rows; ++row)
    {
        if (counts[colours[(size_t) row]] != 1)
            continue;

        if (found >= 0)
            return -1;

        found = row;
    }

    return found;
}

/**
    Chooses the item `text` of a list (JUCE's ComboBox) at `at` in `window` as a user does: a click
    opens its menu, which highlights the item the list shows now; the arrow keys move the
    highlight to the wanted row, as the menu's pixels show it, and Return chooses it. `items` are
    the list's items in their order. Tried again when no menu came, or it went before the choice.
*/
inline ::testing::AssertionResult chooseFromList (StandaloneProcess& app, ::Display* display, ::Window window,
                                                  juce::Point<int> at, const juce::StringArray& items,
                                                  const juce::String& text)
{
    const auto wanted = items.indexOf (text);
    if (wanted < 0)
        return ::testing::AssertionFailure() << "\"" << text << "\" is not among: " << items.joinIntoString (", ");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    const auto step = std::chrono::seconds (5);

    while (std::chrono::steady_clock::now() < deadline && !app.hasEnded())
    {
        // From outside the window, so that the pointer enters it before the press (a pointer left
        // on that very spot gives the window no entry, and xdotool's --sync waits for a move).
        runXdotool ({ "mousemove", "--sync", "0", "0" });
        runXdotool ({ "mousemove", "--sync", "--window", juce::String ((juce::int64) window), juce::String (at.x),
                      juce::String (at.y) });
        runXdotool ({ "click", "1" });

        ::Window menu = 0;
        int highlighted = -1;
        const auto lookAtMenu = [&]
        {
            menu = app.findWindow (display, "menu");
            highlighted = menu != 0 ? highlightedMenuRow (grabXWindowPixels (display, menu), items.size()) : -1;
            return highlighted >= 0;
        };
        app.awaitWhileRunning (lookAtMenu, step);

        // A key at a time, each seen in the menu before the next (a key lost is pressed again).
        for (int presses = 0; highlighted >= 0 && highlighted != wanted && presses < 2 * items.size(); ++presses)
        {
            const auto before = highlighted;
            runXdotool ({ "key", "--window", juce::String ((juce::int64) menu), wanted > highlighted ? "Down" : "Up" });
            app.awaitWhileRunning ([&] { return lookAtMenu() && highlighted != before; }, step);
        }

        // The menu goes on the key's press, and xdotool fails to send its release: its status
        // says nothing.
        if (highlighted == wanted)
        {
            runXdotool ({ "key", "--window", juce::String ((juce::int64) menu), "Return" });

            if (app.awaitWhileRunning ([&] { return app.findWindow (display, "menu") == 0; }, step))
                return ::testing::AssertionSuccess();
        }

        // A menu left open on another row goes before the next try.
        if (menu != 0 && app.findWindow (display, "menu") != 0)
            runXdotool ({ "key", "--window", juce::String ((juce::int64) menu), "Escape" });
    }

    return ::testing::AssertionFailure() << "could not choose \"" << text << "\" within 30 s; " << app.howItEnded();
}

/** For the tests that start the real Standalone: a private HOME with its ".config", and a
    connection to the display its windows show on (skipped without a display). */
class StandaloneHomeTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh";

        ASSERT_NE (x.display, nullptr);
        ASSERT_TRUE (standaloneApp().existsAsFile());
        ASSERT_TRUE (tempHome.configFolder().createDirectory());
    }

    OwnXConnection x;
};
} // namespace kestrune::test
