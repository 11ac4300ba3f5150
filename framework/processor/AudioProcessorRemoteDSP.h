#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/** A processing peer that evaluates data items and takes control values in place of the local
    processor, reached by messages with four-character codes. */
class RemoteDspPeer
{
public:
    virtual ~RemoteDspPeer() = default;

    /** True when the peer took the message. */
    virtual bool send (juce::int32 code, const juce::var& message) = 0;
    /** True when a message was read into code and message. */
    virtual bool receive (juce::int32& code, juce::var& message) = 0;
};

/** The processor's side of the data channel: numbered data items for the editor, control values
    from it, and the messages a remote processing peer exchanges. */
class AudioProcessorRemoteDSP
{
public:
    virtual ~AudioProcessorRemoteDSP() = default;

    virtual int getInterfaceConstant() const = 0;
    /** Null detaches the peer. The peer is not owned. */
    virtual void setRemotePeer (RemoteDspPeer* peer) = 0;
    virtual int getNumDataItems() const = 0;
    virtual juce::String getDataItemName (int index) const = 0;
    /** Answers a message in place (code and message become the reply); false when not handled. */
    virtual bool handleMessage (juce::int32& code, juce::var& message) = 0;
    virtual juce::String valueToString (float value) const = 0;
    virtual bool stringToValue (const juce::String& text, float& value) const = 0;
    /** The current value of a data item, void when there is nothing to give. */
    virtual juce::var getDataValue (int index) = 0;
    virtual void setControlValue (int index, const juce::var& value) = 0;
};
} // namespace kestrune
