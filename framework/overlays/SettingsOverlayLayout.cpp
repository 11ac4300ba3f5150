// SettingsOverlay: the menu, the page holder and every control's bounds at the page's scale.

#include "framework/overlays/SettingsOverlay.h"

#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
// Runs the menu down the left with a running y, puts the page holder beside it and passes the
// holder's size on to layOutPages.
void SettingsOverlay::resized()
{
    computeLayout();

    const float s = scale;
    // Cuts to whole pixels, so 22.5 becomes 22 at scale 1, 28 at 1.25 and 33 at 1.5. Sums of cut
    // values can differ from a cut sum: at 1.25, twice truncated (28.5f) is 70, while truncated
    // (57.0f) would be 71.
    const auto truncated = [s] (float v) { return (int) (v * s); };
    const int L = truncated (22.5f);

    // The text box size is in pixels, so it has to be set again for each scale.
    sensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, truncated (50.5f), truncated (18.5f));

    // The menu; "AAX Config" takes a place only under an AAX wrapper.
    int y = truncated (15.5f);

    for (int i = 0; i < numPages; ++i)
    {
        // Skipping before y is advanced closes the gap: without AAX, "Local Data" moves up into
        // this place, at y 84 for scale 1.
        if (i == aaxConfigPage && !isAax())
            continue;

        pageButtons[(size_t) i].setBounds (truncated (15.5f), y, truncated (100.5f), L);

        // Placed from the row's own y, before the step below, so the marker follows "Updates"
        // whether or not the AAX row is there.
        if (i == updatesPage)
            updateMarker.setBounds (truncated (66.5f), y + truncated (6.5f), truncated (10.5f), truncated (10.5f));

        y += truncated (23.5f);
    }

    // 135.5 is the left edge of 120.5 plus a right margin of 15; 20.5 is the top of 15.5 plus 5
    // below.
    pageHolder.setBounds (truncated (120.5f), truncated (15.5f), getWidth() - truncated (135.5f),
                          getHeight() - truncated (20.5f));
    // Needs the holder's new bounds. At scale 1 a page of 460 by 360 gives W 325 and H 340.
    layOutPages (pageHolder.getWidth(), pageHolder.getHeight());
}

