#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace kestrune
{
class KestruneEditor;
class ParamStateController;

/**
    An editor's frame clock: a thread that posts one frame message at a time to the message
    thread and waits for it before the next, the frame count of the first frames, the frame rate
    ("refreshRate"/"fps"), the count of frame updates running, and the repaint that follows our
    windows.

    The editor owns one and starts it at the end of its constructor; a frame message reaches the
    editor only while it is among the live editors (KestruneEditor::liveEditorsLock). Everything
    but the thread's loop runs on the message thread.
*/
class FrameClock
{
public:
    FrameClock() = default;
    ~FrameClock();

    /** The clock's thread: posts a frame, waits the interval and then for the frame (at most
        500 ms more) before it posts the next, so frames come at the interval, or as fast as the
        message thread handles them when that takes longer. */
    class TimerThread : public juce::Thread
    {
    public:
        TimerThread() : juce::Thread ({}) {}
        ~TimerThread() override;
        void run() override;

        /** Whether a frame finishing now would follow the last frame of any editor within the
            same or the next millisecond (the counter wraps). */
        static bool mustSpaceFrame (juce::uint32 now, juce::uint32 last) noexcept { return now - last < 2u; }

        KestruneEditor* editor = nullptr;
        int intervalMs = 0;
    };

    /** One frame of one editor, delivered on the message thread. */
    class TimerThreadMessage : public juce::MessageManager::MessageBase
    {
    public:
        explicit TimerThreadMessage (KestruneEditor* e) : editor (e) {}
        void messageCallback() override;

        /** Never dereferenced before it is found among the live editors. */
        KestruneEditor* const editor;
        juce::WaitableEvent handled;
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
    TimerThread thread;
    int framesPerSecond = 25;
    int frameCount = 0;
    /** Frame updates in progress; written under KestruneEditor::liveEditorsLock. */
    std::atomic<int> frameUpdatesRunning{ 0 };
    /** What repaintIfWindowsChanged saw last: our window's size and this process's windows. */
    juce::uint64 windowsSeen = 0;
    /** Until when (millisecond counter) frames repaint the editor after those changed. */
    juce::uint32 repaintWindowsUntil = 0;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
} // namespace kestrune
