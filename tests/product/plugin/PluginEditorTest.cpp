// The plug-in's editor in a window of the host of ours, on the virtual display the bundle stage
// runs under: opened and closed at each scale, and unloaded right after it closed.

#include "BundleHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrune
{
using namespace kestrune::test;

using PluginEditorTest = BundleEditorTest;

TEST_P (PluginEditorTest, OpensAndClosesItsEditor50TimesAtEachScale)
{
    struct Case
    {
        const char* scale;
        int width, height;
    };

    for (const auto& c : { Case{ "1.00", 715, 223 }, Case{ "1.25", 894, 279 }, Case{ "1.50", 1073, 335 } })
    {
        SCOPED_TRACE (c.scale);
        // The scale every instance shares, in the product settings file the plug-in reads.
        const auto settings = tempHome.configFolder().getChildFile ("Kestrune").getChildFile ("KSN PLX Brellix.conf");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (
            settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kestrune><ui_scale scale=\"" +
                                      juce::String (c.scale) + "\"/></Kestrune>\n"));

        auto instance = load();
        ASSERT_NE (instance, nullptr);

        for (int i = 0; i < 50; ++i)
        {
            auto editor = openEditor (*instance);
            ASSERT_NE (editor, nullptr);

            // The plug-in's view reports its size through the host's window.
            for (int waited = 0; waited < 5000 && editor->getWidth() != c.width; waited += 10)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            EXPECT_EQ (editor->getWidth(), c.width) << i;
            EXPECT_EQ (editor->getHeight(), c.height) << i;

            closeEditor (*instance, editor);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }
}

TEST_P (PluginEditorTest, UnloadsRightAfterItsEditorClosedWithoutAJuceAssertion)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    {
        auto editor = openEditor (*instance);
        ASSERT_NE (editor, nullptr);

        // Open as a user sees it: the plug-in's view has reported its size (100 %).
        for (int waited = 0; waited < 5000 && editor->getWidth() != 715; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (editor->getWidth(), 715);
        closeEditor (*instance, editor);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // The last instance goes and the plug-in's JUCE shuts down, as jalv and validators unload
    // it within seconds of the editor closing; the fixture fails on any assertion it printed.
    instance.reset();
}

TEST_P (PluginEditorTest, WithItsEditorOpenAVst3HostHearsOfNewProgramNames)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "an LV2 host's preset list is the bundle's";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);

    // The open editor runs the plug-in's messages on the host's thread (the host's run loop),
    // the thread that may tell the host; it reads the names again when told.
    constexpr int user002 = 21;
    storeUserPresets ({ { 1001, "Bar", 3.0 } });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return instance->getProgramName (user002) == "Bar"; }))
        << instance->getProgramName (user002);

    closeEditor (*instance, editor);
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginEditorTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace kestrune
