/*
 * Tests the check for a newer product version, from the reply rules up to the banner. Most tests
 * point the check at a local HTTP server, start it directly or by running frames, pump messages
 * until the editor is told, and read the shared settings where results are kept. Others write the
 * stored version themselves and only compare, with no request. The service and product page
 * addresses are set through static functions, so they outlast an editor and are emptied after each
 * test of the fixture.
 */
#include "EditorTestSupport.h"
#include "LoopbackHttpServer.h"
#include "support/FakePlatform.h"

namespace kestrune::test
{
namespace
{
/** Records what the settings page would be told. */
class StatusEditor : public TestEditor
{
public:
    using TestEditor::TestEditor;
    // An empty error means success and is stored as "ok", so that a joined list still shows it.
    void updateStatusChanged (const juce::String& error) override { statuses.add (error.isEmpty() ? "ok" : error); }
    juce::StringArray statuses;
};

// Gives each test a server, a processor and an editor that records its reports.
class UpdateCheckTest : public EditorTest
{
protected:
    // The address is set before the processor and editor exist, so nothing they do can use another
    // one. The server is a member and already has its port by now.
    void SetUp() override
    {
        EditorTest::SetUp();
        UpdateCheck::setVersionServiceAddress (server.address (""));
        makeProcessor();
        updateEditor = std::make_unique<StatusEditor> (*processor);
    }

    // The editor refers to the processor, so it goes before the base class tears down. Without the
    // two resets the next test would start with this one's addresses.
    void TearDown() override
    {
        updateEditor.reset();
        UpdateCheck::setVersionServiceAddress ({});
        UpdateCheck::setProductPageAddress ({});
        EditorTest::TearDown();
    }

    /** One check against a reply; returns once the editor has been told and the fetcher is idle. */
    void checkWithReply (const std::string& body, int status = 200)
    {
        server.set ("/api/version.php", { status, body, {}, false });
        // Taken before the start, so the wait looks for one report more than there were, however
        // many earlier checks have left.
        const auto told = updateEditor->statuses.size();
        updateEditor->getUpdateCheck().start();
        // The fetcher's thread ends just after it has told the editor.
        ASSERT_TRUE (pumpMessagesUntil (
            [&] {
                return updateEditor->statuses.size() > told &&
                       !updateEditor->getUpdateCheck().asyncUrl.isThreadRunning();
            }));
    }

