/*
 * Keeps track of the newest known version and offers it to the user. A request, started by the
 * frame counter or directly, ends in one of the two fetcher callbacks; a valid version is stored
 * in the shared settings and compared from there, and the outcome goes out through
 * onStatusChanged. The comparison sets newerVersionAvailable, which takeDueNotice later uses up
 * when it hands out a notice. The settings also hold the time of the last notice, so instances
 * limit each other, while the two addresses are shared by the whole process.
 */
#include "framework/editor/UpdateCheck.h"

#include "framework/platform/PlatformServices.h"
#include "framework/processor/KestruneAudioProcessor.h"
#include "framework/text/AsciiCase.h"

#include <cstdlib>

// Both addresses are build settings; empty by default, which turns both features off.

#ifndef KESTRUNE_VERSION_SERVICE_URL
#define KESTRUNE_VERSION_SERVICE_URL ""
#endif
#ifndef KESTRUNE_PRODUCT_PAGE_URL
#define KESTRUNE_PRODUCT_PAGE_URL ""
#endif

namespace kestrune
{
namespace
{
juce::String& versionService()
{
    // Built from the build setting on first use; a later replacement holds for every UpdateCheck
    // in the process.
    static juce::String address (KESTRUNE_VERSION_SERVICE_URL);
    return address;
}

juce::String& productPage()
{
    static juce::String address (KESTRUNE_PRODUCT_PAGE_URL);
    return address;
}
} // namespace

//==============================================================================
UpdateCheck::UpdateCheck (KestruneAudioProcessor& p) : latestVersionText (p.getProductInfo().version), processor (p)
{
    asyncUrl.addListener (this);
}

UpdateCheck::~UpdateCheck()
{
    // The fetcher has this object as its listener, so a running request is stopped while the
    // members its callbacks use still exist.
    stop();
}

const juce::String& UpdateCheck::runningVersion() const noexcept
{
    return processor.getProductInfo().version;
}

void UpdateCheck::readVersionBookkeeping()
{
    auto& controller = processor.stateController;
    juce::String latest, current;
    controller.getSharedSetting ("last_update_check", "version", {}, latest);
    controller.getSharedSetting ("current_version", "version", {}, current);

    // A first run or a changed product version makes the stored latest version stale. With 1.2
    // stored as current, 1.3 as latest and 1.4 running, both entries become 1.4. The flag
    // newerVersionAvailable is not touched here; only a comparison sets it.
    if (current != runningVersion())
    {
        // Bookkeeping of an editor opening: never over a file that does not read.
        controller.setSharedSetting ("current_version", "version", runningVersion(), SettingsXml::Unreadable::left);
        controller.setSharedSetting ("last_update_check", "version", runningVersion(), SettingsXml::Unreadable::left);
        latest = runningVersion();
    }

    if (latest != latestVersionText)
        latestVersionText = latest;
}

void UpdateCheck::start()
{
    const auto address = getVersionServiceAddress();
    // The fetcher's fields are set only between requests, never under a running thread.
    if (address.isEmpty() || asyncUrl.isThreadRunning())
        return;

    asyncUrl.mode = AsyncUrl::textMode;
    asyncUrl.stopFlag = false;
    asyncUrl.url = juce::URL (address).getChildURL ("api/version.php").withParameter ("p", processor.getName());
    asyncUrl.startThread();
}

void UpdateCheck::stop()
{
    if (asyncUrl.isThreadRunning())
        asyncUrl.stop (2000);
}

void UpdateCheck::statusChanged (const juce::String& error)
{
    // The callback is optional: without one the outcome is dropped.
    if (onStatusChanged)
        onStatusChanged (error);
}

void UpdateCheck::urlTextReceived (AsyncUrl&, const juce::String& text)
{
    // A line break at the reply's end would otherwise fail the test for digits and dots.
    const auto reply = text.trimEnd();
    if (!isAcceptedVersionReply (reply))
    {
        statusChanged ("invalid reply from the update service");
        return;
    }

    if (reply.startsWith ("Unknown"))
    {
        // The service does not know the product: nothing to store, nothing to offer.
        newerVersionAvailable = false;
        statusChanged ({});
        return;
    }

    auto& controller = processor.stateController;
    controller.setSharedSetting ("last_update_check", "version", reply);
    controller.setSharedSetting ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis()));
    // Must follow the store: the comparison takes the version from the shared settings, not from
    // the reply.
    compareWithLatestVersion();
    statusChanged ({});
}

void UpdateCheck::urlFailed (AsyncUrl& fetcher, const juce::String&)
{
    statusChanged ("http error status: " + juce::String (fetcher.statusCode.load()));
}

