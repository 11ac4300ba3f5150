#pragma once

#include "support/DisplayTest.h"
#include "support/StandardErrorCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace kestrune::test
{
/**
    JUCE's plug-in client runs a message thread of its own inside the plug-in (on Linux, when
    the host offers no run loop, as JUCE's host does not without an editor), so the VST3
    wrapper's component restarts reach the host from that thread, and JUCE's host asserts
    that they come from its message thread (then copes, as its comment says). That one
    assertion is expected here, whenever it comes; every other still fails the test.
*/
class ToleratePluginThreadRestarts final : public testing::Environment, public juce::Logger
{
public:
    void SetUp() override
    {
        previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger (this);
    }

    void TearDown() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        if (!message.contains ("juce_VST3PluginFormat.cpp:3635") && previous != nullptr)
            previous->writeToLog (message);
    }

private:
    juce::Logger* previous = nullptr;
};

/** How the host of ours runs the plug-in. */
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

enum class Format
{
    vst3,
    lv2
};

inline void PrintTo (Format format, std::ostream* os)
{
    *os << (format == Format::vst3 ? "VST3" : "LV2");
}

inline std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

/** The user presets another instance or process stored, in the product settings file under
    this HOME: slot number, name, LOW Gain in dB. */
inline void storeUserPresets (std::initializer_list<std::tuple<int, const char*, double>> presets)
{
    juce::XmlElement root ("Kestrune");
    auto* list = root.createNewChildElement ("presets");

    for (const auto& [number, name, lowGain] : presets)
    {
        auto* preset = list->createNewChildElement ("preset");
        preset->setAttribute ("_No_", number);
        preset->setAttribute ("_Name_", name);
        preset->createNewChildElement ("logical")->setAttribute ("lowBandGainParam", lowGain);
    }

    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Kestrune/KSN PLX Brellix.conf");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (file));
}

/**
    A host of ours for one format: the bundle installed where that format's hosts look for it
    (~/.vst3 or ~/.lv2 under a private HOME), found as a host scans for it, and loaded.
*/
class BundleHostTest : public TempHomeTest, public testing::WithParamInterface<Format>
{
protected:
    void SetUp() override
    {
        standardError.emplace();
        const juce::File built (GetParam() == Format::vst3 ? KESTRUNE_VST3_BUNDLE : KESTRUNE_LV2_BUNDLE);
        ASSERT_TRUE (built.isDirectory()) << built.getFullPathName();

        const auto installDir = tempHome.home().getChildFile (GetParam() == Format::vst3 ? ".vst3" : ".lv2");
        ASSERT_TRUE (installDir.createDirectory());
        installed = installDir.getChildFile (built.getFileName());
        ASSERT_TRUE (built.createSymbolicLink (installed, false));

        // JUCE's LV2 host reads its search path when the format is made: after HOME moved.
        if (GetParam() == Format::vst3)
            format = std::make_unique<juce::VST3PluginFormat>();
        else
            format = std::make_unique<juce::LV2PluginFormat>();
    }

    /** What a host's scan finds: for VST3 the bundle's path, for LV2 the plug-in's URI
        among those on the default search path. */
    juce::PluginDescription describe()
    {
        juce::String identifier = installed.getFullPathName();

        if (GetParam() == Format::lv2)
        {
            const auto found = format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), false, false);
            EXPECT_TRUE (found.contains (KESTRUNE_LV2_URI)) << found.joinIntoString (", ");
            identifier = KESTRUNE_LV2_URI;
        }

        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, identifier);
        EXPECT_EQ (types.size(), 1);
        return types.isEmpty() ? juce::PluginDescription() : *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::PluginDescription& description)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> load() { return load (describe()); }

    /** Runs the host's message loop until done() holds, or gives up after ten seconds: the
        plug-in's notices travel through its own message thread and then the host's. */
    template <typename Done>
    static bool runMessageLoopUntil (Done&& done)
    {
        for (int waited = 0; waited < 10000 && !done(); waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return done();
    }

    /** Any JUCE assertion the plug-in printed, its editor's windows included, fails the test:
        the plug-in's JUCE is its own and prints them on standard error, where no logger of ours
        sees them. */
    void TearDown() override
    {
        format.reset();

        if (standardError.has_value())
        {
            const auto printed = standardError->stop();
            EXPECT_FALSE (printed.contains ("JUCE Assertion failure")) << printed;
        }
    }

    juce::File installed;
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::optional<StandardErrorCapture> standardError;
};

/** The host of ours with the plug-in's editor in a window of its own, as hosts show it. */
class BundleEditorTest : public BundleHostTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "the editor's window needs an X display: tools/test-bundles.sh runs under one";

        BundleHostTest::SetUp();
    }

    static std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        }

        return editor;
    }

    /** Closes an editor as a host does when the user closes its window. JUCE 7.0.5's X
        embedding, which holds the LV2 editor here, answers a configure event of the plug-in's
        window with an asynchronous call that keeps a plain pointer to itself (XEmbedComponent,
        when it may not resize): an editor deleted right after such an event was used after it
        was gone (seen about one run in three with four hosts on one busy display). Deleted in a
        message of its own instead, it goes after every call queued before that message, and
        the events handled after it find it gone. The VST3 editor goes in place: deleted inside
        a message, JUCE 7.0.5's VST3 host later hangs as it unloads the plug-in. */
    void closeEditor (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& editor) const
    {
        if (GetParam() == Format::vst3)
        {
            instance.editorBeingDeleted (editor.get());
            editor.reset();
            return;
        }

        auto closed = std::make_shared<bool> (false);
        juce::MessageManager::callAsync (
            [&instance, closing = editor.release(), closed]
            {
                instance.editorBeingDeleted (closing);
                delete closing;
                *closed = true;
            });

        EXPECT_TRUE (runMessageLoopUntil ([&closed] { return *closed; }));
    }
};
} // namespace kestrune::test
