#pragma once

#include "framework/threading/RankedLock.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace kestrune
{
/** Fetches one URL on its own thread "url", as text or as an image, and tells its listeners on
    that thread while holding the message-manager lock, so they may touch components directly.

    The owner sets `mode` and `url`, clears `stopFlag` and starts the thread, only while it is
    not running; it never changes them or the listeners while the thread runs.

    Nothing here waits without a bound: the connection and every read give up after
    `connectionTimeoutMs` without progress, a whole fetch after `fetchTimeLimitMs`, replies are
    capped (`maxTextBytes`, `maxImageBytes`), and `stop` (also a plain `stopThread`) cancels a
    request under way, so the thread ends well within `stopBudgetMs`. */
class AsyncUrl : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    /** Told of a fetch's outcome, last added first. All default to nothing. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A text fetch succeeded: a body within the cap and a status of 399 or less. */
        virtual void urlTextReceived (AsyncUrl&, const juce::String& /*text*/) {}
        /** Raw data: nothing calls it. */
        virtual void urlDataReceived (AsyncUrl&, const juce::MemoryBlock& /*data*/) {}
        /** An image fetch finished; the image is invalid when nothing could be decoded. */
        virtual void urlImageReceived (AsyncUrl&, const juce::Image& /*image*/) {}
        /** A text fetch failed; the text is the HTTP status as a decimal (0: no reply). */
        virtual void urlFailed (AsyncUrl&, const juce::String& /*statusCode*/) {}
        /** Upload progress: a GET uploads nothing, so nothing calls it for our requests. */
        virtual void urlProgress (AsyncUrl&, float /*fraction*/) {}
    };

    enum Mode
    {
        textMode = 0,
        imageMode = 1
    };

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int fetchTimeLimitMs = 30000;
    static constexpr int maxTextBytes = 64 * 1024;
    static constexpr int maxImageBytes = 1024 * 1024;
    static constexpr int maxRedirects = 5;
    /** What the destructor waits for the thread; a cancelled fetch ends within about 1 s. */
    static constexpr int stopBudgetMs = 2000;

    AsyncUrl();
    ~AsyncUrl() override;

    void addListener (Listener*);
    void removeListener (Listener*);
    using juce::Thread::addListener;
    using juce::Thread::removeListener;

    /** Raises the stop flag, cancels the request under way and waits up to `timeoutMs` for the
        thread to end, never killing it. No listener is told of a stopped fetch. Returns whether
        the thread has ended. */
    bool stop (int timeoutMs);

    int mode = textMode;
    juce::URL url;
    /** HTTP status of the last text fetch; 0 when no reply arrived. */
    std::atomic<int> statusCode{ 0 };
    /** Body of the last text fetch. Read it in a listener call. */
    juce::String resultText;
    /** Set while the fetcher is being stopped or destroyed. */
    std::atomic<bool> stopFlag{ false };

private:
    void run() override;

    void fetchText();
    juce::Image fetchImage();
    /** Opens and reads `url` whole, at most `maxBytes`; false when it failed, was cancelled or
        was longer. Sets `statusCode` when `status` is given. */
    bool download (juce::MemoryBlock& body, int maxBytes, std::atomic<int>* status);
    bool isStopping() const;
    void cancelRunningRequest();
    void tellListeners (const juce::Image& image);

    /** Cancels the request when the thread is asked to exit, whoever asks. */
    struct ExitWatcher final : juce::Thread::Listener
    {
        explicit ExitWatcher (AsyncUrl& o) : owner (o) {}
        void exitSignalSent() override { owner.cancelRunningRequest(); }
        AsyncUrl& owner;
    };

    juce::Array<Listener*> listeners;
    ExitWatcher exitWatcher{ *this };

    /** Guards `runningRequest`, the stream the "url" thread is reading. */
    kestrune::LeafCriticalSection runningRequestLock;
    juce::WebInputStream* runningRequest = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AsyncUrl)
};
} // namespace kestrune