    LoopbackHttpServer server;
    std::unique_ptr<StatusEditor> updateEditor;
};
} // namespace

// Up to four numeric parts pass and a fifth does not, nor do empty parts or 65 digits. "Unknown
// product" passes too, although it is no number: the check has to recognise that answer.
TEST (UpdateCheckRules, RepliesAreAcceptedOnlyAsShortVersionNumbers)
{
    const struct
    {
        std::string reply;
        bool accepted;
    } cases[] = {
        { "1.3.9", true },     { "1.3.10", true },
        { "1.3.8.1", true },   { "Unknown product", true },
        { "2", true },         { "1.2.3.4.5", false },
        { "<script>", false }, { "1.3.9; rm -rf ~", false },
        { "", false },         { ".1", false },
        { "1..2", false },     { "1.", false },
        { "1.3.9\n2", false }, { std::string (65, '1'), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::isAcceptedVersionReply (c.reply), c.accepted) << c.reply;
}

TEST (UpdateCheckRules, OnlySecureAddressesOrTheLoopbackAreUsed)
{
    EXPECT_TRUE (UpdateCheck::isAcceptedServiceAddress ("https://versions.example.com"));
    EXPECT_TRUE (UpdateCheck::isAcceptedServiceAddress ("http://127.0.0.1:8080"));
    EXPECT_FALSE (UpdateCheck::isAcceptedServiceAddress ("http://versions.example.com"));
    EXPECT_FALSE (UpdateCheck::isAcceptedServiceAddress ("ftp://example.com"));
    EXPECT_FALSE (UpdateCheck::isAcceptedServiceAddress (""));
}

TEST_F (UpdateCheckTest, TheStoredVersionIsComparedWithTheRunningOne)
{
    const struct
    {
        const char* stored;
        bool newer;
        const char* shown;
    } cases[] = {
        { "1.3.8", false, "1.3.8" }, { "1.3.9", true, "1.3.9" },     { "1.3.10", true, "1.3.10" },
        { "1.4", true, "1.4" },      { "1.3.8.1", true, "1.3.8.1" }, { "1.3", false, "1.3.8" },
        { "1.2.9", false, "1.2.9" }, { "", false, "1.3.8" },
    };
    for (const auto& c : cases)
    {
        processor->stateController.setSharedSetting ("last_update_check", "version", c.stored);
        // The same object compares every case, so both results must be written each time: the flag
        // has to fall back to false after a newer version.
        updateEditor->getUpdateCheck().compareWithLatestVersion();
        EXPECT_EQ (updateEditor->getUpdateCheck().newerVersionAvailable, c.newer) << c.stored;
        EXPECT_EQ (updateEditor->getUpdateCheck().latestVersionText, c.shown) << c.stored;
    }
}

// The framework knows no version of its own: a product of another version is checked against
// that version.
TEST_F (UpdateCheckTest, TheRunningVersionIsTheProducts)
{
    TestProduct product (TestProduct::stereoBuses(), {}, "2.0.1");
    UpdateCheck check (product);
    // Before any comparison the text is the product's own version.
    EXPECT_EQ (check.latestVersionText, "2.0.1");

    check.readVersionBookkeeping();
    EXPECT_EQ (sharedSetting ("current_version", "version"), "2.0.1");

    const struct
    {
        const char* stored;
        // 1.3.9 would be newer than the fixture's 1.3.8 but is older than this product's 2.0.1, so
        // the result shows which version was used.
        bool newer;
    } cases[] = { { "2.0.1", false }, { "2.0.2", true }, { "1.3.9", false } };
    for (const auto& c : cases)
    {
        product.stateController.setSharedSetting ("last_update_check", "version", c.stored);
        check.compareWithLatestVersion();
        EXPECT_EQ (check.newerVersionAvailable, c.newer) << c.stored;
    }
}

// A good reply stores the version and the time; a refused one must leave both as they were. The
// trailing line break of the first reply is removed before it is stored.
TEST_F (UpdateCheckTest, AReplyIsStoredOnlyWhenItIsAVersion)
{
    checkWithReply ("1.3.9\n");
    EXPECT_EQ (sharedSetting ("last_update_check", "version"), "1.3.9");
    const auto time = sharedSetting ("last_update_check", "time");
    EXPECT_GT (time.getLargeIntValue(), 0);
    EXPECT_TRUE (updateEditor->getUpdateCheck().newerVersionAvailable);
    EXPECT_EQ (updateEditor->statuses.joinIntoString ("|"), "ok");
    ASSERT_EQ (server.requestLines().size(), 1u);
    EXPECT_NE (server.requestLines()[0].find ("/api/version.php?p="), std::string::npos);

    // The last of these is an accepted reply but no version, so it is not stored either. It does
    // take back the notice of a newer version.
    for (const auto& refused : { std::string ("<script>"), std::string (1024 * 1024, '7'),
                                 std::string ("1.3.9; rm -rf ~"), std::string ("Unknown product") })
    {
        checkWithReply (refused);
        EXPECT_EQ (sharedSetting ("last_update_check", "version"), "1.3.9");
        EXPECT_EQ (sharedSetting ("last_update_check", "time"), time);
    }
    EXPECT_FALSE (updateEditor->getUpdateCheck().newerVersionAvailable); // cleared by "Unknown"

    checkWithReply ("gone", 404);
    // Reads the last entry, since every reply before it has added its own.
    EXPECT_EQ (updateEditor->statuses[updateEditor->statuses.size() - 1], "http error status: 404");
}

TEST_F (UpdateCheckTest, ASecondRequestWhileOneRunsSendsNothing)
{
    // The server keeps this request open without an answer, so the fetcher is certain to be busy
    // at the second start.
    server.set ("/api/version.php", { 200, "", "", true });
    updateEditor->getUpdateCheck().start();
    ASSERT_TRUE (server.waitForStalledRequests (1));
    updateEditor->getUpdateCheck().start();
    EXPECT_TRUE (updateEditor->getUpdateCheck().asyncUrl.stop (kestrune::AsyncUrl::stopBudgetMs));
    EXPECT_EQ (server.requestLines().size(), 1u);
}

TEST_F (UpdateCheckTest, TheThirtiethFrameAsksOnlyWhenTheUserAllowsIt)
{
    // With the clock stopped, frames come from runFrames() alone and can be counted.
    updateEditor->getFrameClock().stop();
    runFrames (*updateEditor, 40);
    EXPECT_TRUE (server.requestLines().empty());

    server.set ("/api/version.php", { 200, "1.3.9", {}, false });
    // A fresh editor, because the first has already run 40 frames and is past its thirtieth.
    auto allowed = std::make_unique<StatusEditor> (*processor);
    allowed->getFrameClock().stop();
    processor->globalParams.getParameter (GlobalParamList::checkForUpdate).setValue (true, 1.0);
    runFrames (*allowed, 29);
    EXPECT_TRUE (server.requestLines().empty());
    runFrames (*allowed, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return allowed->statuses.size() == 1; }));
    EXPECT_EQ (server.requestLines().size(), 1u);
    runFrames (*allowed, 20);
    // Destroyed before the final count, so that nothing it might still have sent is missed.
    allowed.reset();
    EXPECT_EQ (server.requestLines().size(), 1u);

    // With no service address even a direct start sends nothing, so the count stays at one.
    UpdateCheck::setVersionServiceAddress ({});
    updateEditor->getUpdateCheck().start();
    EXPECT_EQ (server.requestLines().size(), 1u);
}

