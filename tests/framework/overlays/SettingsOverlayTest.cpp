/*
 * Tests the settings overlay and its eight pages: layout at three scales, the messages its
 * controls send, links, local data, the update status and the mouse picture. Most tests build a
 * Page, which owns a SettingsOverlay and an OwnerLog listening to it; Page::click posts a click,
 * pumps the message loop and returns what the owner heard. The fixture supplies a temporary home
 * and a FakePlatform, whose records show what the overlay asked of the platform. The last selected
 * page is static state shared with later overlays, so tests that change it set it back to 0.
 */
#include "framework/overlays/SettingsOverlay.h"
#include "OwnerLog.h"
#include "framework/overlays/LocalDataManager.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/FakePlatform.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"
#include "support/StandInXdgOpen.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// The wrapper type decides whether the menu has the AAX entry; these two cover a menu with it and
// one without.
constexpr auto aax = juce::AudioProcessor::wrapperType_AAX;
constexpr auto audioUnit = juce::AudioProcessor::wrapperType_AudioUnit;
// An index into this array is also an index into ControlRow::bounds, so both must keep the same
// order and length.
constexpr float scales[] = { 1.0f, 1.25f, 1.5f };

/** A page as the editor shows it, with a logging owner; newer answers the version check. */
struct Page
{
    // The callback captures this, so a Page has to stay where it was built; a copy would go on
    // asking the old object. The owner is added after setScale, so an action message sent while
    // the page is built or scaled has nobody to go to.
    explicit Page (juce::AudioProcessor::WrapperType wrapper = aax, float scale = 1.0f)
        : page (
              "SETTINGS", wrapper, nullptr, [this] { return newer; }, "KSN PLX Brellix")
    {
        page.setScale (scale);
        page.addActionListener (&owner);
        page.addChangeListener (&owner);
    }

    /** A user's click: JUCE toggles the state (where it does) and tells the page. */
    std::vector<std::string> click (juce::Button& button)
    {
        // Drops what earlier steps logged, so the result holds what arrives from here on.
        owner.events.clear();
        button.triggerClick();
        // Two rounds are needed. triggerClick merely posts the click, which the first round
        // delivers; the action message it causes is posted during that round, behind the marker,
        // and arrives in the second. JUCE ignores the posted click if the button is disabled.
        deliverPendingMessages();
        deliverPendingMessages();
        return owner.events;
    }

    // Declared ahead of page, so it is already false if the page's constructor runs the version
    // check.
    bool newer = false;
    SettingsOverlay page;
    OwnerLog owner;
};

using Bounds = std::array<int, 4>;
// Gives x and y relative to the parent, then width and height, as an array that GoogleTest can
// compare and print number by number.
std::array<int, 4> boundsOf (const juce::Component& c)
{
    return { c.getX(), c.getY(), c.getWidth(), c.getHeight() };
}

struct ControlRow
{
    const char* name;
    // Takes the page as an argument because the table is built once, before any page exists, and
    // is then applied to a new page at each scale.
    std::function<juce::Component&(SettingsOverlay&)> control;
    Bounds bounds[3]; // at 1, 1.25, 1.5
};

/** Every page runs the folder check as it opens: a private HOME and scripted boxes. */
class SettingsOverlayTest : public TempHomeTest
{
protected:
    // As a fixture member it is in place before a test builds its Page, and it outlives that Page.
    FakePlatform platform;
};

// Expands to two initialisers, the member's name as text and a lambda returning that member, so
// one CONTROL fills the first two fields of a ControlRow and the name can't drift from the
// control.
#define CONTROL(member)                                                                                                \
#member, [](SettingsOverlay & p) -> juce::Component& { return p.member; }

