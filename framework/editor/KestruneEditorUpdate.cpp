/*
 * Asks a version service for the newest version and works out whether it beats the running one. At
 * frame 30 a request starts, its reply is checked, stored in the shared settings and read back
 * from there for the comparison, which leaves its result in newerVersionAvailable and
 * latestVersionText. The two addresses are strings shared by the whole process, and an address
 * that is not accepted reads as empty, which stops the request or the page from opening.
 */
#include "framework/editor/KestruneEditor.h"
#include "framework/platform/PlatformServices.h"

// The update check and the product page. Both addresses are build settings; empty by default,
// which turns both features off.

#ifndef KESTRUNE_VERSION_SERVICE_URL
#define KESTRUNE_VERSION_SERVICE_URL ""
#endif
#ifndef KESTRUNE_PRODUCT_PAGE_URL
#define KESTRUNE_PRODUCT_PAGE_URL ""
#endif

namespace
{
juce::String& versionService()
{
    // Built from the build setting on first use; a later replacement holds for every editor in the
    // process.
    static juce::String address (KESTRUNE_VERSION_SERVICE_URL);
    return address;
}

juce::String& productPage()
{
    static juce::String address (KESTRUNE_PRODUCT_PAGE_URL);
    return address;
}
} // namespace

bool KestruneEditor::isAcceptedServiceAddress (const juce::String& address)
{
    if (address.startsWithIgnoreCase ("https://"))
        return address.length() > 8;

    // Plain HTTP only to this machine: the tests' loopback server.
    return address.startsWith ("http://127.0.0.1:") || address.startsWith ("http://localhost:");
}

juce::String KestruneEditor::getVersionServiceAddress()
{
    return isAcceptedServiceAddress (versionService()) ? versionService() : juce::String();
}

void KestruneEditor::setVersionServiceAddress (const juce::String& address)
{
    versionService() = address;
}

juce::String KestruneEditor::getProductPageAddress()
{
    return productPage().startsWithIgnoreCase ("https://") ? productPage() : juce::String();
}

void KestruneEditor::setProductPageAddress (const juce::String& address)
{
    productPage() = address;
}

bool KestruneEditor::isAcceptedVersionReply (const juce::String& reply)
{
    // Network input: a short version number only, before anything stores or shows it.
    if (reply.getNumBytesAsUTF8() > 64 || reply.isEmpty())
        return false;
    if (reply.startsWith ("Unknown"))
        return true;

    int dots = 0;
    // True right after a digit, so a dot needs a digit before it and the text must end in one:
    // "1.2.3" passes, "1..2" and "1." fail, and "1.2.3.4.5" fails at its fourth dot.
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

void KestruneEditor::startUpdateCheck()
{
    const auto address = getVersionServiceAddress();
    if (address.isEmpty() || asyncUrl.isThreadRunning())
        return;

    asyncUrl.mode = kestrune::AsyncUrl::textMode;
    asyncUrl.stopFlag = false;
    asyncUrl.url = juce::URL (address).getChildURL ("api/version.php").withParameter ("p", kestruneProcessor.getName());
    asyncUrl.startThread();
}

void KestruneEditor::urlTextReceived (kestrune::AsyncUrl&, const juce::String& text)
{
    // A line break at the reply's end would otherwise fail the test for digits and dots.
    const auto reply = text.trimEnd();
    if (!isAcceptedVersionReply (reply))
    {
        updateStatusChanged ("invalid reply from the update service");
        return;
    }

    if (reply.startsWith ("Unknown"))
    {
        // The service does not know the product: nothing to store, nothing to offer.
        newerVersionAvailable = false;
        updateStatusChanged ({});
        return;
    }

    controller.setSharedSetting ("last_update_check", "version", reply);
    controller.setSharedSetting ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis()));
    // Must follow the store: the comparison takes the version from the shared settings, not from
    // the reply.
    compareWithLatestVersion();
    updateStatusChanged ({});
}

void KestruneEditor::urlFailed (kestrune::AsyncUrl& fetcher, const juce::String&)
{
    updateStatusChanged ("http error status: " + juce::String (fetcher.statusCode.load()));
}

void KestruneEditor::compareWithLatestVersion()
{
    juce::String latest;
    controller.getSharedSetting ("last_update_check", "version", {}, latest);

    const auto l = juce::StringArray::fromTokens (latest, ".", {});
    const auto r = juce::StringArray::fromTokens (runningVersion, ".", {});

    latestVersionText = runningVersion;
    newerVersionAvailable = false;

    if (latest.isEmpty())
        return;

    // The first differing part decides, compared as a number: 1.10 beats 1.9 because 10 > 9. A
    // part the running version lacks counts as 0, so 1.2.1 beats 1.2.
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

bool KestruneEditor::openProductPage()
{
    const auto address = getProductPageAddress();
    return address.isNotEmpty() && kestrune::platform().launcher->launch (address);
}

void KestruneEditor::frameUpdateCheck()
{
    // The exact match gives one try as the counter passes 30, not one per frame.
    if (frameCount == 30 &&
        kestruneProcessor.globalParams.getParameter (GlobalParamList::checkForUpdate).getIntValue() == 1)
        startUpdateCheck();
}
