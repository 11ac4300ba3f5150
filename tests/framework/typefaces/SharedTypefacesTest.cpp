/*
 * Two font functions hand out fonts on a pair of Open Sans faces kept in one record for the whole
 * process. The first call that needs the record creates it, releaseSharedTypefaces() drops it, and
 * the next call after that makes a new one. The record and its creation counter outlive a single
 * test, so the tests release the record where they need a known start and compare the counter with
 * a value read beforehand, not with a fixed number.
 */
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace kestrune
{
using kestrune::test::PaintBench::countPaintedPixels;
using kestrune::test::PaintBench::paint;

namespace
{
struct FaceCase
{
    const char* name;
    // Also serves as the key that tells which face of the record a case belongs to.
    juce::Font (*make) (float);
    const char* family;
    const char* style;
};

// Family and style as the Open Sans files themselves report them.
const FaceCase faces[] = {
    { "regular", getRegularFont, "Open Sans", "Regular" },
    { "semiBold", getSemiBoldFont, "Open Sans", "Semibold" },
};
} // namespace

TEST (SharedTypefacesTest, FontsAreOnTheSharedFacesAtTheAskedHeight)
{
    const auto& record = getSharedTypefaces();

    for (const auto& c : faces)
    {
        SCOPED_TRACE (c.name);
        const auto font = c.make (12.0f);
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);

        const auto face = font.getTypefacePtr();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), c.family);
        EXPECT_EQ (face->getStyle(), c.style);
        // Compares addresses: the font must use the record's own face object, not another one with
        // the same name and style.
        EXPECT_EQ (face.get(), (c.make == getRegularFont ? record.regular : record.semiBold).get());
    }
}

TEST (SharedTypefacesTest, HeightsAreClampedAsJuceClampsThem)
{
    const struct
    {
        // Heights below 0.1 become 0.1 and those above 10000 become 10000, so 0.01 gives 0.1 and
        // 20000 gives 10000. The limits themselves pass unchanged.
        float asked, given;
    } heights[] = { { 0.01f, 0.1f }, { 0.1f, 0.1f }, { 20000.0f, 10000.0f }, { 10000.0f, 10000.0f } };

    for (const auto& c : faces)
        for (const auto& h : heights)
            EXPECT_FLOAT_EQ (c.make (h.asked).getHeight(), h.given) << c.name << " asked " << h.asked;
}

TEST (SharedTypefacesConcurrencyTest, RacingFirstCallsCreateOneRecord)
{
    // With a record left over from an earlier test, none of the threads would have anything to
    // create.
    releaseSharedTypefaces();
    ASSERT_FALSE (hasSharedTypefaces());
    const int createdBefore = sharedTypefacesCreationCount();

    constexpr int numThreads = 8;
    // Each thread reports ready and then spins on go, so that all eight make their first call as
    // close together as possible.
    std::atomic<int> ready{ 0 };
    std::atomic<bool> go{ false };
    // Every thread writes only the slot of its own index and the slots are read after the join, so
    // they need no lock.
    juce::Typeface* regular[numThreads]{};
    juce::Typeface* semiBold[numThreads]{};

    kestrune::test::TestThreads threads;

    for (int i = 0; i < numThreads; ++i)
        threads.start (
            [&, i]
            {
                ++ready;

                while (!go.load())
                    std::this_thread::yield();

                regular[i] = getRegularFont (12.0f).getTypefacePtr().get();
                semiBold[i] = getSemiBoldFont (12.0f).getTypefacePtr().get();
            });

    while (ready.load() < numThreads)
        std::this_thread::yield();

    go = true;
    threads.joinOrAbort (std::chrono::seconds (60));

    EXPECT_EQ (sharedTypefacesCreationCount(), createdBefore + 1);

    for (int i = 0; i < numThreads; ++i)
    {
        EXPECT_EQ (regular[i], getSharedTypefaces().regular.get()) << i;
        EXPECT_EQ (semiBold[i], getSharedTypefaces().semiBold.get()) << i;
    }
}

TEST (SharedTypefacesTest, AnOldFontStillPaintsAfterTheReleaseAndTheNextCallMakesAFreshRecord)
{
    // This font keeps its face alive after the release, so the address in oldFace cannot be reused
    // by the new face and the comparison below means something.
    const auto font = getRegularFont (20.0f);
    const juce::Typeface* oldFace = font.getTypefacePtr().get();
    // Read after the font was made, since that call may itself have created a record.
    const int createdBefore = sharedTypefacesCreationCount();

    releaseSharedTypefaces(); // what the last processor does
    EXPECT_FALSE (hasSharedTypefaces());

    const auto image = paint (60, 30,
                              [&] (juce::Graphics& g)
                              {
                                  g.setColour (juce::Colours::black);
                                  g.setFont (font);
                                  g.drawText ("Abc", 0, 0, 60, 30, juce::Justification::centred);
                              });
    EXPECT_GT (countPaintedPixels (image, image.getBounds()), 50);

    const auto& fresh = getSharedTypefaces();
    EXPECT_EQ (sharedTypefacesCreationCount(), createdBefore + 1);
    EXPECT_NE (fresh.regular.get(), oldFace);
    EXPECT_EQ (fresh.regular->getName(), "Open Sans");
}

TEST (SharedTypefacesTest, ReleasingWithoutARecordDoesNothing)
{
    releaseSharedTypefaces();
    // Whatever the first release found, this one surely finds no record.
    releaseSharedTypefaces();
    EXPECT_FALSE (hasSharedTypefaces());
    EXPECT_NE (getSharedTypefaces().regular, nullptr);
}
} // namespace kestrune