// Every control of every page, in its page's coordinates, at the three scales.
const ControlRow controlRows[] = {
    { CONTROL (dragModeLabel), { { 0, 0, 325, 22 }, { 0, 0, 406, 28 }, { 0, 0, 487, 33 } } },
    { CONTROL (velocityModeButton), { { 0, 34, 110, 22 }, { 0, 43, 138, 28 }, { 0, 51, 165, 33 } } },
    { CONTROL (linearModeButton), { { 110, 34, 64, 22 }, { 138, 43, 80, 28 }, { 165, 51, 96, 33 } } },
    { CONTROL (sensitivityLabel), { { 0, 68, 325, 22 }, { 0, 86, 406, 28 }, { 0, 102, 487, 33 } } },
    { CONTROL (sensitivitySlider), { { 0, 102, 60, 18 }, { 0, 129, 75, 23 }, { 0, 153, 90, 27 } } },
    { CONTROL (mouseConfigLabel), { { 0, 136, 325, 22 }, { 0, 172, 406, 28 }, { 0, 204, 487, 33 } } },
    { CONTROL (invertButtonsToggle), { { 0, 170, 325, 22 }, { 0, 215, 406, 28 }, { 0, 255, 487, 33 } } },
    { CONTROL (mouseIconToggle), { { 0, 204, 192, 56 }, { 0, 258, 241, 70 }, { 0, 306, 288, 84 } } },
    { CONTROL (scaleLabel), { { 0, 0, 325, 22 }, { 0, 0, 406, 28 }, { 0, 0, 487, 33 } } },
    { CONTROL (scale100Button), { { 0, 34, 325, 22 }, { 0, 43, 406, 28 }, { 0, 51, 487, 33 } } },
    { CONTROL (scale125Button), { { 0, 62, 325, 22 }, { 0, 78, 406, 28 }, { 0, 93, 487, 33 } } },
    { CONTROL (scale150Button), { { 0, 90, 325, 22 }, { 0, 113, 406, 28 }, { 0, 135, 487, 33 } } },
    { CONTROL (frameRateLabel), { { 0, 134, 325, 22 }, { 0, 169, 406, 28 }, { 0, 201, 487, 33 } } },
    { CONTROL (frameRateSlider), { { 0, 168, 60, 22 }, { 0, 212, 75, 28 }, { 0, 252, 90, 33 } } },
    { CONTROL (processingInfoText), { { 0, 34, 325, 45 }, { 0, 43, 406, 56 }, { 0, 51, 487, 68 } } },
    { CONTROL (processingLabel), { { 0, 0, 325, 22 }, { 0, 0, 406, 28 }, { 0, 0, 487, 33 } } },
    { CONTROL (highQualityRenderingToggle), { { 0, 89, 325, 22 }, { 0, 112, 406, 28 }, { 0, 134, 487, 33 } } },
    { CONTROL (aaxConfigLabel), { { 0, 0, 325, 22 }, { 0, 0, 406, 28 }, { 0, 0, 487, 33 } } },
    { CONTROL (aaxIntroText), { { 0, 34, 325, 35 }, { 0, 43, 406, 44 }, { 0, 51, 487, 53 } } },
    { CONTROL (aaxLegacyIdText), { { 0, 92, 325, 35 }, { 0, 116, 406, 44 }, { 0, 138, 487, 53 } } },
    { CONTROL (aaxLegacyIdToggle), { { 0, 126, 325, 22 }, { 0, 159, 406, 28 }, { 0, 189, 487, 33 } } },
    { CONTROL (supportLabel), { { 0, 0, 325, 22 }, { 0, 0, 406, 28 }, { 0, 0, 487, 33 } } },
    { CONTROL (userManualButton), { { 0, 34, 325, 22 }, { 0, 43, 406, 28 }, { 0, 51, 487, 33 } } },
    { CONTROL (videoTutorialButton), { { 0, 58, 325, 22 }, { 0, 73, 406, 28 }, { 0, 87, 487, 33 } } },
    { CONTROL (reportBugButton), { { 0, 92, 325, 22 }, { 0, 116, 406, 28 }, { 0, 138, 487, 33 } } },
    { CONTROL (supportButton), { { 0, 116, 325, 22 }, { 0, 146, 406, 28 }, { 0, 174, 487, 33 } } },
    { CONTROL (noLinksText), { { 0, 34, 325, 22 }, { 0, 43, 406, 28 }, { 0, 51, 487, 33 } } },
    { CONTROL (updateStatusText), { { 0, 34, 325, 35 }, { 0, 43, 406, 44 }, { 0, 51, 487, 53 } } },
    { CONTROL (updatesLabel), { { 0, 0, 325, 22 }, { 0, 0, 406, 28 }, { 0, 0, 487, 33 } } },
    { CONTROL (checkNowButton), { { 0, 79, 325, 22 }, { 0, 99, 406, 28 }, { 0, 119, 487, 33 } } },
    { CONTROL (downloadButton), { { 0, 103, 325, 22 }, { 0, 129, 406, 28 }, { 0, 155, 487, 33 } } },
    { CONTROL (automaticLookupsLabel), { { 0, 137, 325, 22 }, { 0, 172, 406, 28 }, { 0, 206, 487, 33 } } },
    { CONTROL (autoCheckToggle), { { 0, 161, 325, 22 }, { 0, 202, 406, 28 }, { 0, 242, 487, 33 } } },
    { CONTROL (deleteLocalDataButton), { { 269, 0, 26, 22 }, { 336, 0, 33, 28 }, { 403, 0, 39, 33 } } },
    { CONTROL (revealLocalDataButton), { { 297, 0, 26, 22 }, { 371, 0, 33, 28 }, { 445, 0, 39, 33 } } },
    { CONTROL (localDataLabel), { { 0, 0, 325, 22 }, { 0, 0, 406, 28 }, { 0, 0, 487, 33 } } },
    { CONTROL (localDataText), { { 0, 34, 325, 85 }, { 0, 43, 406, 106 }, { 0, 51, 487, 128 } } },
    { CONTROL (exportLabel), { { 0, 132, 240, 22 }, { 0, 166, 300, 28 }, { 0, 198, 360, 33 } } },
    { CONTROL (exportText), { { 0, 156, 325, 30 }, { 0, 196, 406, 38 }, { 0, 234, 487, 45 } } },
    { CONTROL (exportZipButton), { { 0, 191, 225, 22 }, { 0, 240, 281, 28 }, { 0, 287, 337, 33 } } },
    { CONTROL (importLabel), { { 0, 225, 325, 22 }, { 0, 283, 406, 28 }, { 0, 338, 487, 33 } } },
    { CONTROL (importText), { { 0, 249, 325, 30 }, { 0, 313, 406, 38 }, { 0, 374, 487, 45 } } },
    { CONTROL (importZipButton), { { 0, 284, 325, 22 }, { 0, 357, 406, 28 }, { 0, 427, 487, 33 } } },
    { CONTROL (productNameLabel), { { 32, 1, 241, 22 }, { 40, 1, 301, 28 }, { 48, 1, 361, 33 } } },
    { CONTROL (logoButton), { { 0, 0, 26, 25 }, { 0, 0, 33, 31 }, { 0, 0, 39, 38 } } },
    { CONTROL (aboutText), { { 0, 34, 325, 311 }, { 0, 43, 406, 387 }, { 0, 51, 487, 464 } } },
    { CONTROL (websiteButton), { { 241, 0, 26, 22 }, { 301, 0, 33, 28 }, { 361, 0, 39, 33 } } },
    { CONTROL (facebookButton), { { 269, 0, 26, 22 }, { 336, 0, 33, 28 }, { 403, 0, 39, 33 } } },
    { CONTROL (twitterButton), { { 297, 0, 26, 22 }, { 371, 0, 33, 28 }, { 445, 0, 39, 33 } } },
};
#undef CONTROL
} // namespace

//==============================================================================
TEST_F (SettingsOverlayTest, PageNamesInMenuOrder)
{
    const juce::StringArray expected{ "Sliders",    "Graphics", "Processing", "AAX Config",
                                      "Local Data", "Updates",  "Help",       "About" };
    Page p;

    // A juce::StringArray returns an empty string past its end, so a page added without a name in
    // the list above fails the comparison instead of reading out of bounds.
    for (int i = 0; i < SettingsOverlay::numPages; ++i)
    {
        EXPECT_EQ (SettingsOverlay::pageNames()[(size_t) i], expected[i]);
        EXPECT_EQ (p.page.pageButtons[(size_t) i].getButtonText(), expected[i]);
    }
}

