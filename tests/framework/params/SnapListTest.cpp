/*
 * Checks how snap list text becomes a list of values. A comma list names its points and is
 * completed with the ends of the parameter's range, whereas a ":start:end:step" form generates
 * points between its own bounds. In the range form "L" marks a linear step, "S" marks a number of
 * steps, and an unmarked step follows the parameter's axis. Further tests cover steps that cannot
 * reach the end, the default list, and reading while another thread parses.
 */
#include "framework/params/DecibelParameter.h"
#include "framework/params/FrequencyParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kestrune
{
namespace
{
// Returns a copy, so the result stays as it is when the same parameter parses another text.
std::vector<double> snapOf (Parameter& p, const char* text)
{
    p.parseSnapList (text);
    return *p.getSnapList();
}

// Points from the range forms travel through the float position, hence the relative tolerance.
void expectList (const std::vector<double>& actual, const std::vector<double>& expected, const char* label)
{
    // A failure here leaves only this helper, before the loop could index past the shorter list;
    // the calling test goes on.
    ASSERT_EQ (actual.size(), expected.size()) << label;

    // The factor never falls below 1, so values near zero get a fixed tolerance of 2e-6, while
    // 10000 is allowed 0.02.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 2e-6 * std::max (1.0, std::abs (expected[i])))
            << label << " [" << i << "]";
}
} // namespace

TEST (SnapListTest, ListAndRangeForms)
{
    FrequencyParameter highPass ("hp", "HP", "Off", 0, 10.0, 350.0, 10.0);
    FrequencyParameter band ("b", "B", "", 0, 100.0, 10000.0, 1000.0);
    Parameter linear ("l", "L", "", 0, "", 0.0, 10.0, 0.0, 0);

    // The first token equals the minimum of 10, so it is not added twice.
    expectList (snapOf (highPass, "10,15,20"), { 10, 15, 20, 350 }, "min present, max appended");
    expectList (snapOf (highPass, "Off,20"), { 10, 20, 350 }, "min text");
    expectList (snapOf (highPass, "abc,15"), { 15, 350 }, "minimum only before a readable first token");
    expectList (snapOf (band, "100,150,1k"), { 100, 150, 1000, 10000 }, "kilo suffix");
    expectList (snapOf (band, "200"), { 100, 200, 10000 }, "minimum prepended");
    expectList (snapOf (band, "x,y"), { 10000 }, "nothing readable");
    expectList (snapOf (linear, ":0:10:2L"), { 0, 2, 4, 6, 8, 10 }, "linear");
    // The next point would be 12, past the end. Unlike a comma list, the range form does not add
    // the end of 10.
    expectList (snapOf (linear, ":0:10:4"), { 0, 4, 8 }, "unmarked step on a linear parameter");
    // Four equal steps on a log axis from 100 to 10000 multiply by the fourth root of 100, about
    // 3.162, which gives 316.2 and 3162 between the round values.
    expectList (snapOf (band, ":100:10000:4S"),
                { 100, std::sqrt (1000.0) * 10.0, 1000, std::sqrt (1000.0) * 100.0, 10000 }, "count on a log axis");
    // Count 0 means 10; the float sum of ten steps passes the end, so the end itself is not appended.
    EXPECT_EQ (snapOf (linear, ":0:10:0S").size(), 10u);
    // The first step goes from 100 to 200, a ratio of 2, and that ratio is repeated: 400, then
    // 800.
    expectList (snapOf (band, ":100:800:100"), { 100, 200, 400, 800 }, "unmarked step on a log axis keeps the ratio");

    DecibelParameter gain ("g", "G", "dB", 1, "", -18.0, 18.0, 0.0, 0);
    expectList (snapOf (gain, ":-6:6:3"), { -6, -3, 0, 3, 6 }, "decibel axis");

    Parameter narrowed ("n", "N", "", 0, "", -18.0, 18.0, 0.0, 0);
    // With start, end and step left out, the bounds come from this sub-range and not from the full
    // -18 to 18, giving 13 points one apart.
    narrowed.setSubRange (0, -6.0, 6.0, 0.0);
    expectList (snapOf (narrowed, "::"), { -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6 }, "sub-range bounds");
}

TEST (SnapListTest, StepsThatWouldNeverEndTerminate)
{
    Parameter linear ("l", "L", "", 0, "", 0.0, 10.0, 0.0, 0);
    FrequencyParameter band ("b", "B", "", 0, 100.0, 10000.0, 1000.0);

    // Each of these would loop for ever if taken literally; each ends with a small list.
    const std::pair<Parameter*, const char*> cases[] = {
        { &linear, ":0:10:-1L" },     { &linear, ":0:10:-3S" },         { &linear, ":20:10:5" },
        { &band, ":100:10000:-2" },   { &band, ":10000:10000:100" },    { &band, ":10000:10000:4S" },
        { &linear, ":0:10:1e-300L" }, { &linear, ":0:10:2000000000S" },
    };

    // The limit of 1000 only proves that parsing stops early; the exact contents are checked for
    // two of the cases below.
    for (const auto& [p, text] : cases)
    {
        p->parseSnapList (text);
        EXPECT_LE (p->getSnapList()->size(), 1000u) << text;
    }

    // The sign of the step is dropped, so -1 gives the same points as 1. A start beyond the end
    // gives no points at all.
    expectList (snapOf (linear, ":0:10:-1L"), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, "negative linear step");
    EXPECT_TRUE (snapOf (linear, ":20:10:5").empty());
}

TEST (SnapListTest, DefaultListOfAGainHasNineteenValues)
{
    DecibelParameter gain ("g", "G", "dB", 1, "", -18.0, 18.0, 0.0, 0);
    gain.buildDefaultSnapList();

    std::vector<double> expected;
    for (int v = -18; v <= 18; v += 2)
        expected.push_back (v);

    expectList (*gain.getSnapList(), expected, "-18..18 in 2 dB steps");
}

TEST (SnapListTest, ReadersSeeWholeLists)
{
    Parameter linear ("l", "L", "", 0, "", 0.0, 10.0, 0.0, 0);
    std::atomic<bool> done{ false };

    std::thread reader (
        [&]
        {
            while (!done)
            {
                // Fetched once per pass, so both size checks look at the same list even if the
                // writer replaces it in between.
                const auto list = linear.getSnapList();
                // Empty is allowed because the reader may run before the first parse. A failed
                // assertion ends only this thread's function, so the join below still returns.
                ASSERT_TRUE (list->empty() || list->size() == 11 || list->size() == 6);
            }
        });

    // The two texts give 11 and 6 points in turn, so a list seen half filled would most likely
    // show another size.
    for (int i = 0; i < 2000; ++i)
        linear.parseSnapList (i % 2 == 0 ? ":0:10:1L" : ":0:10:2L");

    // Must come before the join, which would otherwise wait for a loop that has no reason to stop.
    done = true;
    reader.join();
}
} // namespace kestrune
