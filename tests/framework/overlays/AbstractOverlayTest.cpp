#include "framework/overlays/AbstractOverlay.h"
#include "OwnerLog.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** Counts what repaint asks of the overlay's cached image, so a repaint is seen without a display. */
struct CountingImage final : juce::CachedComponentImage
{
    int invalidations = 0;

    void paint (juce::Graphics&) override {}
    // The comma operator counts first and then yields true, which lets JUCE carry the repaint on
    // to the parent as usual.
    bool invalidateAll() override { return ++invalidations, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++invalidations, true; }
    void releaseResources() override {}
};

// Counts layout passes by replacing resized(), which JUCE also calls when the size changes, so a
// test must zero the counter after its own setSize().
struct CountingOverlay final : AbstractOverlay
{
    int layouts = 0;
    void resized() override { ++layouts; }
};

/** A dialog as the editor's dialogs are: its answer's data in a member, the answer, then the
    wish to close. */
struct AnsweringOverlay final : AbstractOverlay
{
    AnsweringOverlay()
    {
        okButton.addListener (this);
        addAndMakeVisible (okButton);
    }

    void buttonClicked (juce::Button* button) override
    {
        if (button != &okButton)
            return;

        // The name is stored before anything is sent because the owner reads it later, from its
        // action callback, and the message itself carries no data.
        enteredName = "My preset";
        sendActionMessage ("answeringOverlay_ok");
        // This must come last: the owner may delete the overlay when it hears the change message,
        // so an answer sent afterwards could be lost.
        sendChangeMessage();
    }

    juce::TextButton okButton{ "Ok" };
    juce::String enteredName;
};

} // namespace

TEST (AbstractOverlayTest, StartsAtScaleOneBufferedWithItsLookAndFeelsUninstalled)
{
    AbstractOverlay overlay;

    EXPECT_EQ (overlay.getScale(), 1.0f);
    EXPECT_NE (overlay.getCachedComponentImage(), nullptr);
    EXPECT_EQ (overlay.getNumChildComponents(), 0);
    EXPECT_TRUE (overlay.getBounds().isEmpty());
    EXPECT_EQ (overlay.getName(), "");

    // The overlay owns these four looks, but a new overlay must not be using any of them as its
    // current look-and-feel.
    const juce::LookAndFeel* own[] = { &overlay.overlayLookAndFeel, &overlay.buttonLookAndFeel,
                                       &overlay.bigLabelLookAndFeel, &overlay.symbolLookAndFeel };
    for (const auto* lf : own)
        EXPECT_NE (&overlay.getLookAndFeel(), lf);

    EXPECT_EQ (overlay.overlayLookAndFeel.scale, 1.0f);
    EXPECT_EQ (overlay.buttonLookAndFeel.scale, 1.0f);
    EXPECT_EQ (overlay.bigLabelLookAndFeel.scale, 1.0f);
    EXPECT_EQ (overlay.symbolLookAndFeel.scale, 1.0f);
}

TEST (AbstractOverlayTest, SetScaleLaysOutAndRepaintsOnlyWhenTheScaleChanges)
{
    CountingOverlay overlay;
    overlay.setSize (100, 50);
    // JUCE drops repaints of a component that is not visible, so without this the image would
    // never be invalidated and the counts below would mean nothing.
    overlay.setVisible (true);
    overlay.layouts = 0;
    auto* image = new CountingImage();
    // The component takes ownership of the image, so the raw pointer stays usable while the
    // overlay keeps it and must not be deleted here. Installing it triggers a repaint, hence the
    // reset that follows.
    overlay.setCachedComponentImage (image);
    image->invalidations = 0;

    overlay.setScale (1.0f);
    EXPECT_EQ (overlay.layouts, 0);
    EXPECT_EQ (image->invalidations, 0);

    overlay.setScale (1.25f);
    EXPECT_EQ (overlay.getScale(), 1.25f);
    EXPECT_EQ (overlay.layouts, 1);
    // At least one, not exactly one, because a single scale change may ask for more than one
    // repaint.
    EXPECT_GE (image->invalidations, 1);

    const int invalidationsAfterChange = image->invalidations;
    overlay.setScale (1.25f);
    EXPECT_EQ (overlay.layouts, 1);
    EXPECT_EQ (image->invalidations, invalidationsAfterChange);

    // The base leaves the look-and-feels' scales to its subclasses.
    EXPECT_EQ (overlay.buttonLookAndFeel.scale, 1.0f);
    EXPECT_EQ (overlay.symbolLookAndFeel.scale, 1.0f);

    // Not a number never equals itself: always applied.
    overlay.setScale (std::nanf (""));
    overlay.setScale (std::nanf (""));
    // One layout from the change to 1.25 plus one for each of the two calls with not-a-number
    // makes three.
    EXPECT_EQ (overlay.layouts, 3);
}

