#include "EditorTestSupport.h"

#include <atomic>
#include <random>
#include <thread>

namespace kestrune::test
{
namespace
{
int automationSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("KESTRUNE_EDITOR_AUTOMATION_SECONDS", "5");
    return juce::jmax (1, text.getIntValue());
}
} // namespace

class KestruneEditorConcurrencyTest : public TempHomeTest
{
protected:
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// The editor's frames (pending changes, toolbar, presets) on the message thread against a host
// thread automating every parameter; under ThreadSanitizer a race fails it.
TEST_F (KestruneEditorConcurrencyTest, EditorStaysOpenWhileTheHostAutomatesEveryParameter)
{
    TestProduct p;
    p.stateController.setSharedSetting ("refreshRate", "fps", "100");
    auto editor = std::make_unique<TestEditor> (p);
    std::atomic<int> frames{ 0 };
    editor->onFrame = [&] { ++frames; };

    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            std::mt19937 random (14);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (automationSeconds());

            while (std::chrono::steady_clock::now() < end)
                for (auto* parameter : p.hostParameters)
                    parameter->setValueNotifyingHost (value (random));

            done = true;
        });

    // The message thread runs frames until the host is through, and at least a few.
    const bool finished = pumpMessagesUntil ([&] { return done.load() && frames.load() >= 3; },
                                             std::chrono::seconds (automationSeconds() + 120));
    done = true;
    host.join();
    EXPECT_TRUE (finished);

    editor.reset();
    EXPECT_EQ (KestruneEditor::countLiveEditors(), 0);
}
} // namespace kestrune::test
