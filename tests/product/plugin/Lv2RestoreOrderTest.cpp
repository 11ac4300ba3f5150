#include "BareLv2Host.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int32_t maxBlock = 512;

std::string parameter (const char* id)
{
    return BareLv2Host::parameterUri (id);
}

/** Where a host restores a saved state as it brings the plug-in to life. */
enum class Order
{
    beforeActivate,
    afterActivate,
    // MusE 4.1 reopening a project: the plug-in's own default state (nothing of ours) restored
    // right after instantiate, then activate, then the project's state.
    defaultStateThenActivateThenProject
};

/** A plug-in of the bundle under a private HOME, in a bare host of ours. */
class Lv2RestoreOrderTest : public TempHomeTest
{
protected:
    std::unique_ptr<BareLv2Host> makeHost() const
    {
        return std::make_unique<BareLv2Host> (juce::File (KESTRUNE_LV2_BUNDLE), rate, maxBlock);
    }

    /** A fresh plug-in, activated and with every port connected, not yet run. */
    std::unique_ptr<BareLv2Host> makeActiveHost() const
    {
        auto host = makeHost();

        if (!host->instantiate())
        {
            ADD_FAILURE() << "no instance";
            return nullptr;
        }

        host->connectEvents();
        host->connectControls();
        host->activate();
        host->connectAudio();
        return host;
    }

    /** One block on a thread of its own, as a host's audio thread runs it. */
    static void runOnAudioThread (BareLv2Host& host)
    {
        std::thread audioThread ([&] { host.run ((uint32_t) maxBlock); });
        audioThread.join();
    }

    /** What a fresh plug-in tells with its first run, the state restored in that order. */
    static std::map<std::string, float> heardAfter (BareLv2Host& host, const BareLv2Host::State& state, Order order,
                                                    BareLv2Host::Retrieve how)
    {
        if (!host.instantiate())
        {
            ADD_FAILURE() << "no instance";
            return {};
        }

        host.connectEvents();

        if (order == Order::defaultStateThenActivateThenProject)
            host.restore ({}, how);

        if (order == Order::beforeActivate)
        {
            EXPECT_EQ (host.restore (state, how), LV2_STATE_SUCCESS);
        }

        host.connectControls();
        host.activate();

        if (order != Order::beforeActivate)
        {
            EXPECT_EQ (host.restore (state, how), LV2_STATE_SUCCESS);
        }

        host.connectAudio();
        runOnAudioThread (host);
        return host.heard;
    }

    static void expectNear (const std::map<std::string, float>& heard, const std::map<std::string, float>& expected,
                            const std::string& what)
    {
        ASSERT_EQ (heard.size(), expected.size()) << what;

        for (const auto& [uri, value] : expected)
        {
            const auto found = heard.find (uri);
            ASSERT_NE (found, heard.end()) << what << ": " << uri;
            EXPECT_NEAR (found->second, value, 1.0e-4f) << what << ": " << uri;
        }
    }
};
} // namespace

