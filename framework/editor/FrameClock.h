#pragma once

#include "framework/editor/FrameStamp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <utility>

namespace kestrune
{
class KestruneEditor;
class ParamStateController;

/**
    An editor's frame clock: a thread that posts one frame message at a time to the message
    thread, the frame count of the first frames, the frame rate ("refreshRate"/"fps"), the count
    of frame updates running, what the editor's frames and paints take of the message thread,
    and the repaint that follows our windows.

    A frame is never posted while the editor's previous one waits or runs: while the message
    thread is busy or held, frames are dropped, not queued. Every clock of the process takes the
    moment of its frame from the process-wide FrameStamp, which spaces the frames of all editors
    by what they and their paints take, so that together they keep to a share of the message
    thread: with many editors open each shows fewer frames, and the host's loop keeps its turn.

    The editor owns one and starts it at the end of its constructor; a frame message reaches the
    editor only while it is among the live editors (KestruneEditor::liveEditorsLock). Everything
    but the thread's loop runs on the message thread.
*/
class FrameClock
{
public:
    FrameClock();
    ~FrameClock();

    /** What a frame message tells its clock's thread: that it was handled. Shared by the thread
        and its messages, so a message handled after its clock stopped signals no freed event. */
    struct FrameReply : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<FrameReply>;
        juce::WaitableEvent event;
    };

    /** The clock's thread: waits the interval and until the last frame was handled, then for its
        turn at the FrameStamp, and posts the frame; so frames come at the interval while the
        message thread has time for them, and later when it has not. */
    class TimerThread : public juce::Thread, private juce::Thread::Listener
    {
    public:
        explicit TimerThread (FrameClock& owner);
        ~TimerThread() override;
        void run() override;

        KestruneEditor* editor = nullptr;
        int intervalMs = 0;

    private:
        void exitSignalSent() override;
        /** Waits until the last frame posted (perhaps before a restart) was handled or dropped by
            the message queue; false when the thread must exit first. */
        bool awaitLastFrame();
        /** Waits until the moment (FrameStamp::nowMicros); false when the thread must exit first. */
        bool waitUntil (juce::int64 micros);
        /** In the line, waits until this clock is first and the FrameStamp lets a frame that,
            with its paint, expects to take expectedMicros be posted; false when the thread must
            exit first. */
        bool awaitTurn (FrameStamp& stamp, juce::int64 expectedMicros);

        FrameClock& clock;
        const FrameReply::Ptr reply{ new FrameReply() };
        juce::MessageManager::MessageBase::Ptr lastFrame;
    };

    /** One frame of one editor, delivered on the message thread. */
    class TimerThreadMessage : public juce::MessageManager::MessageBase
    {
    public:
        /** A frame not claimed at a FrameStamp (tests). */
        explicit TimerThreadMessage (KestruneEditor* e) : editor (e) {}
        /** A frame claimed at stamp with these expectations; its clock's thread hears of it
            through replyTo. */
        TimerThreadMessage (KestruneEditor* e, FrameReply::Ptr replyTo, FrameStamp& stamp, juce::int64 expectedFrame,
                            juce::int64 expectedPaint)
            : editor (e), reply (std::move (replyTo)), claimedAt (&stamp), expectedFrameMicros (expectedFrame),
              expectedPaintMicros (expectedPaint)
        {
        }
        ~TimerThreadMessage() override;
        void messageCallback() override;

        /** Never dereferenced before it is found among the live editors. */
        KestruneEditor* const editor;
        juce::WaitableEvent handled;

    private:
        /** Tells the stamp once that the frame is out of the way, handled or dropped. */
        void done() noexcept;

        const FrameReply::Ptr reply;
        FrameStamp* claimedAt = nullptr;
        const juce::int64 expectedFrameMicros = 0, expectedPaintMicros = 0;
    };

    /** Paints the editor as JUCE would and tells the clock and the FrameStamp what it took: the
        editor's cached image, which JUCE's peer hands every paint of a child component. */
    class PaintMeter : public juce::CachedComponentImage
    {
    public:
        PaintMeter (juce::Component& editor, FrameClock& clock) : owner (editor), frameClock (clock) {}

        void paint (juce::Graphics& g) override;
        bool invalidateAll() override { return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}

    private:
        juce::Component& owner;
        FrameClock& frameClock;
    };

    /** "refreshRate"/"fps": atoi, then 6..99 kept, above 99 (or negative) 100, below 6 5. */
    static int frameRateFromText (const juce::String& text);

    /** Reads the frame rate setting, writing "25" when there is none. */
    void readFrameRateSetting (ParamStateController& controller);
    /** Starts the clock for editor at the frame rate (stop waiting up to 5000 ms, new interval,
        start). */
    void restart (KestruneEditor& editor);
    /** A new frame rate, 5 to 100, and the clock restarted at it. */
    void setFramesPerSecond (KestruneEditor& editor, int rate);
    /** Stops the thread, waiting up to 5000 ms. */
    void stop();

    /** Counts a frame of the first 50; false once they are counted. */
    bool countFrame() noexcept;

    /** Waits at most limitMs for frame updates still running (a nested message loop may hold
        one while the editor closes). */
    void waitForFrameUpdates (int limitMs) const;

    /** Measures the editor's paints from now on (PaintMeter). */
    void meterPaintsOf (juce::Component& editor);

    /** What the editor's frames and paints take of the message thread. */
    FrameStamp::EditorCosts& getCosts() noexcept { return costs; }
    /** Frame messages posted so far (each handled or dropped before the next). */
    int getFramesPosted() const noexcept { return framesPosted.load(); }

    /** JUCE 7.0.5's X11 peer loses repaints: repaints editor on every frame for a while after our
        window's size or this process's windows changed. */
    void repaintIfWindowsChanged (juce::Component& editor);

    int getFrameCount() const noexcept { return frameCount; }
    int getFramesPerSecond() const noexcept { return framesPerSecond; }
    int getIntervalMs() const noexcept { return thread.intervalMs; }
    bool isRunning() const { return thread.isThreadRunning(); }
    int getFrameUpdatesRunning() const noexcept { return frameUpdatesRunning.load(); }

    /** The longest the editor's destructor waits for running frame updates before it goes on. */
    static constexpr int frameUpdateWaitLimitMs = 2000;
    /** How long frames repaint the editor after our windows changed. */
    static constexpr juce::uint32 repaintAfterWindowsChangeMs = 500;

private:
    TimerThread thread{ *this };
    int framesPerSecond = 25;
    int frameCount = 0;
    /** Frame updates in progress; written under KestruneEditor::liveEditorsLock. */
    std::atomic<int> frameUpdatesRunning{ 0 };
    std::atomic<int> framesPosted{ 0 };
    FrameStamp::EditorCosts costs;
    /** What repaintIfWindowsChanged saw last: our window's size and this process's windows. */
    juce::uint64 windowsSeen = 0;
    /** Until when (millisecond counter) frames repaint the editor after those changed. */
    juce::uint32 repaintWindowsUntil = 0;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
} // namespace kestrune