void UpdateCheck::compareWithLatestVersion()
{
    juce::String latest;
    processor.stateController.getSharedSetting ("last_update_check", "version", {}, latest);

    const auto l = juce::StringArray::fromTokens (latest, ".", {});
    const auto r = juce::StringArray::fromTokens (runningVersion(), ".", {});

    // Reset first, so an empty or equal stored version leaves the running version as the text and
    // nothing to offer.
    latestVersionText = runningVersion();
    newerVersionAvailable = false;

    if (latest.isEmpty())
        return;

    // The first differing part decides, compared as a number: 1.10 beats 1.9 because 10 > 9. A
    // part the running version lacks counts as 0, so 1.2.1 beats 1.2. An older stored version also
    // becomes the text, but with the flag false.
    for (int i = 0; i < l.size(); ++i)
    {
        const auto a = l[i].getIntValue();
        const auto b = i < r.size() ? r[i].getIntValue() : 0;

        if (a != b)
        {
            newerVersionAvailable = a > b;
            latestVersionText = latest;
            return;
        }
    }
}

void UpdateCheck::frameUpdate (int frameCount)
{
    // The exact match gives one try as the counter passes 30, not one per frame.
    if (frameCount == 30 && processor.globalParams.getParameter (GlobalParamList::checkForUpdate).getIntValue() == 1)
        start();
}

bool UpdateCheck::takeDueNotice (bool covered, juce::String& text, juce::String& action)
{
    // The phase runs from 0 to 199 and moves on every call, covered or not. The first chance comes
    // at the 100th call, then every 200 calls; a chance missed while covered waits for the next
    // round.
    updateNoticePhase = (updateNoticePhase + 1) % 200;

    if (updateNoticePhase != 100 || covered || !newerVersionAvailable)
        return false;

    if (processor.globalParams.getParameter (GlobalParamList::showUpdateNotifications).getIntValue() != 1)
        return false;

    auto& controller = processor.stateController;
    juce::String lastPopup;
    controller.getSharedSetting ("last_update_check", "last_popup_time", {}, lastPopup);
    // Times are in milliseconds, and 86400000 of them make a day. An empty stored time reads as 0,
    // so the first notice is due at once.
    const auto now = juce::Time::currentTimeMillis();

    // At most once a day across all instances.
    if (std::atoll (lastPopup.toRawUTF8()) + 86400000LL >= now)
        return false;

    controller.setSharedSetting ("last_update_check", "last_popup_time", juce::String (now));
    // Without a product page the banner only tells: a click would open nothing.
    const bool canOpen = getProductPageAddress().isNotEmpty();
    text =
        "Version " + latestVersionText + " now available!" + (canOpen ? " Click here to open the product page." : "");
    action = canOpen ? "updateNotificationBanner_download" : "";
    // One notice per comparison: the flag stays down until a later comparison raises it again.
    newerVersionAvailable = false;
    return true;
}

//==============================================================================
bool UpdateCheck::openProductPage()
{
    const auto address = getProductPageAddress();
    return address.isNotEmpty() && platform().launcher->launch (address, {});
}

bool UpdateCheck::isAcceptedServiceAddress (const juce::String& address)
{
    if (ascii::startsWithIgnoringCase (address, "https://"))
        return address.length() > 8;

    // Plain HTTP only to this machine: the tests' loopback server.
    return address.startsWith ("http://127.0.0.1:") || address.startsWith ("http://localhost:");
}

juce::String UpdateCheck::getVersionServiceAddress()
{
    return isAcceptedServiceAddress (versionService()) ? versionService() : juce::String();
}

void UpdateCheck::setVersionServiceAddress (const juce::String& address)
{
    versionService() = address;
}

juce::String UpdateCheck::getProductPageAddress()
{
    return ascii::startsWithIgnoringCase (productPage(), "https://") ? productPage() : juce::String();
}

void UpdateCheck::setProductPageAddress (const juce::String& address)
{
    productPage() = address;
}

bool UpdateCheck::isAcceptedVersionReply (const juce::String& reply)
{
    // Network input: a short version number only, before anything stores or shows it.
    if (reply.getNumBytesAsUTF8() > 64 || reply.isEmpty())
        return false;
    if (reply.startsWith ("Unknown"))
        return true;

    // A dot needs a digit right before it and the text must end in one: "1.2.3" passes, "1..2" and
    // "1." fail, and "1.2.3.4.5" fails at its fourth dot.
    int dots = 0;
    bool digitBefore = false;
    for (auto c : reply)
    {
        if (c == '.')
        {
            if (!digitBefore || ++dots > 3)
                return false;
            digitBefore = false;
        }
        else if (c >= '0' && c <= '9')
            digitBefore = true;
        else
            return false;
    }
    return digitBefore;
}
} // namespace kestrune