TEST_F (UpdateCheckTest, ANewerVersionIsAnnouncedAtMostOnceADayAcrossInstances)
{
    auto& e = *updateEditor;
    auto& p = *processor;
    // Turned off so that the many frames below send no request and the stored 99.0.0 stays in
    // place.
    p.globalParams.getParameter (GlobalParamList::checkForUpdate).setValue (true, 0.0);
    p.globalParams.getParameter (GlobalParamList::showUpdateNotifications).setValue (true, 1.0);
    p.stateController.setSharedSetting ("last_update_check", "version", "99.0.0");
    UpdateCheck::setProductPageAddress ("https://example.invalid/product");

    // The notice is looked at once every 200 frames, in the 100th.
    const auto noticeAfterFrames = [&]
    {
        e.getDialogHost().removeInfoBanner();
        e.getUpdateCheck().compareWithLatestVersion();
        runFrames (e, 200);
        return e.getInfoBanner();
    };

    const auto before = juce::Time::currentTimeMillis();
    const auto* banner = noticeAfterFrames();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getText(), "Version 99.0.0 now available! Click here to open the product page.");
    EXPECT_EQ (banner->getAction(), "updateNotificationBanner_download");
    EXPECT_FALSE (e.getUpdateCheck().newerVersionAvailable);
    const auto shown = std::atoll (sharedSetting ("last_update_check", "last_popup_time").toRawUTF8());
    EXPECT_GE (shown, before);
    EXPECT_LE (shown, juce::Time::currentTimeMillis());

    // Another instance (or this one) within the day: nothing, and the time stays.
    EXPECT_EQ (noticeAfterFrames(), nullptr);
    EXPECT_EQ (sharedSetting ("last_update_check", "last_popup_time"), juce::String (shown));

    // A day and a millisecond later; without a product page the banner only tells.
    UpdateCheck::setProductPageAddress ({});
    // A day has 24 * 60 * 60 * 1000 = 86400000 milliseconds; one more puts the last notice just
    // outside it.
    p.stateController.setSharedSetting ("last_update_check", "last_popup_time", juce::String (shown - 86400001LL));
    banner = noticeAfterFrames();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getText(), "Version 99.0.0 now available!");
    EXPECT_EQ (banner->getAction(), "");
    EXPECT_GT (std::atoll (sharedSetting ("last_update_check", "last_popup_time").toRawUTF8()), shown - 86400001LL);

    // Notices turned off: nothing.
    p.globalParams.getParameter (GlobalParamList::showUpdateNotifications).setValue (true, 0.0);
    // Long ago, so the daily limit cannot be what holds the notice back.
    p.stateController.setSharedSetting ("last_update_check", "last_popup_time", "0");
    EXPECT_EQ (noticeAfterFrames(), nullptr);
}

TEST_F (UpdateCheckTest, TheProductPageOpensOnlyAtItsConfiguredAddress)
{
    FakePlatform fake;
    EXPECT_FALSE (UpdateCheck::openProductPage());
    // triggerClick() only posts the click as a message, which is why messages are pumped after it.
    updateEditor->getToolbar().productPageButton.triggerClick();
    pumpMessagesUntil ([] { return true; });

    UpdateCheck::setProductPageAddress ("http://example.com/brellix");
    EXPECT_FALSE (UpdateCheck::openProductPage());
    // Covers all three attempts so far: no address, the toolbar button, and plain http to a host
    // other than the loopback.
    EXPECT_TRUE (fake.launcher.addresses.isEmpty());

    UpdateCheck::setProductPageAddress ("https://example.com/brellix");
    EXPECT_TRUE (UpdateCheck::openProductPage());
    EXPECT_EQ (fake.launcher.addresses, juce::StringArray ("https://example.com/brellix"));
}

TEST_F (EditorTest, ACoveredToolbarPutsTheUpdateNoticeOffToTheNextRound)
{
    auto& p = makeProcessor();
    p.globalParams.getParameter (GlobalParamList::showUpdateNotifications).setValue (true, 1.0);
    p.stateController.setSharedSetting ("last_update_check", "version", "99.0.0");
    UpdateCheck check (p);
    check.compareWithLatestVersion();
    ASSERT_TRUE (check.newerVersionAvailable);

    // Looked at in the 100th frame of every 200; a banner or help mode covering the toolbar waits.
    juce::String text, action;
    // The 100th of these frames is the deciding one. Because the toolbar is covered then, the
    // notice is kept and not used up.
    for (int frame = 1; frame <= 200; ++frame)
        EXPECT_FALSE (check.takeDueNotice (true, text, action)) << frame;

    EXPECT_TRUE (check.newerVersionAvailable);

    // Covered frames were counted too, so the next round starts here and its 100th frame is the
    // 300th call overall.
    for (int frame = 1; frame < 100; ++frame)
        EXPECT_FALSE (check.takeDueNotice (false, text, action)) << frame;

    ASSERT_TRUE (check.takeDueNotice (false, text, action));
    EXPECT_EQ (text, "Version 99.0.0 now available!");
    EXPECT_EQ (action, "");
    EXPECT_FALSE (check.newerVersionAvailable);
}
} // namespace kestrune::test