// Places controls in coordinates of their own page, so each page starts again at y 0. C is the
// step from a heading or group to the next, R the closer step between related rows, L the row
// height.
void SettingsOverlay::layOutPages (int W, int H)
{
    const float s = scale;
    const auto truncated = [s] (float v) { return (int) (v * s); };
    const int C = truncated (34.5f);
    const int R = truncated (24.5f);
    const int L = truncated (22.5f);

    const auto font = getRegularFont (14.0f * s);
    const auto description = [&font] (juce::TextEditor& e, int x, int y, int w, int h)
    {
        // setFont alone would leave text already in the editor at its old size; applyFontToAllText
        // restyles that too.
        e.setFont (font);
        e.applyFontToAllText (font, true);
        e.setBounds (x, y, w, h);
    };

    // Sliders
    dragModeLabel.setBounds (0, 0, W, L);
    velocityModeButton.setBounds (0, C, truncated (110.5f), L);
    // Starts at the right edge of velocityModeButton, which must therefore be placed first.
    linearModeButton.setBounds (velocityModeButton.getRight(), C, truncated (64.5f), L);
    sensitivityLabel.setBounds (0, 2 * C, W, L);
    sensitivitySlider.setBounds (0, 3 * C, truncated (60.5f), truncated (18.5f));
    mouseConfigLabel.setBounds (0, 4 * C, W, L);
    invertButtonsToggle.setBounds (0, 5 * C, W, L);
    mouseIconToggle.setBounds (0, 6 * C, W / 2 + truncated (30.5f), truncated (56.5f));

    // Graphics
    scaleLabel.setBounds (0, 0, W, L);
    scale100Button.setBounds (0, C, W, L);
    scale125Button.setBounds (0, C + truncated (28.5f), W, L);
    scale150Button.setBounds (0, C + 2 * truncated (28.5f), W, L);
    // Continues below the third scale button: at scale 1 that one spans 90 to 112 and this is 68 +
    // 56 + 10 = 134.
    const int frameRateTop = 2 * C + 2 * truncated (28.5f) + truncated (10.5f);
    frameRateLabel.setBounds (0, frameRateTop, W, L);
    frameRateSlider.setBounds (0, frameRateTop + C, truncated (60.5f), L);

    // Processing
    description (processingInfoText, 0, C, W, truncated (45.5f));
    processingLabel.setBounds (0, 0, W, L);
    highQualityRenderingToggle.setBounds (0, C + truncated (55.5f), W, L);

    // AAX Config: laid out only where it can be chosen.
    if (isAax())
    {
        aaxConfigLabel.setBounds (0, 0, W, L);
        description (aaxIntroText, 0, C, W, truncated (35.5f));
        description (aaxLegacyIdText, 0, 2 * C + R, W, truncated (35.5f));
        aaxLegacyIdToggle.setBounds (0, 3 * C + R, W, L);
    }

    // Help
    supportLabel.setBounds (0, 0, W, L);
    userManualButton.setBounds (0, C, W, L);
    videoTutorialButton.setBounds (0, C + R, W, L);
    reportBugButton.setBounds (0, 2 * C + R, W, L);
    supportButton.setBounds (0, 2 * C + 2 * R, W, L);
    // Shares its place with userManualButton, as the text stands in for the buttons when none is
    // shown.
    description (noLinksText, 0, C, W, L);

    // Updates
    description (updateStatusText, 0, C, W, truncated (35.5f));
    updatesLabel.setBounds (0, 0, W, L);
    const int checkTop = C + truncated (45.5f);
    checkNowButton.setBounds (0, checkTop, W, L);
    downloadButton.setBounds (0, checkTop + R, W, L);
    automaticLookupsLabel.setBounds (0, checkTop + R + C, W, L);
    autoCheckToggle.setBounds (0, checkTop + 2 * R + C, W, L);

    // Local Data: export above import.
    deleteLocalDataButton.setBounds (W - truncated (56.5f), 0, truncated (26.5f), L);
    revealLocalDataButton.setBounds (W - truncated (28.5f), 0, truncated (26.5f), L);
    localDataLabel.setBounds (0, 0, W, L);
    description (localDataText, 0, C, W, truncated (85.5f));
    const int exportTop = C + truncated (98.5f);
    exportLabel.setBounds (0, exportTop, truncated (240.5f), L);
    description (exportText, 0, exportTop + R, W, truncated (30.5f));
    // At scale 1 exportTop is 132 and z is 191; the import button then ends at 306, inside the
    // page height of 340. A taller block above pushes all of these down.
    const int z = exportTop + R + truncated (35.5f);
    exportZipButton.setBounds (0, z, W - truncated (100.5f), L);
    importLabel.setBounds (0, z + C, W, L);
    description (importText, 0, z + C + R, W, truncated (30.5f));
    importZipButton.setBounds (0, z + C + R + truncated (35.5f), W, L);

    // About
    overlayLookAndFeel.scale = s;
    aboutText.setScrollBarThickness (truncated (8.5f));
    productNameLabel.setBounds (truncated (32.5f), 1, W - truncated (84.5f), L);
    logoButton.setBounds (0, 0, truncated (26.5f), truncated (25.5f));
    const int aboutTop = truncated (10.5f) + R;
    // Reaches 5 pixels past the page's bottom edge at every scale, where the page clips it.
    description (aboutText, 0, aboutTop, W, H - aboutTop + 5);
    websiteButton.setBounds (W - truncated (84.5f), 0, truncated (26.5f), L);
    facebookButton.setBounds (W - truncated (56.5f), 0, truncated (26.5f), L);
    twitterButton.setBounds (W - truncated (28.5f), 0, truncated (26.5f), L);

    // All pages get the same bounds, whichever one is selected.
    for (auto& page : pages)
        page.setBounds (0, 0, W, H);
}
} // namespace kestrune
