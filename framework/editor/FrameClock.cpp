#include "framework/editor/FrameClock.h"

#include "framework/editor/FrameStamp.h"
#include "framework/editor/KestruneEditor.h"

#include <cstdlib>
#include <utility>

namespace kestrune
{
namespace
{
/** A frame message the message queue holds no more was handled, or dropped by a queue that
    went away; the clock then waits for it no longer. */
constexpr int frameReplyWaitMs = 1000;

/** A clock in line looks again whether it is first this often, should a wake go astray. */
constexpr int turnWaitMs = 100;

} // namespace

//==============================================================================
FrameClock::TimerThread::TimerThread (FrameClock& owner) : juce::Thread ({}), clock (owner)
{
    addListener (this);
}

FrameClock::TimerThread::~TimerThread()
{
    stopThread (5000);
    removeListener (this);
    // Even after a thread killed in line.
    FrameStamp::process().leave (*this);
}

void FrameClock::TimerThread::exitSignalSent()
{
    reply->event.signal();
}

bool FrameClock::TimerThread::awaitLastFrame()
{
    while (lastFrame != nullptr)
    {
        auto& frame = *static_cast<TimerThreadMessage*> (lastFrame.get());

        if (frame.handled.wait (0) || lastFrame->getReferenceCount() == 1)
        {
            lastFrame = nullptr;
            break;
        }

        if (threadShouldExit())
            return false;

        reply->event.wait (frameReplyWaitMs);
    }

    return !threadShouldExit();
}

bool FrameClock::TimerThread::waitUntil (juce::int64 micros)
{
    for (;;)
    {
        if (threadShouldExit())
            return false;

        const auto left = micros - FrameStamp::nowMicros();

        if (left <= 0)
            return true;

        wait ((int) ((left + 999) / 1000));
    }
}

bool FrameClock::TimerThread::awaitTurn (FrameStamp& stamp, juce::int64 expected)
{
    while (!stamp.isFirst (*this))
    {
        if (threadShouldExit())
            return false;

        // Woken by the clock before it in line as it leaves.
        wait (turnWaitMs);
    }

    for (auto busy = stamp.claim (FrameStamp::nowMicros(), expected); busy != 0;
         busy = stamp.claim (FrameStamp::nowMicros(), expected))
        if (!waitUntil (busy))
            return false;

    return true;
}

void FrameClock::TimerThread::run()
{
    auto& stamp = FrameStamp::process();
    const auto intervalMicros = (juce::int64) intervalMs * 1000;

    // The first frame comes one interval after the start.
    if (!waitUntil (FrameStamp::nowMicros() + intervalMicros))
        return;

    while (!threadShouldExit())
    {
        // One frame of this editor in flight at a time: while the message thread is busy or
        // held, frames are dropped, never queued.
        if (!awaitLastFrame())
            return;

        const auto expectedFrame = clock.costs.getExpectedFrameMicros();
        const auto expectedPaint = clock.costs.getExpectedPaintMicros();
        juce::int64 posted = 0;

        {
            // The clocks take turns in the order they asked, each once our frames and paints so
            // far leave the message thread its share.
            const FrameStamp::InLine inLine (stamp, *this);

            if (!awaitTurn (stamp, expectedFrame + expectedPaint))
                return;

            auto* mm = juce::MessageManager::getInstanceWithoutCreating();

            // Claimed now: a frame not posted after all is done at once.
            const juce::MessageManager::MessageBase::Ptr message =
                new TimerThreadMessage (editor, reply, stamp, expectedFrame, expectedPaint);

            if (mm != nullptr && !mm->hasStopMessageBeenSent() && message->post())
            {
                lastFrame = message;
                ++clock.framesPosted;
            }

            posted = FrameStamp::nowMicros();
        }

        // The interval runs while the message thread handles the frame: the frame is then
        // usually done when it ends, and its reply wakes no one.
        if (!waitUntil (posted + intervalMicros))
            return;
    }
}

FrameClock::TimerThreadMessage::~TimerThreadMessage()
{
    done();
}

void FrameClock::TimerThreadMessage::done() noexcept
{
    if (auto* stamp = std::exchange (claimedAt, nullptr))
        stamp->frameDone();
}

void FrameClock::TimerThreadMessage::messageCallback()
{
    {
        const juce::ScopedLock sl (KestruneEditor::liveEditorsLock());

        if (!KestruneEditor::isLiveEditor (editor))
        {
            done();
            handled.signal();

            if (reply != nullptr)
                reply->event.signal();

            return;
        }

        ++editor->getFrameClock().frameUpdatesRunning;
    }

    // Not under the lock: a frame update may open windows or run a nested loop.
    const auto start = FrameStamp::nowMicros();
    editor->frameUpdate();
    const auto took = FrameStamp::nowMicros() - start;

    {
        const juce::ScopedLock sl (KestruneEditor::liveEditorsLock());

        if (KestruneEditor::isLiveEditor (editor))
        {
            auto& clock = editor->getFrameClock();
            --clock.frameUpdatesRunning;

            if (claimedAt != nullptr)
                clock.costs.frameTook (*claimedAt, expectedFrameMicros, expectedPaintMicros, took);
        }
    }

    done();
    handled.signal();

    if (reply != nullptr)
        reply->event.signal();
}

//==============================================================================
void FrameClock::PaintMeter::paint (juce::Graphics& g)
{
    const auto start = FrameStamp::nowMicros();
    owner.paintEntireComponent (g, false);
    frameClock.costs.paintTook (FrameStamp::process(), start, FrameStamp::nowMicros() - start);
}

//==============================================================================
FrameClock::FrameClock() = default;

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

void FrameClock::meterPaintsOf (juce::Component& editor)
{
    editor.setCachedComponentImage (new PaintMeter (editor, *this));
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
