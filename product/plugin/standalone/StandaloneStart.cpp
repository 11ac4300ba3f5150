// Linked into the Standalone application only: JUCE's Standalone application, made ours so that
// its settings file is checked before JUCE opens it, written only synced, and written before its
// audio device is closed; and so that no call into the audio device runs unbounded on the thread
// that serves the window and the quit.
#include "framework/platform/X11Windows.h"
#include "product/plugin/standalone/StandaloneAudioStart.h"
#include "product/plugin/standalone/StandaloneDeviceCalls.h"
#include "product/plugin/standalone/StandaloneDeviceClose.h"
#include "product/plugin/standalone/StandaloneMainWindow.h"
#include "product/plugin/standalone/StandaloneQueuedXEvents.h"
#include "product/plugin/standalone/StandaloneQuitSignals.h"
#include "product/plugin/standalone/StandaloneSettingsCheck.h"
#include "product/plugin/standalone/StandaloneSettingsFile.h"

// JUCE's application class. JUCE's own translation unit leaves it out of this build and takes
// the application this file defines (product/plugin/CMakeLists.txt).
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
class StandaloneApplication final : public juce::StandaloneFilterApp
{
public:
    // The window refers to the settings file, which is ours and goes first.
    ~StandaloneApplication() override
    {
        audioStart = nullptr;
        queuedXEvents = nullptr;
        mainWindow = nullptr;
    }

    void initialise (const juce::String& commandLine) override
    {
        // Every device call and every stream of a sound server runs on a thread of its own, and
        // a server that failed under a device has its plug-in allocate and free tens of
        // megabytes: with an arena per thread, glibc keeps what was freed spread over them and
        // the process stays a hundred megabytes larger after a few drops. The audio thread
        // allocates nothing, so two arenas cost no wait there.
        ::mallopt (M_ARENA_MAX, 2);
        // After such a free glibc raises its thresholds (to 32 MB for mmap, twice that for
        // trimming) and keeps what was freed at the top of an arena resident, which
        // malloc_trim does not give back in a thread's arena: the process grew by 20 to 60 MB
        // for several drops in a row. Fixed thresholds give large blocks back when freed.
        ::mallopt (M_MMAP_THRESHOLD, 4 << 20);
        ::mallopt (M_TRIM_THRESHOLD, 8 << 20);

        // JUCE's window needs a display (without one it dies in its constructor), and nothing
        // of the user's is touched before there is one.
        if (const auto problem = X11Windows::displayProblem(); problem.isNotEmpty())
        {
            std::fprintf (stderr, "%s: %s\n", getApplicationName().toRawUTF8(), problem.toRawUTF8());
            setApplicationReturnValue (1);
            quit();
            return;
        }

        juce::StandaloneFilterApp::initialise (commandLine);
    }

    juce::StandaloneFilterWindow* createWindow() override
    {
        // JUCE's reader recurses once per nesting level and blocks on a pipe: it never opens the
        // file. One that does not read stays where it is, perhaps another program's write paused
        // halfway: the Standalone starts from its default audio set-up, and its first write keeps
        // that file aside.
        const auto file = StandaloneSettingsCheck::settingsFile (getApplicationName());
        const auto found = StandaloneSettingsCheck::check (file);
        settingsFile =
            std::make_unique<StandaloneSettingsFile> (getApplicationName(), found.document.get(), found.left);

        auto* window = new StandaloneMainWindow (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settingsFile.get(), false);

        // Beside JUCE's player: whether the device still calls, at the quit.
        window->pluginHolder->deviceManager.addAudioCallback (&deviceCallbacks);
        // A close request from the window manager is never left unread.
        queuedXEvents = std::make_unique<StandaloneQueuedXEvents>();
        // The device starts once the window shows, bounded, and what the user sets is written
        // as it changes.
        audioStart = std::make_unique<StandaloneAudioStart> (*window, [this, window] { saveSettings (*window); });
        return window;
    }

    // JUCE's quit request saves the plug-in's state first, which may wait on the disk.
    void systemRequestedQuit() override
    {
        boundStandaloneQuit();
        juce::StandaloneFilterApp::systemRequestedQuit();
    }

    // Every way out ends here (the close button, the menu's quit, SIGTERM, SIGHUP, SIGINT).
    void shutdown() override
    {
        // Whatever waits below, the process ends within a few seconds.
        boundStandaloneQuit();
        queuedXEvents = nullptr;
        // The settings window a close request left open goes first, with the device it shows.
        StandaloneMainWindow::closeModalWindows();

        // A quit before the device started keeps what the settings held.
        StandaloneAudioStart::SettingsBeforeStart toKeep;
        if (audioStart != nullptr)
            toKeep = audioStart->takeSettingsBeforeStart();

        audioStart = nullptr;

        if (mainWindow != nullptr)
            endAudio (*mainWindow, toKeep);

        mainWindow = nullptr;

        if (settingsFile != nullptr)
            toKeep.restoreInto (*settingsFile);

        writeSettings();
        settingsFile = nullptr;
    }

private:
    /** Writes what the user set, then closes the audio device; when the device's thread is stuck,
        ends the process with the device left open. */
    void endAudio (juce::StandaloneFilterWindow& window, const StandaloneAudioStart::SettingsBeforeStart& toKeep)
    {
        auto& holder = *window.pluginHolder;

        // Written before anything of the device is touched: a device that died or hangs costs
        // nothing the user set.
        saveSettings (window, &toKeep);
        holder.stopPlaying();

        // A device call or a device left running may still use what JUCE frees at the end.
        if (!StandaloneDeviceCalls::isAnythingLeft() &&
            StandaloneDeviceClose::closeOrLeave (holder.deviceManager, deviceCallbacks))
        {
            holder.deviceManager.removeAudioCallback (&deviceCallbacks);
            return;
        }

        // The editor and the plug-in end as always; the device is never destroyed, so nothing
        // closes its handles under its thread or waits on its server.
        window.clearContentComponent();
        holder.deletePlugin();

        if (auto* settings = holder.settings.get())
            toKeep.restoreInto (*settings);

        writeSettings();
        std::fflush (nullptr);
        ::_exit (0);
    }

    /** Writes the plug-in's state, the audio set-up (once there is one: JUCE saves none as
        "none") and the window's place. */
    void saveSettings (juce::StandaloneFilterWindow& window,
                       const StandaloneAudioStart::SettingsBeforeStart* toKeep = nullptr)
    {
        auto& holder = *window.pluginHolder;
        holder.savePluginState();

        if (holder.deviceManager.createStateXml() != nullptr)
            holder.saveAudioDeviceState();

        if (auto* ours = dynamic_cast<StandaloneMainWindow*> (&window))
            ours->storePlace();

        if (auto* settings = holder.settings.get(); settings != nullptr && toKeep != nullptr)
            toKeep->restoreInto (*settings);

        writeSettings();
    }

    void writeSettings()
    {
        if (settingsFile != nullptr)
            settingsFile->writeIfNeeded();
    }

    std::unique_ptr<StandaloneSettingsFile> settingsFile;
    std::unique_ptr<StandaloneQueuedXEvents> queuedXEvents;
    std::unique_ptr<StandaloneAudioStart> audioStart;
    // Outlives the window, whose device manager calls it.
    DeviceCallbackCounter deviceCallbacks;
};
} // namespace
} // namespace kestrune

JUCE_CREATE_APPLICATION_DEFINE (kestrune::StandaloneApplication)