TEST (AbstractOverlayTest, TheBasePaintsNothingAndIgnoresItsButtons)
{
    AbstractOverlay overlay;
    overlay.setSize (120, 60);
    juce::TextButton button ("b");
    button.addListener (&overlay);
    overlay.addAndMakeVisible (button);
    button.setBounds (10, 10, 50, 20);
    button.setVisible (false); // only the overlay's own painting counts

    EXPECT_EQ (PaintBench::countPaintedPixels (PaintBench::snapshot (overlay), overlay.getLocalBounds()), 0);

    OwnerLog owner;
    overlay.addActionListener (&owner);
    overlay.addChangeListener (&owner);
    overlay.buttonClicked (&button);
    // Broadcasts are delivered asynchronously, so the queue has to be emptied before an empty log
    // proves that nothing was sent.
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_TRUE (owner.events.empty());

    button.removeListener (&overlay);
}

TEST (AbstractOverlayTest, TheOwnerHandlesTheAnswerWhileTheOverlayLivesThenDeletesItOnTheChangeMessage)
{
    auto overlay = std::make_unique<AnsweringOverlay>();
    // The safe pointer turns null when the overlay is deleted, which lets the test see the
    // deletion without touching freed memory.
    juce::Component::SafePointer<AnsweringOverlay> watch (overlay.get());

    OwnerLog owner;
    juce::String nameSeenByOwner;
    owner.onAction = [&] (const juce::String&)
    {
        ASSERT_NE (watch.getComponent(), nullptr);
        nameSeenByOwner = watch->enteredName;
    };
    // Deletes the sender while its own change message is being delivered, so the overlay must
    // survive being destroyed at that point.
    owner.onChange = [&] { overlay.reset(); };
    overlay->addActionListener (&owner);
    overlay->addChangeListener (&owner);

    overlay->okButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr; }));
    // Delivers whatever is still queued after the deletion, so a late or repeated message would
    // show up in the log compared below.
    ASSERT_TRUE (deliverPendingMessages());

    EXPECT_EQ (owner.events, (std::vector<std::string>{ "action answeringOverlay_ok", "change" }));
    EXPECT_EQ (nameSeenByOwner, "My preset");
}

TEST (AbstractOverlayTest, ShadowedTextDrawsAWhiteCopyOnePixelLowerThenTheText)
{
    AbstractOverlay overlay;
    const juce::String text = "Sensitivity";
    const juce::Rectangle<int> box (10, 20, 200, 24);

    // With useColour the given colour is drawn unchanged. Without it the given colour is ignored
    // and the text is black at alpha 0x55, a third of full opacity, so the red of the third case
    // must not appear.
    const struct
    {
        bool semiBold, useColour;
        juce::uint32 given, expected;
    } cases[] = {
        { false, true, 0xff123456, 0xff123456 },
        { true, true, 0xff000000, 0xff000000 },
        { false, false, 0xffff0000, 0x55000000 },
        { true, false, 0xff00ff00, 0x55000000 },
    };

    for (const auto& c : cases)
    {
        const auto font = c.semiBold ? getSemiBoldFont (21.0f) : getRegularFont (21.0f);
        const auto glyphs = glyphsOf (
            [&] (juce::Graphics& g)
            {
                overlay.drawShadowedText (g, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), 21.0f,
                                          c.semiBold, juce::Justification::centredLeft, c.useColour,
                                          juce::Colour (c.given));
            });

        const auto n = (size_t) text.length();
        // Each of the 11 letters is drawn twice, giving 22 glyphs: 0 to 10 are the highlight and
        // 11 to 21 the text. Stopping here on a wrong count keeps the ranges below within bounds.
        ASSERT_EQ (glyphs.size(), 2 * n);
        const auto highlight = glyphRange (glyphs, 0, n);
        const auto main = glyphRange (glyphs, n, n);

        EXPECT_EQ (highlight[0].colour().getARGB(), 0x7fffffffu);
        EXPECT_EQ (main[0].colour().getARGB(), c.expected) << c.semiBold << c.useColour;
        EXPECT_EQ (main[0].font.getTypefacePtr(), font.getTypefacePtr());
        EXPECT_TRUE (
            sameGlyphPlaces (main, textGlyphs (font, text, box.toFloat(), juce::Justification::centredLeft, true)));
        EXPECT_TRUE (sameGlyphPlaces (highlight, textGlyphs (font, text, box.toFloat().translated (0.0f, 1.0f),
                                                             juce::Justification::centredLeft, true)));
    }
}