TEST_F (SettingsOverlayTest, EveryControlAtEveryScale)
{
    for (int k = 0; k < 3; ++k)
    {
        // Controls of pages that aren't selected are checked too, so the layout has to cover
        // hidden pages. Offsets add up steps that were rounded first: sensitivitySlider lies three
        // steps of 34 down, y 102 at scale 1, but at 1.25 a step is 42.5, taken as 43, which gives
        // 129 and not 127.5.
        Page p (aax, scales[k]);

        for (const auto& row : controlRows)
            EXPECT_EQ (boundsOf (row.control (p.page)), row.bounds[k]) << row.name << " at " << scales[k];
    }
}

TEST_F (SettingsOverlayTest, PageSizeAndHolderAtEveryScale)
{
    struct Expected
    {
        float scale;
        Bounds page, holder;
    };
    // The holder's width is what the overlay leaves beside the menu and the margin: at 1.5 that is
    // 690 - 180 - 23 = 487, where 325 × 1.5 would be 487.5.
    const Expected table[] = { { 1.0f, { 0, 0, 460, 360 }, { 120, 15, 325, 340 } },
                               { 1.25f, { 0, 0, 575, 450 }, { 150, 19, 406, 425 } },
                               { 1.5f, { 0, 0, 690, 540 }, { 180, 23, 487, 510 } } };

    for (const auto& e : table)
    {
        Page p (aax, e.scale);
        EXPECT_EQ (boundsOf (p.page), e.page) << e.scale;
        EXPECT_EQ (boundsOf (p.page.pageHolder), e.holder) << e.scale;

        // Each page, selected or not, starts at the holder's origin and has exactly its size.
        for (auto& page : p.page.pages)
            EXPECT_EQ (boundsOf (page), (Bounds{ 0, 0, e.holder[2], e.holder[3] }));
    }
}

TEST_F (SettingsOverlayTest, ScaleChangeWhileOpenResizesAndLaysOutAgain)
{
    Page p;
    // The overlay was laid out at scale 1 before, so these bounds come from a second layout of the
    // same object. The look-and-feel objects are checked as well, because one that was missed
    // would go on drawing at the old scale.
    p.page.setScale (1.25f);
    EXPECT_EQ (boundsOf (p.page), (Bounds{ 0, 0, 575, 450 }));
    EXPECT_EQ (boundsOf (p.page.mouseIconToggle), (Bounds{ 0, 258, 241, 70 }));
    EXPECT_EQ (p.page.textEditorLookAndFeel.scale, 1.25f);
    EXPECT_EQ (p.page.checkboxLookAndFeel.scale, 1.25f);
    EXPECT_EQ (p.page.pageSymbolLookAndFeel.scale, 1.25f);
    EXPECT_EQ (p.page.overlayLookAndFeel.scale, 1.25f);
}

TEST_F (SettingsOverlayTest, MenuWithoutAaxHasSevenEntriesAndTheMarkerMovesUp)
{
    Page p (audioUnit);
    // Tops by page index, 23 pixels apart. The -1 marks the AAX page, which gets no entry here, so
    // the pages after it move up one step: Local Data goes from 107 to 84.
    const int tops[] = { 15, 38, 61, -1, 84, 107, 130, 153 };

    for (int i = 0; i < SettingsOverlay::numPages; ++i)
    {
        const auto& entry = p.page.pageButtons[(size_t) i];

        if (tops[i] < 0)
            EXPECT_TRUE (entry.getBounds().isEmpty());
        else
            EXPECT_EQ (boundsOf (entry), (Bounds{ 15, tops[i], 100, 22 })) << i;
    }

    // The marker sits 6 pixels below the top of the Updates entry: 107 + 6 = 113 here, and 130 + 6
    // = 136 with the AAX entry in place.
    EXPECT_EQ (boundsOf (p.page.updateMarker), (Bounds{ 66, 113, 10, 10 }));
    // The AAX controls are never laid out.
    EXPECT_TRUE (p.page.aaxLegacyIdToggle.getBounds().isEmpty());

    Page withAax (aax);
    EXPECT_EQ (withAax.page.pageButtons[3].getY(), 84);
    EXPECT_EQ (withAax.page.pageButtons[7].getY(), 176);
    EXPECT_EQ (boundsOf (withAax.page.updateMarker), (Bounds{ 66, 136, 10, 10 }));
}

TEST_F (SettingsOverlayTest, HeadingsTooltipsAndRanges)
{
    Page p;
    auto& s = p.page;
    EXPECT_EQ (s.mouseConfigLabel.getText(), "Mouse Configuration");
    EXPECT_EQ (s.dragModeLabel.getText(), "Continuous Drag");
    EXPECT_EQ (s.sensitivityLabel.getText(), "Drag Sensitivity");
    EXPECT_EQ (s.scaleLabel.getText(), "User Interface Scale");
    EXPECT_EQ (s.frameRateLabel.getText(), "Framerate");
    EXPECT_EQ (s.updatesLabel.getText(), "Product Updates");
    EXPECT_EQ (s.automaticLookupsLabel.getText(), "Automatic Lookups");
    EXPECT_EQ (s.localDataLabel.getText(), "Local Data Management");
    EXPECT_EQ (s.aaxConfigLabel.getText(), "AAX Configuration");
    EXPECT_EQ (s.supportLabel.getText(), "Documentation and Support");
    EXPECT_EQ (s.productNameLabel.getText(), "KSN PLX Brellix");
    EXPECT_EQ (s.linearModeButton.getTooltip(), "Linear: Control movement proportional to mouse movement.");
    EXPECT_EQ (s.velocityModeButton.getTooltip(), "Velocity: Control movement depends on mouse speed.");
    EXPECT_EQ (s.sensitivitySlider.getTooltip(), "Linear mode mouse sensivity.");
    EXPECT_EQ (s.revealLocalDataButton.getTooltip(), "View the local data directory in Finder/Explorer.");
    // Just the start and the end are pinned down, so the text in between can be reworded without
    // touching this test.
    EXPECT_TRUE (s.deleteLocalDataButton.getTooltip().startsWith ("Delete local data for all Kestrune plugins."));
    EXPECT_TRUE (s.deleteLocalDataButton.getTooltip().endsWith ("Everything!"));
    // The product name handed to the constructor has to turn up inside this sentence, as it does
    // in the name label above and the local data text below.
    EXPECT_EQ (s.aaxLegacyIdText.getText(),
               "Fix an AAX Plugin ID issue preventing Protools from identifying KSN PLX Brellix on recall.");
    EXPECT_TRUE (s.localDataText.getText().endsWith (
        "\n\nImportant: These operations affect *all* KSN plugins, not just KSN PLX Brellix"));

    // The frame rate covers the editor's 5..100, 25 by default.
    EXPECT_EQ (s.frameRateSlider.getMinimum(), 5.0);
    EXPECT_EQ (s.frameRateSlider.getMaximum(), 100.0);
    EXPECT_EQ (s.frameRateSlider.getDoubleClickReturnValue(), 25.0);
    EXPECT_EQ (s.frameRateSlider.getTextFromValue (60.0), "60 FPS");
    EXPECT_EQ (s.sensitivitySlider.getMinimum(), 1.0);
    EXPECT_EQ (s.sensitivitySlider.getMaximum(), 200.0);
    EXPECT_EQ (s.sensitivitySlider.getDoubleClickReturnValue(), 100.0);
}

