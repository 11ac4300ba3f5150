#include "BareLv2Host.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** A plug-in of the bundle under a private HOME, in a bare host of ours, past its first run (which
    tells the host every value). */
class Lv2HostWritesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        host = std::make_unique<BareLv2Host> (juce::File (KESTRUNE_LV2_BUNDLE), 48000.0, (int32_t) block);
        ASSERT_TRUE (host->instantiate());
        host->connectEvents();
        host->connectControls();
        host->activate();
        host->connectAudio();
        host->run (block);
        ASSERT_EQ (host->heard.size(), 21u);
        forget();
    }

    void forget()
    {
        host->heard.clear();
        host->stateChangesHeard = 0;
    }

    static constexpr uint32_t block = 512;
    std::unique_ptr<BareLv2Host> host;
};
} // namespace

// A host playing a lane writes the parameter with every run, and Ardour takes anything the
// plug-in tells back (a value or a state change) as a change of its project: the plug-in tells
// nothing of a host's own write, whether the value is held, moves, or falls between the steps
// of a stepped parameter; nor of a save.
TEST_F (Lv2HostWritesTest, AHostsWritesEveryRunAndItsSaveHearNothingBack)
{
    struct Case
    {
        const char* what;
        const char* id;
        std::vector<float> values;
    };

    const std::vector<Case> cases{
        { "a value held", "lowBandGainParam", { 0.5f, 0.5f, 0.5f, 0.5f } },
        { "a ramp", "lowBandGainParam", { 0.25f, 0.3f, 0.35f, 0.4f, 0.45f } },
        { "between a choice's steps", "eqModelParam", { 0.3f, 0.3f, 0.31f } },
        { "between a switch's states", "lowBandBypassParam", { 0.4f, 0.4f, 0.6f } },
        { "a frequency ramp", "midBandFreqParam", { 0.1f, 0.2f, 0.30001f } },
    };

    for (const auto& c : cases)
    {
        for (const auto value : c.values)
        {
            host->setOnNextRun (BareLv2Host::parameterUri (c.id), value);
            host->run (block);
        }

        // The runs after the last write, while the plug-in settles what it was given.
        for (int i = 0; i < 4; ++i)
            host->run (block);

        EXPECT_TRUE (host->heard.empty()) << c.what << ": " << host->heard.size() << " values told back";
        EXPECT_EQ (host->stateChangesHeard, 0) << c.what;
        forget();
    }

    const auto saved = host->save();
    EXPECT_FALSE (saved.empty());

    for (int i = 0; i < 4; ++i)
        host->run (block);

    EXPECT_TRUE (host->heard.empty()) << "after a save";
    EXPECT_EQ (host->stateChangesHeard, 0) << "after a save";
}
} // namespace kestrune
