/*
 * Checks that extreme band model expressions loaded from user presets cannot make the render tool
 * louder than its own controls can. The presets are written to the settings file first, because
 * the tool runs as a separate process and finds them there by name. For each output stage one
 * render with the controls at their limits sets the bound, and the peak of each preset's render is
 * held against it.
 */
#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** The largest magnitude of a render's samples; infinity when one is not finite. */
double peakOf (const juce::File& render)
{
    // Once infinity is stored, later finite samples cannot lower it, since std::max keeps the
    // larger value. A single NaN or infinite sample therefore decides the result.
    double peak = 0.0;

    for (const auto& channel : readAudio (render).channels)
        for (const float x : channel)
            peak = std::isfinite (x) ? std::max (peak, (double) std::abs (x)) : std::numeric_limits<double>::infinity();

    return peak;
}

double toDbfs (double peak)
{
    // Used for the failure message: a peak of 1.0 is 0 dBFS and 0.5 is about -6.02.
    return 20.0 * std::log10 (peak);
}

/** User presets "Model 0", "Model 1", ... in the settings file the tool's processor reads, each
    replacing the "American" model (the default) by one expression, as a preset from elsewhere
    may. */
void writeModelPresets (const juce::File& home, const juce::StringArray& expressions)
{
    juce::XmlElement root ("Kestrune");
    auto* presets = root.createNewChildElement ("presets");

    for (int i = 0; i < expressions.size(); ++i)
    {
        auto* preset = presets->createNewChildElement ("preset");
        preset->setAttribute ("_No_", 1000 + i);
        // The test asks for this exact name with --preset, so both places have to change together.
        preset->setAttribute ("_Name_", "Model " + juce::String (i));
        preset->setAttribute ("CUSTOM_MODEL_American_EXPRESSION", expressions[i]);
    }

    const auto settings = home.getChildFile (".config/Kestrune/KSN PLX Brellix.conf");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (settings));
}
} // namespace

TEST_F (RenderToolTest, ABandModelFromAPresetGoesNoLouderThanTheBuiltInControlsAtTheirLimits)
{
    // Values such as 1e300 are finite as a double but far beyond a float, whose largest is about
    // 3.4e38, and 1e-300 would become zero in one.
    const juce::StringArray models = {
        "filter(band, lowshelf(1000, 0, 100))",
        "filter(band, lowshelf(1e300, 0, 100))",
        "filter(band, lowshelf(1e300, 1e300, 1000))",
        "filter(band, highshelf(1e6, 50, 500))",
        "filter(band, peak(1e9, 1e-300, 1000))",
        "filter(band, peak(gain * 1e300, 1e6, 700))",
        "filter(band, lowshelf(1e6, 0.5, 1e300))",
        "filter(band, biquad(0, 0, 1e6, 0, 0, 1, 100))",
        "filter(band, biquad(0, 0, 1, 1, 1e-6, 1, 700))",
        "filter(band, parallel(1e6, 0, 1, 1, 1e6, 0, 1, 1, 1e-300, 1e300))",
    };
    ASSERT_LE (models.size(), 10) << "the user preset slots";
    writeModelPresets (tempHome.home(), models);
    const auto in = demo ("demo.wav", "3");

    auto render = [this, &in] (juce::StringArray args)
    {
        const auto out = file ("render.wav");
        // Removes the previous render, so a run that writes nothing cannot pass on the old file's
        // peak.
        out.deleteFile();
        // Float samples can go above full scale, where an integer format would clip them and hide
        // how loud the render is.
        args.addArray ({ "--format", "float", in.getFullPathName(), out.getFullPathName() });
        const auto run = runTool (args, false);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return peakOf (out);
    };

    for (const juce::String stage : { "Linear", "Silky" })
    {
        SCOPED_TRACE (stage);
        // Every control at a limit: no automatic gain, the gains and the drive at their highest,
        // and the low and high bands where they meet.
        const double bound = render ({ "--set", "autoGainParam=Off",     "--set", "lowBandGainParam=18",
                                       "--set", "midBandGainParam=18",   "--set", "highBandGainParam=18",
                                       "--set", "outGainParam=18",       "--set", "outSatDriveParam=18",
                                       "--set", "lowBandFreqParam=1000", "--set", "midBandFreqParam=10000",
                                       "--set", "highBandFreqParam=500", "--set", "outSatModelParam=" + stage });
        // An infinite bound would let any peak through, as infinity is not greater than infinity.
        ASSERT_TRUE (std::isfinite (bound));

        for (int i = 0; i < models.size(); ++i)
        {
            // Automatic gain and the stage match the bound's render, so the two peaks are
            // comparable.
            const double peak = render ({ "--preset", "Model " + juce::String (i), "--set", "autoGainParam=Off",
                                          "--set", "outSatModelParam=" + stage });
            EXPECT_LE (peak, bound) << models[i] << ": " << toDbfs (peak) << " dBFS, the controls at their limits "
                                    << toDbfs (bound) << " dBFS";
        }
    }
}
} // namespace kestrune