TEST_F (SettingsOverlayTest, LastPageIsSharedByTheNextPage)
{
    {
        // The scope ends this page before the next one opens, so the selection has to survive
        // outside the object, in the static lastSettingsPage.
        Page p;
        p.click (p.page.pageButtons[SettingsOverlay::updatesPage]);
        EXPECT_EQ (p.page.pageHolder.getViewedComponent(), &p.page.pages[SettingsOverlay::updatesPage]);
    }

    Page next;
    EXPECT_EQ (next.page.getSelectedPage(), (int) SettingsOverlay::updatesPage);

    // The menu must agree with the restored page: one button on, the other seven off.
    for (int i = 0; i < SettingsOverlay::numPages; ++i)
        EXPECT_EQ (next.page.pageButtons[(size_t) i].getToggleState(), i == SettingsOverlay::updatesPage);

    // Puts the shared selection back, or overlays opened by later tests in the same process would
    // start on Updates.
    next.page.selectPage (0);
}

TEST_F (SettingsOverlayTest, MarkerFollowsTheNewerVersionCheck)
{
    Page p;
    EXPECT_FALSE (p.page.updateMarker.isVisible());
    // The overlay sees this flag through the callback, so the refresh below is what brings the new
    // answer to the marker.
    p.newer = true;
    p.page.refreshUpdateMarker();
    EXPECT_TRUE (p.page.updateMarker.isVisible());
}

//==============================================================================
// Actions

TEST_F (SettingsOverlayTest, EveryControlSendsItsString)
{
    Page p;
    auto& s = p.page;
    // Several controls share a string: it names the kind of setting that changed and carries no
    // value, so an owner has to get the value elsewhere.
    const std::pair<juce::Button*, const char*> table[] = {
        { &s.linearModeButton, "changeSettings_sliderMode" },
        { &s.velocityModeButton, "changeSettings_sliderMode" },
        { &s.mouseIconToggle, "changeSettings_sliderIncrementMode" },
        { &s.invertButtonsToggle, "changeSettings_sliderIncrementMode" },
        { &s.highQualityRenderingToggle, "changeSettings_useHighestQualityRendering" },
        { &s.autoCheckToggle, "changeSettings_checkForUpdate" },
        { &s.scale100Button, "changeSettings_scale" },
        { &s.scale125Button, "changeSettings_scale" },
        { &s.scale150Button, "changeSettings_scale" },
        { &s.checkNowButton, "infoOverlay_checkForUpdate" },
    };

    // The whole log is compared, so a second action or a change message would fail as well. The
    // order of the table matters too: scale150Button is the last scale option clicked, so it is
    // still on for the repeated click after the loop.
    for (const auto& [button, message] : table)
        EXPECT_EQ (p.click (*button), std::vector<std::string>{ std::string ("action ") + message })
            << button->getButtonText();

    // Clicking the option that is already on sends again.
    EXPECT_EQ (p.click (s.scale150Button), std::vector<std::string>{ "action changeSettings_scale" });

    const std::pair<juce::Slider*, const char*> sliders[] = {
        { &s.sensitivitySlider, "changeSettings_mouseSensitivity" },
        { &s.frameRateSlider, "changeSettings_framerate" },
    };

    for (const auto& [slider, message] : sliders)
    {
        p.owner.events.clear();
        // A JUCE slider sends nothing when its value stays the same, so the value is moved by 3; a
        // slider already at its maximum would be clamped and stay silent. The synchronous
        // notification runs the overlay's handler inside this call, so one round of delivery is
        // enough for the action, where click needs two.
        slider->setValue (slider->getValue() + 3.0, juce::sendNotificationSync);
        deliverPendingMessages();
        EXPECT_EQ (p.owner.events, std::vector<std::string>{ std::string ("action ") + message });
    }
}

TEST_F (SettingsOverlayTest, MouseAndInvertStayOpposite)
{
    Page p;
    auto& s = p.page;
    // Set silently, so the overlay may not have brought the other toggle into line yet; that is
    // why the first comparison comes after a click.
    s.mouseIconToggle.setToggleState (true, juce::dontSendNotification);

    for (auto* button :
         { static_cast<juce::Button*> (&s.mouseIconToggle), static_cast<juce::Button*> (&s.invertButtonsToggle),
           static_cast<juce::Button*> (&s.invertButtonsToggle), static_cast<juce::Button*> (&s.mouseIconToggle),
           static_cast<juce::Button*> (&s.mouseIconToggle) })
    {
        // The sequence clicks each toggle after itself and after the other. If a click toggles its
        // own button, the mouse picture goes off, on, off, on, off, and the invert toggle has to
        // show the reverse after every step.
        p.click (*button);
        EXPECT_NE (s.mouseIconToggle.getToggleState(), s.invertButtonsToggle.getToggleState());
    }
}