TEST_F (Lv2RestoreOrderTest, ASavedStateOrProgramRestoresWhereverTheHostRestoresItAndHowOftenItHandsValuesOut)
{
    // The state a project holds: LOW Gain +6 dB and OUT Gain -12 dB, set by a host and saved.
    auto source = makeActiveHost();
    ASSERT_NE (source, nullptr);
    source->run ((uint32_t) maxBlock);
    const auto defaults = source->heard;
    ASSERT_EQ (defaults.size(), 21u);

    auto edited = defaults;
    edited[parameter ("lowBandGainParam")] = 0.625f;
    edited[parameter ("outGainParam")] = 1.0f / 6.0f;
    ASSERT_NE (edited, defaults);
    source->setOnNextRun (parameter ("lowBandGainParam"), 0.625f);
    source->setOnNextRun (parameter ("outGainParam"), 1.0f / 6.0f);
    source->run ((uint32_t) maxBlock);
    const auto saved = source->save();
    source.reset();

    // A host's preset: a program number alone; what it applies, as lilv's state restores it.
    const auto program = BareLv2Host::programState (2);
    auto reference = makeHost();
    const auto programValues =
        heardAfter (*reference, program, Order::beforeActivate, BareLv2Host::Retrieve::everyTime);
    reference.reset();
    ASSERT_EQ (programValues.size(), defaults.size());
    ASSERT_NE (programValues.at (parameter ("outSatModelParam")), defaults.at (parameter ("outSatModelParam")));

    const struct
    {
        const char* name;
        Order order;
    } orders[] = {
        { "restored before activate", Order::beforeActivate },
        { "restored after activate", Order::afterActivate },
        { "as MusE 4.1 reopens a project", Order::defaultStateThenActivateThenProject },
    };
    const struct
    {
        const char* name;
        BareLv2Host::Retrieve how;
    } retrieves[] = {
        { "every value found each time", BareLv2Host::Retrieve::everyTime },
        { "each value handed out once", BareLv2Host::Retrieve::once },
    };

    for (const auto& order : orders)
        for (const auto& retrieve : retrieves)
        {
            const auto what = std::string (order.name) + ", " + retrieve.name;
            auto stateHost = makeHost();
            expectNear (heardAfter (*stateHost, saved, order.order, retrieve.how), edited, "saved state " + what);
            stateHost.reset();

            auto programHost = makeHost();
            expectNear (heardAfter (*programHost, program, order.order, retrieve.how), programValues,
                        "program " + what);
        }
}

TEST_F (Lv2RestoreOrderTest, APresetOrStateRestoredWhileRunningIsToldWithTheNextRun)
{
    // The values of program 2 (a factory preset, as Ardour's preset menu loads it) and of a saved
    // state, as a plug-in tells them with its first run.
    const auto program = BareLv2Host::programState (2);
    auto reference = makeHost();
    const auto programValues =
        heardAfter (*reference, program, Order::beforeActivate, BareLv2Host::Retrieve::everyTime);
    reference.reset();

    auto source = makeActiveHost();
    ASSERT_NE (source, nullptr);
    source->setOnNextRun (parameter ("lowBandGainParam"), 0.625f);
    source->run ((uint32_t) maxBlock);
    const auto saved = source->save();
    auto edited = source->heard;
    edited[parameter ("lowBandGainParam")] = 0.625f;
    source.reset();

    const struct
    {
        const char* name;
        const BareLv2Host::State& state;
        const std::map<std::string, float>& values;
    } restores[] = {
        { "a factory preset", program, programValues },
        { "a saved state", saved, edited },
    };

    const BareLv2Host::Retrieve retrieves[] = { BareLv2Host::Retrieve::everyTime, BareLv2Host::Retrieve::once };

    for (const auto& restore : restores)
        for (const auto how : retrieves)
        {
            // Running, every value told once; then the host restores between two runs, from its own
            // thread, as Ardour loads a preset from its GUI thread while the engine runs.
            auto host = makeActiveHost();
            ASSERT_NE (host, nullptr);
            runOnAudioThread (*host);
            const auto defaults = host->heard;
            ASSERT_EQ (defaults.size(), 21u);
            ASSERT_NE (defaults, restore.values) << restore.name;

            host->heard.clear();
            EXPECT_EQ (host->restore (restore.state, how), LV2_STATE_SUCCESS) << restore.name;
            runOnAudioThread (*host);

            // Every value the restore changed is told; the host's copy then holds the restored values.
            for (const auto& [uri, value] : restore.values)
            {
                if (std::abs (value - defaults.at (uri)) < 1.0e-4f)
                    continue;

                const auto found = host->heard.find (uri);
                ASSERT_NE (found, host->heard.end()) << restore.name << ": " << uri;
                EXPECT_NEAR (found->second, value, 1.0e-4f) << restore.name << ": " << uri;
            }
        }
}
} // namespace kestrune
