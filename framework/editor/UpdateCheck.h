#pragma once

#include "framework/editor/AsyncUrl.h"

#include <functional>

namespace kestrune
{
class KestruneAudioProcessor;

/**
    The update check of an editor: the version bookkeeping in the shared settings, the request to
    the version service through its own AsyncUrl (frame 30 when "checkForUpdate" is on, or from the
    settings page), the reply's comparison with the running version and the notice that a newer
    version exists. The product page's address lives here too: the notice opens it.

    Both addresses are build settings, replaceable at run time (tests); empty turns the feature
    off. Message thread only; the fetcher calls back on it.
*/
class UpdateCheck : private AsyncUrl::Listener
{
public:
    /** The running version is the product's (processor.getProductInfo()). */
    explicit UpdateCheck (KestruneAudioProcessor& processor);
    ~UpdateCheck() override;

    /** Told the outcome of every request: an empty error on success. */
    std::function<void (const juce::String& error)> onStatusChanged;

    /** The version that last ran and the newest known one, from the shared settings; a new
        running version resets both. */
    void readVersionBookkeeping();
    /** Asks the version service for the latest version, unless a request is running. */
    void start();
    /** Stops a request under way (waiting up to 2000 ms). */
    void stop();
    /** Compares the stored latest version with the running one: sets latestVersionText and
        newerVersionAvailable. */
    void compareWithLatestVersion();
    /** The check of frame 30, when "checkForUpdate" is on. */
    void frameUpdate (int frameCount);
    /** Every 200th frame: true with the notice's text and action when a newer version is
        known, notices are on, nothing covers the toolbar (covered) and none was shown today. */
    bool takeDueNotice (bool covered, juce::String& text, juce::String& action);

    /** Opens the product page through the launcher; false when no address is set. */
    static bool openProductPage();

    /** "https://..." always; plain "http://" only to the loopback address. */
    static bool isAcceptedServiceAddress (const juce::String& address);
    /** A reply beginning "Unknown", or digits with up to three dots between them, at most 64 bytes. */
    static bool isAcceptedVersionReply (const juce::String& reply);
    /** The build settings, replaceable at run time (tests). An address that is not accepted
        reads as empty. */
    static juce::String getVersionServiceAddress();
    static void setVersionServiceAddress (const juce::String& address);
    static juce::String getProductPageAddress();
    static void setProductPageAddress (const juce::String& address);

    AsyncUrl asyncUrl;
    /** The newest product version known. */
    juce::String latestVersionText;
    bool newerVersionAvailable = false;

private:
    void urlTextReceived (AsyncUrl& fetcher, const juce::String& text) override;
    void urlFailed (AsyncUrl& fetcher, const juce::String& statusCode) override;
    void statusChanged (const juce::String& error);
    const juce::String& runningVersion() const noexcept;

    KestruneAudioProcessor& processor;
    int updateNoticePhase = 0;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};
} // namespace kestrune