TEST_F (SettingsOverlayTest, CheckNowShowsSearchingAndKeepsItsCaption)
{
    Page p;
    // An older status is put in first, so the text checked below must come from the click.
    p.page.updateStatusText.setText ("Product is up to date.", false);
    p.click (p.page.checkNowButton);
    EXPECT_EQ (p.page.updateStatusText.getText(), "Searching...");
    EXPECT_EQ (p.page.checkNowButton.getButtonText(), "Check for updates");
}

TEST_F (SettingsOverlayTest, OnlyLinkButtonsWithAnAddressAreShown)
{
    Page p;
    auto& s = p.page;
    juce::Button* const linkButtons[] = { &s.userManualButton, &s.videoTutorialButton, &s.reportBugButton,
                                          &s.supportButton,    &s.websiteButton,       &s.downloadButton,
                                          &s.facebookButton,   &s.twitterButton };

    // No link is configured by default, so none of the buttons may show.
    for (auto* b : linkButtons)
        EXPECT_FALSE (b->isVisible()) << b->getButtonText();

    // The product page serves both the website and the download button, so two links make three
    // buttons visible.
    s.links.productPage = "https://example.invalid/product";
    s.links.supportMail = "help@example.invalid";
    s.showConfiguredLinks();

    for (auto* b : linkButtons)
        EXPECT_EQ (b->isVisible(), b == &s.websiteButton || b == &s.downloadButton || b == &s.supportButton)
            << b->getButtonText();
}

TEST_F (SettingsOverlayTest, AHelpPageWithoutLinksSaysSoInOneLineWhereTheLinksWouldBe)
{
    for (const float scale : scales)
    {
        Page p (aax, scale);
        auto& s = p.page;
        EXPECT_TRUE (s.noLinksText.isVisible()) << scale;
        EXPECT_EQ (s.noLinksText.getParentComponent(), &s.pages[SettingsOverlay::helpPage]);
        EXPECT_EQ (s.noLinksText.getText(), "This build has no documentation or support links.");
        EXPECT_TRUE (s.noLinksText.isReadOnly());

        // Readable: the page's description font, on one line within the page.
        const auto font = getRegularFont (14.0f * scale);
        EXPECT_EQ (s.noLinksText.getFont(), font) << scale;
        // Width and height are measured at each scale, as rounding could let the sentence fit at
        // one scale and not at another.
        EXPECT_LE (font.getStringWidthFloat (s.noLinksText.getText()), (float) s.noLinksText.getWidth()) << scale;
        EXPECT_LE (font.getHeight(), (float) s.noLinksText.getHeight()) << scale;
    }

    // Any help link takes its place.
    for (auto link : { &SettingsOverlay::Links::userManual, &SettingsOverlay::Links::videoTutorial,
                       &SettingsOverlay::Links::bugReport, &SettingsOverlay::Links::supportMail })
    {
        // A new page per link leaves the other links at their defaults, so each of the four has to
        // replace the sentence by itself. The loop variable is a pointer to a member, and
        // links.*link picks that field on this page.
        Page p;
        p.page.links.*link = "https://example.invalid/help";
        p.page.showConfiguredLinks();
        EXPECT_FALSE (p.page.noLinksText.isVisible());
    }

    // The product page alone is no help link.
    Page p;
    p.page.links.productPage = "https://example.invalid/product";
    p.page.showConfiguredLinks();
    EXPECT_TRUE (p.page.noLinksText.isVisible());
}

TEST_F (SettingsOverlayTest, WithoutAVersionServiceCheckingIsDisabledAndTheStatusSaysWhy)
{
    Page p;
    auto& s = p.page;

    // The flag is set before the refresh that applies it. The status has to name the missing
    // service although the error passed in is empty.
    s.updateServiceConfigured = false;
    s.refreshUpdateStatus ({});
    EXPECT_FALSE (s.checkNowButton.isEnabled());
    EXPECT_EQ (s.updateStatusText.getText(), "Can't check update, no update service is configured\n");

    // The daily check is off limits for the same reason: a click neither ticks it nor asks.
    EXPECT_FALSE (s.autoCheckToggle.isEnabled());
    // Both states are tried, so a handler that flipped the box or forced it one way would show.
    // JUCE doesn't carry out a posted click on a disabled button, which keeps both the state and
    // the log unchanged.
    for (const bool ticked : { false, true })
    {
        s.autoCheckToggle.setToggleState (ticked, juce::dontSendNotification);
        EXPECT_TRUE (p.click (s.autoCheckToggle).empty());
        EXPECT_EQ (s.autoCheckToggle.getToggleState(), ticked);
    }

    // Both controls have to come back once a service is configured, even when the last lookup
    // ended in an error.
    s.updateServiceConfigured = true;
    s.refreshUpdateStatus ("http error status: 404");
    EXPECT_TRUE (s.checkNowButton.isEnabled());
    EXPECT_TRUE (s.autoCheckToggle.isEnabled());
    EXPECT_EQ (p.click (s.autoCheckToggle), std::vector<std::string>{ "action changeSettings_checkForUpdate" });
}