TEST (AbstractOverlayTest, ShadowedTextTooLongForItsBoxEndsInAnEllipsis)
{
    AbstractOverlay overlay;
    const juce::String text = "A message far too long for the narrow box it is given";
    const auto glyphs = glyphsOf (
        [&] (juce::Graphics& g)
        {
            overlay.drawShadowedText (g, text, 0, 0, 80, 20, 14.0f, false, juce::Justification::centredLeft, true,
                                      juce::Colours::black);
        });

    ASSERT_FALSE (glyphs.empty());
    // The text has 53 characters, so two untruncated copies could give up to 106 glyphs; fewer is
    // the first sign that it was cut.
    EXPECT_LT (glyphs.size(), 2 * (size_t) text.length());
    EXPECT_TRUE (sameGlyphPlaces (glyphRange (glyphs, glyphs.size() / 2, glyphs.size() / 2),
                                  textGlyphs (getRegularFont (14.0f), text, { 0.0f, 0.0f, 80.0f, 20.0f },
                                              juce::Justification::centredLeft, true)));
}

TEST (AbstractOverlayTest, AShadowedLabelWrapsAtLineFeedsEachLineWithItsHighlightOnePixelLower)
{
    for (const float scale : { 1.0f, 1.5f })
    {
        AbstractOverlay overlay;
        overlay.setScale (scale);
        const juce::String text = "First line\nsecond";
        const auto glyphs = glyphsOf ([&] (juce::Graphics& g)
                                      { overlay.drawShadowedLabel (g, text, 14, 30, 300, juce::Colour (0xff000000)); });

        ASSERT_EQ (glyphs.size() % 2, 0u);
        const auto half = glyphs.size() / 2;
        // The sets drop duplicates and sort upwards, so each holds one baseline per line from top
        // to bottom, and walking both in step pairs a line with its own highlight.
        std::set<float> highlightBaselines, textBaselines;

        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            const bool isHighlight = i < half;
            EXPECT_EQ (glyphs[i].colour().getARGB(), isHighlight ? 0x99ffffffu : 0xff000000u);
            EXPECT_FLOAT_EQ (glyphs[i].font.getHeight(), 14.0f * scale);
            (isHighlight ? highlightBaselines : textBaselines).insert (glyphs[i].glyphOrigin().y);
        }

        ASSERT_EQ (textBaselines.size(), 2u) << "two lines at scale " << scale;
        ASSERT_EQ (highlightBaselines.size(), 2u);
        // The position is not scaled: the first baseline stays at 30 and the left edge at 14 even
        // at scale 1.5, where the font grows from 14 to 21. Callers therefore pass final pixels.
        EXPECT_FLOAT_EQ (*textBaselines.begin(), 30.0f);
        auto h = highlightBaselines.begin();
        for (const float y : textBaselines)
            EXPECT_FLOAT_EQ (*h++, y + 1.0f);

        EXPECT_FLOAT_EQ (glyphs[half].glyphOrigin().x, 14.0f);
    }
}
} // namespace kestrune
