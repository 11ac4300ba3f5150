/*
 * Answers position queries from the host's play head and turns transport commands into calls to
 * REAPER's extension functions. Each command needs both canControlTransport and its own function
 * pointers, and otherwise does nothing.
 */
#include "framework/processor/KestruneAudioPlayHead.h"

#include "framework/processor/KestruneAudioProcessor.h"

namespace kestrune
{
juce::Optional<juce::AudioPlayHead::PositionInfo> KestruneAudioPlayHead::getPosition() const
{
    // Loaded once, so the pointer tested is the one called even if setHostPlayHead swaps it
    // meanwhile.
    if (auto* hostPlayHead = host.load())
        return hostPlayHead->getPosition();

    return {};
}

bool KestruneAudioPlayHead::canControlTransport()
{
    return owner.getReaperAccess() != nullptr;
}

void KestruneAudioPlayHead::transportPlay (bool shouldStartPlaying)
{
    const auto& api = ReaperAccess::api();

    // Both pointers are required though one is called, so playback cannot be started where it
    // could not be stopped.
    if (canControlTransport() && api.OnPlayButton != nullptr && api.OnStopButton != nullptr)
        (shouldStartPlaying ? api.OnPlayButton : api.OnStopButton)();
}

void KestruneAudioPlayHead::transportRecord (bool shouldStartRecording)
{
    const auto& api = ReaperAccess::api();

    if (canControlTransport() && api.CSurf_OnRecord != nullptr && api.CSurf_OnStop != nullptr)
        (shouldStartRecording ? api.CSurf_OnRecord : api.CSurf_OnStop)();
}

void KestruneAudioPlayHead::transportRewind()
{
    const auto& api = ReaperAccess::api();

    if (canControlTransport() && api.CSurf_GoStart != nullptr)
        api.CSurf_GoStart();
}

void KestruneAudioPlayHead::transportSetPosition (double seconds)
{
    const auto& api = ReaperAccess::api();

    // The flags also scroll the view to the cursor and make running playback seek there.
    if (canControlTransport() && api.SetEditCurPos != nullptr)
        api.SetEditCurPos (seconds, true, true);
}
} // namespace kestrune