TEST_F (SettingsOverlayTest, LinksGoToTheLauncherOnlyWhenConfigured)
{
    Page p;
    auto& s = p.page;

    // triggerClick works on hidden buttons too, so hiding them is not enough: the handlers
    // themselves must ignore an empty address.
    for (auto* b : { &s.userManualButton, &s.websiteButton, &s.downloadButton, &s.facebookButton, &s.twitterButton,
                     &s.reportBugButton, &s.videoTutorialButton, &s.supportButton })
        p.click (*b);

    EXPECT_TRUE (platform.launcher.addresses.isEmpty());

    // Filled by position, so the values must follow the order of the fields in Links.
    // showConfiguredLinks isn't called afterwards, so the buttons must find the new addresses
    // without it.
    s.links = { "https://example.invalid/manual",
                "https://example.invalid/product",
                "https://example.invalid/bug",
                "https://example.invalid/video",
                "https://example.invalid/fb",
                "https://example.invalid/tw",
                "help@example.invalid" };

    for (auto* b : { &s.userManualButton, &s.websiteButton, &s.downloadButton, &s.facebookButton, &s.twitterButton,
                     &s.reportBugButton, &s.videoTutorialButton, &s.supportButton })
        p.click (*b);

    // The list follows the order of the clicks, not that of the fields, and holds the product page
    // twice, for website and download. The mail address becomes a mailto link with a
    // percent-encoded subject, where each space is %20.
    EXPECT_EQ (platform.launcher.addresses,
               (juce::StringArray{
                   "https://example.invalid/manual", "https://example.invalid/product",
                   "https://example.invalid/product", "https://example.invalid/fb", "https://example.invalid/tw",
                   "https://example.invalid/bug", "https://example.invalid/video",
                   "mailto:help@example.invalid?subject=Technical%20support%20for%20KSN%20PLX%20Brellix" }));
}

TEST_F (SettingsOverlayTest, LegacyIdOptionDeletesOnlyARegularCacheFile)
{
    const auto cache = SettingsOverlay::aaxPluginCacheFile();
    // Guards everything below: the test creates and deletes at this path, so it stops here unless
    // the path lies in the temporary home.
    ASSERT_TRUE (cache.getFullPathName().startsWith (tempHome.home().getFullPathName()));
    ASSERT_TRUE (cache.create());

    Page p;
    // The first click turns the option on and removes the cache file. The number of boxes is
    // asserted before boxes[0] is read.
    p.click (p.page.aaxLegacyIdToggle);
    EXPECT_FALSE (cache.exists());
    ASSERT_EQ (platform.messageBoxes.boxes.size(), 1u);
    EXPECT_EQ (platform.messageBoxes.boxes[0].title, "Flag updated");
    EXPECT_EQ (platform.messageBoxes.boxes[0].okText, "OK");
    EXPECT_EQ (platform.messageBoxes.boxes[0].message,
               "Legacy Plugin ID support is now active. Please restart Pro Tools and reload the affected session.");

    // A folder (or a link) in its place is left alone, and nothing under it is touched.
    ASSERT_TRUE (cache.getChildFile ("keep").create());
    // Creating "keep" has turned the cache path into a folder, since File::create makes missing
    // parents. This click turns the option off, hence "inactive" in the message, and the folder
    // must survive it.
    p.click (p.page.aaxLegacyIdToggle);
    EXPECT_TRUE (cache.getChildFile ("keep").existsAsFile());
    EXPECT_EQ (platform.messageBoxes.boxes.back().message,
               "Legacy Plugin ID support is now inactive. Please restart Pro Tools and reload the affected session.");

    // Clears the folder away, so that the path is free for a link.
    ASSERT_TRUE (cache.deleteRecursively());
    const auto target = tempHome.home().getChildFile ("target");
    ASSERT_TRUE (target.create());
    // The object is the target and the argument is the link to create, so cache now points at
    // target. Neither may disappear on the click: following the link would delete a file that lies
    // elsewhere.
    ASSERT_TRUE (target.createSymbolicLink (cache, true));
    p.click (p.page.aaxLegacyIdToggle);
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_TRUE (cache.isSymbolicLink());
}

TEST_F (SettingsOverlayTest, OpeningChecksTheMakerFolder)
{
    const auto maker = LocalDataManager().getMakerFolder();
    // The folder must be missing beforehand, or finding it later wouldn't show that opening the
    // page made it.
    ASSERT_FALSE (maker.exists());

    Page p;
    EXPECT_TRUE (maker.isDirectory());
    // The check must clear away its traces and, when it succeeds, raise no box.
    EXPECT_FALSE (maker.getChildFile (".tmp").exists());
    EXPECT_TRUE (platform.messageBoxes.boxes.empty());
}

TEST_F (SettingsOverlayTest, LocalDataButtonsRunTheManager)
{
    Page p;
    const auto maker = LocalDataManager().getMakerFolder();

    // Opening the page has made the folder, but this test puts nothing in it, so the export has no
    // data to pack and says so.
    p.click (p.page.exportZipButton);
    ASSERT_EQ (platform.messageBoxes.boxes.size(), 1u);
    EXPECT_EQ (platform.messageBoxes.boxes[0].title, "Can't find local data");

    p.click (p.page.revealLocalDataButton);
    ASSERT_EQ (platform.folderReveal.folders.size(), 1u);
    EXPECT_EQ (platform.folderReveal.folders[0], maker);

    // Deletion asks first; cancelling keeps the folder.
    p.click (p.page.deleteLocalDataButton);
    ASSERT_EQ (platform.messageBoxes.boxes.size(), 2u);
    EXPECT_EQ (platform.messageBoxes.boxes[1].title, "Deletion of local data");
    // Boxes are answered oldest first and the export box is still open, so it needs its answer
    // before the refusal can reach the deletion box.
    platform.messageBoxes.answer (true); // the export box
    platform.messageBoxes.answer (false);
    EXPECT_TRUE (maker.isDirectory());

    // Import asks for a package; cancelling the chooser writes nothing.
    p.click (p.page.importZipButton);
    ASSERT_EQ (platform.fileChoosers.titles.size(), 1);
    // The test never picks a file, so no scratch folder may have been left behind.
    EXPECT_TRUE (LocalDataManager().findScratchFolders().isEmpty());
}

