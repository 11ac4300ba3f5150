#include "framework/editor/FrameClock.h"

#include "framework/editor/KestruneEditor.h"

#include <cstdlib>
#include <utility>

namespace kestrune
{
namespace
{
/** When any editor's clock last finished a frame (JUCE's millisecond counter). */
std::atomic<juce::uint32> lastFrameStamp{ 0 };

constexpr int frameWaitSliceMs = 10;
constexpr int frameWaitSlices = 50;
} // namespace

//==============================================================================
FrameClock::TimerThread::~TimerThread()
{
    stopThread (5000);
}

void FrameClock::TimerThread::run()
{
    // The first frame comes one interval after the start.
    wait (intervalMs);

    while (!threadShouldExit())
    {
        // Frames of several editors finish at least 2 ms apart.
        if (mustSpaceFrame (juce::Time::getMillisecondCounter(), lastFrameStamp.load()))
        {
            wait (2);

            if (threadShouldExit())
                return;
        }

        const juce::MessageManager::MessageBase::Ptr message = new TimerThreadMessage (editor);
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        const bool posted = mm != nullptr && !mm->hasStopMessageBeenSent() && message->post();

        // The next interval runs while the message thread handles the frame: the frame is then
        // done when the interval ends, and its reply wakes no one. One frame stays in flight.
        wait (intervalMs);

        if (posted)
            for (int slice = 0; slice < frameWaitSlices && !threadShouldExit(); ++slice)
                if (static_cast<TimerThreadMessage*> (message.get())->handled.wait (frameWaitSliceMs))
                    break;
    }
}

void FrameClock::TimerThreadMessage::messageCallback()
{
    {
        const juce::ScopedLock sl (KestruneEditor::liveEditorsLock());

        if (!KestruneEditor::isLiveEditor (editor))
        {
            handled.signal();
            return;
        }

        ++editor->getFrameClock().frameUpdatesRunning;
    }

    // Not under the lock: a frame update may open windows or run a nested loop.
    editor->frameUpdate();

    {
        const juce::ScopedLock sl (KestruneEditor::liveEditorsLock());

        if (KestruneEditor::isLiveEditor (editor))
            --editor->getFrameClock().frameUpdatesRunning;
    }

    lastFrameStamp = juce::Time::getMillisecondCounter();
    handled.signal();
}

//==============================================================================
FrameClock::~FrameClock()
{
    stop();
}

int FrameClock::frameRateFromText (const juce::String& text)
{
    // Compared as unsigned, so a negative rate counts as very large.
    const auto rate = (unsigned int) std::atoi (text.toRawUTF8());

    if (rate > 99)
        return 100;

    if (rate < 6)
        return 5;

    return (int) rate;
}

void FrameClock::readFrameRateSetting (ParamStateController& controller)
{
    juce::String text;

    if (controller.getSharedSetting ("refreshRate", "fps", {}, text))
    {
        framesPerSecond = frameRateFromText (text);
    }
    else
    {
        controller.setSharedSetting ("refreshRate", "fps", "25", SettingsXml::Unreadable::left);
        framesPerSecond = 25;
    }
}

void FrameClock::restart (KestruneEditor& editor)
{
    thread.stopThread (5000);
    thread.editor = &editor;
    thread.intervalMs = 1000 / framesPerSecond;
    thread.startThread();
}

void FrameClock::setFramesPerSecond (KestruneEditor& editor, int rate)
{
    framesPerSecond = juce::jlimit (5, 100, rate);
    restart (editor);
}

void FrameClock::stop()
{
    thread.stopThread (5000);
}

bool FrameClock::countFrame() noexcept
{
    if (frameCount >= 50)
        return false;

    ++frameCount;
    return true;
}

void FrameClock::waitForFrameUpdates (int limitMs) const
{
    for (int waited = 0; frameUpdatesRunning.load() > 0 && waited < limitMs; waited += 10)
        juce::Thread::sleep (10);
}

void FrameClock::repaintIfWindowsChanged (juce::Component& editor)
{
    // JUCE 7.0.5's X11 peer loses repaints: the areas that our own tips, menus and dialogs
    // uncover (under twm and without a window manager) and, after a scale change, everything
    // beyond the window size the window manager had not applied yet. So whenever this
    // process's windows or our window's size change, the whole editor is painted anew.
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return;

    juce::uint64 seen = 14695981039346656037ull;
    const auto mix = [&seen] (int value) { seen = (seen ^ (juce::uint32) value) * 1099511628211ull; };
    mix (peer->getBounds().getWidth());
    mix (peer->getBounds().getHeight());

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
        {
            const auto bounds = window->getScreenBounds();
            mix (bounds.getX());
            mix (bounds.getY());
            mix (bounds.getWidth());
            mix (bounds.getHeight());
        }
    }

    // A window manager removes its frame of a closed window in its own time, possibly after our
    // repaint reached the server: the editor is painted again on every frame for a while after
    // the change.
    const auto now = juce::Time::getMillisecondCounter();
    if (std::exchange (windowsSeen, seen) != seen)
        repaintWindowsUntil = now + repaintAfterWindowsChangeMs;

    if ((int) (repaintWindowsUntil - now) > 0)
        editor.repaint();
}
} // namespace kestrune
