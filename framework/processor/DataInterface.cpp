/*
 * Moves numbered values from the processing to the editor and control values back, directly under
 * the processor lock or as messages to an attached peer. Requesting an item clears its changed bit
 * and raises its flag; receiveReplies then gets the flag served, and storing the value sets the
 * bit again. With a peer, sendRequestsToPeer has to post the raised flags before a later
 * receiveReplies can find an answer. handleMessage is the answering end of the same messages.
 */
#include "framework/processor/DataInterface.h"

namespace kestrune
{
DataInterface::DataInterface (const kestrune::RankedLockRef& lock) : processorLock (lock) {}

DataInterface::~DataInterface() = default;

bool DataInterface::stringToValue (const juce::String& text, float& value) const
{
    value = (float) text.getDoubleValue();
    return true;
}

//==============================================================================
bool DataInterface::anyRequest() const noexcept
{
    for (const auto& flag : requestFlags)
        if (flag.load() != 0)
            return true;

    return false;
}

// When two threads race for one flag, only the one whose exchange finds 1 gets true. The caller
// checks the index.
bool DataInterface::takeRequest (int index) noexcept
{
    int expected = 1;
    return requestFlags[index].compare_exchange_strong (expected, 0);
}

void DataInterface::store (int index, const juce::var& value)
{
    dataValues[index] = value;
    // Item 3 sets bit 3 (value 8); the other items' bits stay as they are.
    changedItems.fetch_or (juce::uint64 (1) << index);
}

void DataInterface::serveRequests()
{
    for (int i = 0; i < numDataItems; ++i)
    {
        // Taken before evaluation, so a request raised again meanwhile survives for the next pass.
        if (!takeRequest (i))
            continue;

        // Nothing new (void) keeps the old value and raises no bit; the request is spent all the same.
        const auto value = getDataValue (i);

        if (!value.isVoid())
            store (i, value);
    }
}

void DataInterface::serveRequestsForEditor() noexcept
{
    if (!requestPending.load())
        return;

    // Ends the editor's short wait before the evaluation starts, so slow items count against the
    // longer one.
    requestsTaken.signal();
    serveRequests();
    requestsServed.signal();
}

void DataInterface::receiveReplies()
{
    if (auto* peer = remotePeer.load())
    {
        receiveFromPeer (*peer);
        return;
    }

    if (!anyRequest())
        return;

    {
        const kestrune::RankedLockRef::ScopedTryLockType tl (processorLock);

        if (tl.isLocked())
        {
            serveRequests();
            return;
        }
    }

    // The audio thread is inside a block: it serves between two chunks while we wait. Signals
    // left from a wait that ran out must not answer this one.
    requestsTaken.reset();
    requestsServed.reset();
    // Raised only after both resets; otherwise a quick audio thread's signals could be wiped.
    requestPending = true;
    const bool taken = requestsTaken.wait (takeTimeoutMs);
    requestPending = false;

    // If nobody took the requests within 10 ms, the 1000 ms wait is skipped.
    if (taken && requestsServed.wait (serveTimeoutMs))
        return;

    const kestrune::RankedLockRef::ScopedLockType sl (processorLock);
    // Items the audio thread already took have their flags at 0 and are passed over here.
    serveRequests();
}

void DataInterface::receiveFromPeer (RemoteDspPeer& peer)
{
    juce::int32 code = 0;
    juce::var message;

    if (!peer.receive (code, message) || code != replyCode)
        return;

    const kestrune::RankedScopedLock rl (replyLock);

    if (const auto* pairs = message.getArray())
    {
        // An odd last entry has no partner and is ignored: five entries give pairs at 0 and 2.
        for (int i = 0; i + 1 < pairs->size(); i += 2)
        {
            const auto& index = pairs->getReference (i);
            const auto& value = pairs->getReference (i + 1);

            if (!index.isInt() || !isItemIndex ((int) index))
                continue;

            // A void value still spends the request; unrequested or repeated items find the flag
            // at 0 and are dropped.
            if (takeRequest ((int) index) && !value.isVoid())
                store ((int) index, value);
        }
    }
}

void DataInterface::sendControl (const juce::var& value)
{
    constexpr int attempts = 100;
    auto* peer = remotePeer.load();

    if (peer == nullptr)
    {
        const kestrune::RankedLockRef::ScopedLockType sl (processorLock);
        setControlValue (0, value);
        return;
    }

    juce::Array<juce::var> message{ juce::var (0), value };

    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        if (peer->send (controlCode, message))
            return;

        // No pause follows the last attempt, so 100 refusals cost 99 sleeps of 1 ms.
        if (attempt < attempts)
        {
            juce::Thread::sleep (1);
            receiveReplies();
        }
    }
}

void DataInterface::sendRequestsToPeer()
{
    auto* peer = remotePeer.load();

    if (peer == nullptr)
        return;

    juce::Array<juce::var> indices;

    for (int i = 0; i < numDataItems; ++i)
        if (requestFlags[i].load() != 0)
            indices.add (i);

    // Flags stay raised until a reply takes them, so items of a refused message are listed again
    // next time.
    if (!indices.isEmpty())
        peer->send (requestCode, indices);
}

//==============================================================================
bool DataInterface::isDataItemChanged (int index) const noexcept
{
    return isItemIndex (index) && (changedItems.load() & (juce::uint64 (1) << index)) != 0;
}

juce::var DataInterface::getDataItem (int index) const
{
    return isItemIndex (index) ? dataValues[index] : juce::var();
}

void DataInterface::requestDataItem (int index) noexcept
{
    if (!isItemIndex (index))
        return;

    // Cleared before the flag is raised: in the other order, a fresh value's bit could be erased.
    changedItems.fetch_and (~(juce::uint64 (1) << index));
    requestFlags[index] = 1;
}

bool DataInterface::isDataItemRequested (int index) const noexcept
{
    return isItemIndex (index) && requestFlags[index].load() != 0;
}

//==============================================================================
bool DataInterface::handleMessage (juce::int32& code, juce::var& message)
{
    if (code == requestCode && message.isArray())
    {
        const auto* indices = message.getArray();
        juce::Array<juce::var> reply;
        reply.ensureStorageAllocated (2 * indices->size());

        for (const auto& index : *indices)
        {
            if (!index.isInt())
                continue;

            // Indices 2 and 5 are answered as 2, value, 5, value.
            reply.add (index);
            reply.add (getDataValue ((int) index));
        }

        code = replyCode;
        message = reply;
        return true;
    }

    if (code == controlCode && message.isArray() && message.size() == 2 && message[0].isInt())
    {
        setControlValue ((int) message[0], message[1]);
        // A control has no reply, so both are blanked while true still reports it handled.
        code = 0;
        message = juce::var();
        return true;
    }

    return false;
}
} // namespace kestrune