TEST_F (SettingsOverlayTest, ARevealThatFailsSaysWhereTheFolderIs)
{
    Page p;
    const auto maker = LocalDataManager().getMakerFolder();

    struct Case
    {
        const char* what;
        bool starts, folderThere;
        const char* title;
    };
    // A null title means that no box may appear. The last case keeps starts true, so the missing
    // folder is the one cause of its message.
    const Case cases[] = {
        { "shown", true, true, nullptr },
        { "nothing started", false, true, "Can't show local data" },
        { "no folder", true, false, "Can't find local data" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One page and one platform serve all cases, so the reveal result, the boxes and the
        // folder are set anew on each pass. The first pass finds the folder already there, because
        // opening the page created it.
        platform.folderReveal.starts = c.starts;
        platform.messageBoxes.boxes.clear();
        ASSERT_TRUE (c.folderThere ? maker.createDirectory().wasOk() : maker.deleteRecursively());

        p.click (p.page.revealLocalDataButton);

        if (c.title == nullptr)
        {
            EXPECT_TRUE (platform.messageBoxes.boxes.empty());
            continue;
        }

        ASSERT_EQ (platform.messageBoxes.boxes.size(), 1u);
        EXPECT_EQ (platform.messageBoxes.boxes[0].title, c.title);
        EXPECT_EQ (platform.messageBoxes.boxes[0].okText, "Ok");
        // The message must name the path exactly when the folder exists.
        EXPECT_EQ (platform.messageBoxes.boxes[0].message.contains (maker.getFullPathName()), c.folderThere);
    }
}

TEST (SettingsOverlayRevealTest, AFileManagerThatFailsOnceStartedSaysWhereTheFolderIs)
{
    // The real reveal; xdg-open starts, then finds no file manager.
    DesktopWithoutHandlers desktop;
    // The desktop is built before the page, so the page opens with the replaced xdg-open in place;
    // if that couldn't be written, the steps below would prove nothing.
    ASSERT_TRUE (desktop.xdgOpen.written);
    auto& boxes = desktop.boxes;

    Page p;
    const auto maker = LocalDataManager().getMakerFolder();
    ASSERT_TRUE (maker.createDirectory().wasOk());
    // Opening the page runs the folder check, so anything it may have raised is cleared before the
    // reveal.
    boxes.boxes.clear();

    p.click (p.page.revealLocalDataButton);

    // The failure shows up once the started process has ended, which can be later than the two
    // rounds in click, so the loop is pumped until a box arrives.
    ASSERT_TRUE (pumpMessagesUntil ([&boxes] { return !boxes.boxes.empty(); }));
    ASSERT_EQ (boxes.boxes.size(), 1u);
    EXPECT_EQ (boxes.boxes[0].title, "Can't show local data");
    EXPECT_TRUE (boxes.boxes[0].message.contains (maker.getFullPathName()));
}

//==============================================================================
// Update status

TEST_F (SettingsOverlayTest, UpdateStatusTexts)
{
    // describeUpdateStatus takes the present time as an argument, so a fixed value makes the ages
    // exact and independent of the clock.
    const juce::int64 now = 1'700'000'000'000;
    // Builds a stored time as text, the given number of milliseconds before now; a negative
    // argument gives a time in the future.
    const auto ago = [now] (double ms) { return juce::String (now - (juce::int64) ms); };

    struct Case
    {
        juce::String error, version, time;
        bool newer;
        juce::String text;
        bool setsButtons, check, download;
    };
    // An error outranks version and time, and leaves the download enabled. Without a stored time,
    // newer is ignored. Seconds are rounded, so 59.6 reads as 60 and stays in seconds, while
    // larger units are cut: 90 minutes give 1 hour, 36 hours give 1 day and 29.9 days give 29.
    const Case cases[] = {
        { {}, {}, {}, false, {}, false, false, false },
        { {}, "1.3.9", {}, true, "Haven't searched for updates yet", true, true, false },
        { {},
          "1.3.9",
          ago (1000),
          true,
          "A product update is available!\nPlease download version 1.3.9",
          true,
          true,
          true },
        { {},
          "1.3.8",
          ago (90 * 60e3),
          false,
          "Product is up to date.\nSearched for updates 1 hour(s) ago.",
          true,
          true,
          false },
        { {},
          "1.3.8",
          ago (36 * 3600e3),
          false,
          "Product is up to date.\nSearched for updates 1 day(s) ago.",
          true,
          true,
          false },
        { {},
          "1.3.8",
          ago (59.6e3),
          false,
          "Product is up to date.\nSearched for updates 60 second(s) ago.",
          true,
          true,
          false },
        { {},
          "1.3.8",
          ago (29.9 * 86400e3),
          false,
          "Product is up to date.\nSearched for updates 29 day(s) ago.",
          true,
          true,
          false },
        { {},
          "1.3.8",
          ago (-5000),
          false,
          "Product is up to date.\nSearched for updates just a moment ago.",
          true,
          true,
          false },
        { "http error status: 404", "1.3.8", ago (1000), false, "Can't check update, http error status: 404\n", true,
          true, true },
    };

    for (const auto& c : cases)
    {
        const auto status = SettingsOverlay::describeUpdateStatus (c.error, c.version, c.time, c.newer, now);
        EXPECT_EQ (status.text, c.text);
        EXPECT_EQ (status.setsButtons, c.setsButtons) << c.text;

        // When setsButtons is false the status has no say over the buttons, so the other two flags
        // are not compared.
        if (c.setsButtons)
        {
            EXPECT_EQ (status.checkEnabled, c.check) << c.text;
            EXPECT_EQ (status.downloadEnabled, c.download) << c.text;
        }
    }

    // A time that is no number counts from 1970.
    EXPECT_EQ (SettingsOverlay::describeUpdateStatus ({}, "1.3.8", "soon", false, 86400000LL * 400).text,
               "Product is up to date.\nSearched for updates 400 day(s) ago.");

    // Times far outside the range (a damaged settings file) count as far as an int reaches.
    const auto farFuture = juce::String (std::numeric_limits<juce::int64>::max());
    // About 9.2e18 ms are some 1.07e11 days, far more than an int holds. The number shown,
    // 2147483520, is the largest float below 2 to the power of 31; 2147483647 has no exact float.
    EXPECT_EQ (
        SettingsOverlay::describeUpdateStatus ({}, "1.3.8", "0", false, std::numeric_limits<juce::int64>::max()).text,
        "Product is up to date.\nSearched for updates 2147483520 day(s) ago.");
    // With now at 0 and the stored time at the largest int64, the difference is hugely negative
    // but doesn't overflow, and it reads like any other time in the future.
    EXPECT_EQ (SettingsOverlay::describeUpdateStatus ({}, "1.3.8", farFuture, false, 0).text,
               "Product is up to date.\nSearched for updates just a moment ago.");
}

TEST_F (SettingsOverlayTest, RefreshedStatusSetsTheButtons)
{
    Page p;
    // Turned off first, so that finding it enabled shows the refresh did it: after an error the
    // download is still offered.
    p.page.downloadButton.setEnabled (false);
    p.page.refreshUpdateStatus ("http error status: 500");
    EXPECT_EQ (p.page.updateStatusText.getText(), "Can't check update, http error status: 500\n");
    EXPECT_TRUE (p.page.downloadButton.isEnabled());
    EXPECT_TRUE (p.page.checkNowButton.isEnabled());
}

//==============================================================================
// The mouse picture

TEST (MouseToggleButtonTest, LabelsAndPictureAt200By60)
{
    MouseToggleButton button;
    button.setBounds (0, 0, 200, 60);

    for (const bool on : { true, false })
    {
        button.setToggleState (on, juce::dontSendNotification);
        // The recorder keeps drawing operations rather than pixels, so fonts, colours and
        // positions can be compared as numbers. The button is painted as highlighted and pressed,
        // and the colours expected below have to hold in that state.
        const auto ops =
            RecordingGraphicsContext::record ([&button] (juce::Graphics& g) { button.paintButton (g, true, true); });
        const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
        const auto fills = opsOfKind (ops, DrawOp::Kind::fillPath);

        // Two words, twice each (white one pixel higher, then black).
        const int leftLength = on ? 10 : 7, rightLength = on ? 7 : 10;
        // "Continuous" has 10 letters and "Stepped" 7, so both states give 2 × 17 = 34 glyphs.
        // This is an ASSERT because the code below indexes into the list.
        ASSERT_EQ (glyphs.size(), (size_t) 2 * (leftLength + rightLength));

        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            // Both words are drawn in white before either is drawn in black, so the first 17
            // glyphs are the white ones, with their baseline at 19 instead of 20.
            const bool white = i < glyphs.size() / 2;
            EXPECT_EQ (glyphs[i].font.getHeight(), 15.0f);
            EXPECT_EQ (glyphs[i].colour(), juce::Colour (white ? 0xffffffffu : 0xff000000u));
            EXPECT_FLOAT_EQ (glyphs[i].glyphOrigin().y, white ? 19.0f : 20.0f);
        }

        const auto font = glyphs.front().font;
        const juce::String left = on ? "Continuous" : "Stepped";
        // The words flank the picture, 40 pixels either side of its centre at 100. The left one
        // ends at 60, so it starts at 60 minus its own width; the right one starts at 140, and
        // glyphs[leftLength] is its first white letter.
        EXPECT_NEAR (glyphs.front().glyphOrigin().x, 60.0f - font.getStringWidthFloat (left), 0.01f);
        EXPECT_NEAR (glyphs[(size_t) leftLength].glyphOrigin().x, 140.0f, 0.01f);

        ASSERT_EQ (fills.size(), 1u);
        EXPECT_EQ (fills[0].colour(), juce::Colour (0xff202020u));
        const auto mouse = fills[0].path.getBounds();
        EXPECT_NEAR (mouse.getHeight(), 60.0f, 0.01f);
        EXPECT_NEAR (mouse.getCentreX(), 100.0f, 0.01f);
        // The expected width is about 32.2. Its tolerance is wider than that of the height and the
        // centre, so the outline may differ by a pixel or so.
        EXPECT_NEAR (mouse.getWidth(), 60.0f * 254.4f / 474.7f, 1.5f);
    }
}

