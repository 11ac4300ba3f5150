#pragma once

#include "framework/processor/AudioProcessorRemoteDSP.h"
#include "framework/threading/RankedLock.h"

#include <atomic>

namespace kestrune
{
/**
    The data channel between the processing and the editor. The processing publishes numbered
    data items (the product says what they mean, through getDataValue); the editor asks for the
    ones it wants once per frame and reads those that have a new value; in the other direction
    it sends control values (setControlValue).

    Items are evaluated only under the processor lock (the processor's callback lock): by the
    editor when the lock is free, else by the audio thread between two chunks while the editor
    waits for it. A request flag goes from 1 to 0 only by compare-and-exchange, so each request
    is served once, by one side. An item's value is stored before its changed bit is set.

    With a remote peer attached, requests and controls travel as messages instead: 'req0' (item
    indices), 'rep0' (index, value pairs) and 'ctr0' (control index, value).
*/
class DataInterface : public AudioProcessorRemoteDSP
{
public:
    static constexpr int numDataItems = 6;

    /** Message codes: four ASCII characters, the first in the most significant byte. */
    static constexpr juce::int32 requestCode = 0x72657130; // 'req0'
    static constexpr juce::int32 replyCode = 0x72657030;   // 'rep0'
    static constexpr juce::int32 controlCode = 0x63747230; // 'ctr0'

    /** Waits for the audio thread when the editor hands it its requests. */
    static constexpr int takeTimeoutMs = 10;
    static constexpr int serveTimeoutMs = 1000;

    explicit DataInterface (const kestrune::RankedLockRef& processorLock);
    ~DataInterface() override;

    int getInterfaceConstant() const override { return interfaceConstant; }
    void setRemotePeer (RemoteDspPeer* peer) override { remotePeer = peer; }
    bool hasRemotePeer() const noexcept { return remotePeer.load() != nullptr; }
    int getNumDataItems() const override { return dataItemNames.size(); }
    juce::String getDataItemName (int index) const override { return dataItemNames[index]; }
    bool handleMessage (juce::int32& code, juce::var& message) override;
    juce::String valueToString (float value) const override { return juce::String (value); }
    bool stringToValue (const juce::String& text, float& value) const override;

    /** The product's items; the base has none. Called only with the processor lock held. */
    juce::var getDataValue (int) override { return {}; }
    /** The product's controls; the base has none. */
    void setControlValue (int, const juce::var&) override {}

    //==============================================================================
    // The editor's side, on the message thread

    /** Serves the requested items: at once when the processor lock is free, else through the
        audio thread, else (after its waits ran out) under the lock. With a peer: takes its reply. */
    void receiveReplies();
    /** Control 0 with value: applied under the processor lock, or sent to the peer. */
    void sendControl (const juce::var& value);

    bool isDataItemChanged (int index) const noexcept;
    /** The item's last value; read it once isDataItemChanged says it is new. */
    juce::var getDataItem (int index) const;
    /** Asks for a fresh value of the item at the next receiveReplies. */
    void requestDataItem (int index) noexcept;
    bool isDataItemRequested (int index) const noexcept;
    void clearChangedDataItems() noexcept { changedItems = 0; }
    /** With a peer: one 'req0' message listing every requested item, in index order. */
    void sendRequestsToPeer();

protected:
    /** Audio thread, between chunks: serves the requests the editor is waiting on. */
    void serveRequestsForEditor() noexcept;

private:
    static bool isItemIndex (int index) noexcept { return index >= 0 && index < numDataItems; }
    bool anyRequest() const noexcept;
    bool takeRequest (int index) noexcept;
    void store (int index, const juce::var& value);
    void serveRequests();
    void receiveFromPeer (RemoteDspPeer& peer);

    const kestrune::RankedLockRef& processorLock;
    juce::var dataValues[numDataItems];
    std::atomic<int> requestFlags[numDataItems]{};
    std::atomic<juce::uint64> changedItems{ 0 };
    /** Held while a peer's reply is stored; takes nothing further (framework/THREADING.md). */
    kestrune::RankedCriticalSection replyLock{ 11, "replyLock" };
    std::atomic<RemoteDspPeer*> remotePeer{ nullptr };
    int interfaceConstant = 0x2000;
    juce::StringArray dataItemNames;
    std::atomic<bool> requestPending{ false };
    juce::WaitableEvent requestsTaken, requestsServed;
};
} // namespace kestrune
