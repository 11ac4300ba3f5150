#include "framework/editor/AsyncUrl.h"

namespace kestrune
{
namespace
{
/** Reads `in` to its end into `body`, at most `maxBytes`, giving up at `deadlineMs` (the
    millisecond counter) or when `shouldStop` says so. Small reads keep each wait short. */
template <typename StopCheck>
bool readCapped (juce::InputStream& in, juce::MemoryBlock& body, int maxBytes, juce::uint32 deadlineMs,
                 StopCheck shouldStop)
{
    char buffer[512];

    for (;;)
    {
        if (shouldStop() || juce::Time::getMillisecondCounter() > deadlineMs)
            return false;

        const int n = in.read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            return true;

        if (body.getSize() + (size_t) n > (size_t) maxBytes)
            return false;

        body.append (buffer, (size_t) n);
    }
}

juce::Image decodeImage (const juce::MemoryBlock& data)
{
    // Four bytes cannot hold any of the formats' headers.
    if (data.getSize() <= 4)
        return {};

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    juce::GIFImageFormat gif;

    for (juce::ImageFileFormat* format :
         { (juce::ImageFileFormat*) &png, (juce::ImageFileFormat*) &jpeg, (juce::ImageFileFormat*) &gif })
    {
        juce::MemoryInputStream probe (data, false);

        if (format->canUnderstand (probe))
        {
            juce::MemoryInputStream in (data, false);
            return format->decodeImage (in);
        }
    }

    return {};
}
} // namespace

AsyncUrl::AsyncUrl() : juce::Thread ("url")
{
    juce::Thread::addListener (&exitWatcher);
}

AsyncUrl::~AsyncUrl()
{
    if (!stop (stopBudgetMs))
    {
        // Unreachable by design: every step of run ends within about a second of cancellation.
        // Killing the thread could leave libcurl's locks held, so wait for it instead.
        jassertfalse;
        waitForThreadToExit (-1);
    }

    juce::Thread::removeListener (&exitWatcher);
}

// The list changes only under the message-manager lock, which the url thread holds while it
// reads it.
void AsyncUrl::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    listeners.addIfNotAlreadyThere (listener);
}

void AsyncUrl::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    listeners.removeFirstMatchingValue (listener);
}

bool AsyncUrl::stop (int timeoutMs)
{
    stopFlag = true;
    signalThreadShouldExit();
    return waitForThreadToExit (timeoutMs);
}

bool AsyncUrl::isStopping() const
{
    return stopFlag.load() || threadShouldExit();
}

void AsyncUrl::cancelRunningRequest()
{
    const juce::ScopedLock lock (runningRequestLock);

    if (runningRequest != nullptr)
        runningRequest->cancel();
}

void AsyncUrl::run()
{
    statusCode = 0;
    juce::Image image;

    if (mode == imageMode)
        image = fetchImage();
    else
        fetchText();

    if (isStopping())
        return;

    // Gives up, telling nobody, when the thread is asked to exit while waiting.
    const juce::MessageManagerLock messageManagerLock (this);

    if (!messageManagerLock.lockWasGained() || isStopping())
        return;

    tellListeners (image);
}

void AsyncUrl::fetchText()
{
    resultText = {};
    juce::MemoryBlock body;

    if (download (body, maxTextBytes, &statusCode))
        resultText = juce::String::createStringFromData (body.getData(), (int) body.getSize());
}

juce::Image AsyncUrl::fetchImage()
{
    juce::MemoryBlock body;

    if (!download (body, maxImageBytes, nullptr))
        return {};

    return decodeImage (body);
}

bool AsyncUrl::download (juce::MemoryBlock& body, int maxBytes, std::atomic<int>* status)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) fetchTimeLimitMs;
    const auto shouldStop = [this] { return isStopping(); };

    if (url.isLocalFile())
    {
        // Only a regular file has a size: a FIFO or a device would block or never end.
        const auto file = url.getLocalFile();
        const auto size = file.getSize();

        if (size <= 0 || size > maxBytes)
            return false;

        juce::FileInputStream in (file);
        return in.openedOk() && readCapped (in, body, maxBytes, deadline, shouldStop);
    }

    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (maxRedirects);

    {
        const juce::ScopedLock lock (runningRequestLock);

        if (isStopping())
            return false;

        runningRequest = &stream;
    }

    const auto forget = [this]
    {
        const juce::ScopedLock lock (runningRequestLock);
        runningRequest = nullptr;
    };

    const bool connected = stream.connect (nullptr);

    if (status != nullptr)
        *status = juce::jmax (0, stream.getStatusCode());

    // A reply cut short (time-out, reset, cancellation) is a failure, not a shorter text.
    const bool complete = connected && !stream.isError() && readCapped (stream, body, maxBytes, deadline, shouldStop) &&
                          !stream.isError();
    forget();
    return complete;
}

void AsyncUrl::tellListeners (const juce::Image& image)
{
    const int status = statusCode.load();
    const bool textReceived = resultText.isNotEmpty() && status <= 399;

    // A listener may remove itself or another during the calls: each is told at most once,
    // and one removed before its turn is skipped.
    const auto toTell = listeners;

    for (int i = toTell.size(); --i >= 0;)
    {
        auto* listener = toTell.getUnchecked (i);

        if (!listeners.contains (listener))
            continue;

        if (mode == imageMode)
            listener->urlImageReceived (*this, image);
        else if (textReceived)
            listener->urlTextReceived (*this, resultText);
        else
            listener->urlFailed (*this, juce::String (status));
    }
}
} // namespace kestrune