//==============================================================================
TEST_F (SettingsOverlayTest, SnapshotOfEveryPageAtEveryScale)
{
    for (const float scale : scales)
    {
        for (int i = 0; i < SettingsOverlay::numPages; ++i)
        {
            // A new page per picture, given fixed texts for status, latency and version, so the
            // pictures don't depend on the clock, the host or the build.
            Page p (aax, scale);
            p.page.mouseIconToggle.setToggleState (true, juce::dontSendNotification);
            p.page.updateStatusText.setText ("Product is up to date.\nSearched for updates 1 hour(s) ago.", false);
            p.page.processingInfoText.setText ("Plugin Latency: 64 samples (1.451 ms)\n\nI/O Sample-Rate: 44100 Hz",
                                               false);
            p.page.aboutText.setText ("Version: 1.3.8\nBuild date: Dec 14 2026, 12:00:00\nFormat:  VST3 64bit (Intel)",
                                      false);
            // Set before the refresh, which asks the callback whether the marker is to show.
            p.newer = true;
            p.page.refreshUpdateMarker();
            p.page.selectPage (i);
            // Spaces are taken out for the file name, so "AAX Config" gives settings_AAXConfig.
            const auto name = "settings_" + SettingsOverlay::pageNames()[(size_t) i].removeCharacters (" ");
            // The test passes once the file is there; the picture itself is not compared with
            // anything.
            EXPECT_TRUE (
                PaintBench::saveSnapshot (PaintBench::snapshot (p.page), "overlays", name, scale).existsAsFile());

            // As this build opens it: no version service (and no help links, as above).
            if (i == SettingsOverlay::updatesPage)
            {
                // Reuses the page just saved, so the ordinary picture has to be taken before the
                // flag is cleared. The refresh then replaces the fixed status text.
                p.page.updateServiceConfigured = false;
                p.page.refreshUpdateStatus ({});
                EXPECT_TRUE (PaintBench::saveSnapshot (PaintBench::snapshot (p.page), "overlays",
                                                       name + "_withoutService", scale)
                                 .existsAsFile());
            }
        }
    }

    // The loops end on About, and selectPage leaves that in the shared static; without this reset,
    // overlays opened later in the same process would start there.
    SettingsOverlay::lastSettingsPage() = 0;
}
} // namespace kestrune
