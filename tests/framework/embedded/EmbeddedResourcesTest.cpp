/*
 * Checks the lookup that turns a resource name into a pointer and a byte count, from the name hash
 * up to the decoded contents. The first tests pin the hash values and the result of a miss; the
 * later ones look up real names and hand the bytes to JUCE as images, typefaces or XML. Images go
 * through decodeResource, which turns a failed lookup into an invalid image, so one isValid()
 * check covers both the table and the decoding.
 */
#include "framework/embedded/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <string>

namespace kestrune
{
namespace
{
// A missing name, an empty resource and bytes that JUCE cannot decode all come back as an invalid
// Image, so callers check isValid() before they trust its size.
juce::Image decodeResource (const std::string& name)
{
    int size = -1;
    const char* data = findEmbeddedResource (name.c_str(), size);

    // This has to come before the cast below, which would turn a negative size into a huge length.
    if (data == nullptr || size <= 0)
        return {};

    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}
} // namespace

// Each step multiplies the hash so far by 31 and adds the next byte, starting from 0. Seven "z"s
// come to 111884630714 without a limit; taking away 26 times 2^32 leaves 215481018, which is
// 0x0cd7faba.
TEST (EmbeddedResourcesTest, NameHashIsThirtyOneTimesWithSignedBytes)
{
    EXPECT_EQ (hashEmbeddedResourceName ("a"), 97);
    EXPECT_EQ (hashEmbeddedResourceName ("bell_up_100_png"), 645020147);
    // Empty and null names share the hash 0, so the hash alone cannot tell them apart.
    EXPECT_EQ (hashEmbeddedResourceName (""), 0);
    EXPECT_EQ (hashEmbeddedResourceName (nullptr), 0);
    // 31 * 97 + 98, and a byte above 127 counts as negative: 0xE9 is -23.
    EXPECT_EQ (hashEmbeddedResourceName ("ab"), 3105);
    EXPECT_EQ (hashEmbeddedResourceName ("\xe9"), -23);
    // Wraps in 32 bits: seven "z"s overflow it.
    EXPECT_EQ (hashEmbeddedResourceName ("zzzzzzz"), 0x0cd7faba);
}

// Most of these are near misses of real names: a dot for an underscore, a capital letter, a
// missing suffix, a trailing space. The match has to be exact.
TEST (EmbeddedResourcesTest, NamesThatAreNotInTheTableFindNothing)
{
    for (const char* name : { "bell_up_100.png", "Bell_up_100_png", "", "help_json", "defaultHelp_json", "authors_txt",
                              "bell_up_100", "bell_up_100_png ", "FontAwesome_otf" })
    {
        // Starts away from 0, so that a 0 afterwards shows the lookup wrote the size on a miss.
        int size = 123;
        EXPECT_EQ (findEmbeddedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }

    int size = 123;
    EXPECT_EQ (findEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedResourcesTest, EveryButtonImageResolvesAtItsSize)
{
    struct Base
    {
        const char* name;
        // Pixel sizes at 100, 125 and 150 percent. Halves go either way under the even rule: 15 x
        // 1.5 = 22.5 gives 22, but 22 x 1.25 = 27.5 gives 28.
        int w100, h100, w125, h125, w150, h150;
    };

    // Where a scaled size falls on a half it is rounded to even (27 x 1.5 = 40.5 gives 40).
    const Base bases[] = {
        { "lowshelf", 27, 20, 34, 25, 40, 30 }, { "highshelf", 27, 20, 34, 25, 40, 30 },
        { "bell", 27, 20, 34, 25, 40, 30 },     { "up", 27, 20, 34, 25, 40, 30 },
        { "down", 27, 20, 34, 25, 40, 30 },     { "eqsat", 76, 20, 95, 25, 114, 30 },
        { "right", 22, 20, 28, 25, 33, 30 },    { "left", 22, 20, 28, 25, 33, 30 },
        { "bypass", 52, 22, 65, 28, 78, 33 },   { "auto", 53, 20, 66, 25, 80, 30 },
        { "on", 23, 15, 29, 19, 34, 22 },
    };

    int found = 0;

    for (const auto& base : bases)
        for (const char* state : { "_up", "_down" })
            for (const char* skin : { "_s4", "_s3", "", "_s2" })
            {
                const std::pair<const char*, juce::Point<int>> scales[] = { { "_100", { base.w100, base.h100 } },
                                                                            { "_125", { base.w125, base.h125 } },
                                                                            { "_150", { base.w150, base.h150 } } };

                for (const auto& [suffix, size] : scales)
                {
                    // The order of the parts is fixed: "bell", "_up", "_100" and an empty skin
                    // give bell_up_100_png, while skin "_s2" gives bell_up_100_s2_png.
                    const auto name = std::string (base.name) + state + suffix + skin + "_png";
                    const auto image = decodeResource (name);
                    ASSERT_TRUE (image.isValid()) << name;
                    EXPECT_EQ (image.getWidth(), size.x) << name;
                    EXPECT_EQ (image.getHeight(), size.y) << name;
                    EXPECT_TRUE (image.hasAlphaChannel()) << name;
                    ++found;
                }
            }

    // 11 bases x 2 states x 4 skins x 3 scales. A row dropped from the table above would shrink
    // the loops without failing anything else.
    EXPECT_EQ (found, 264);
}

TEST (EmbeddedResourcesTest, DirectlyUsedImagesAreInTheTableToo)
{
    // These sizes are literal and do not follow the rounding of the button images: 715 x 1.5 =
    // 1072.5 and 195 x 1.5 = 292.5 stand here as 1073 and 293.
    const std::pair<const char*, juce::Point<int>> images[] = {
        { "backgroundAmerican100_png", { 715, 195 } }, { "backgroundSoviet125_png", { 894, 244 } },
        { "backgroundGerman150_png", { 1073, 293 } },  { "ledStrip100_png", { 26, 156 } },
        { "fieldImage150_png", { 82, 31 } },           { "knobTextureImage_png", { 800, 800 } },
        { "knobHighlightImage_png", { 200, 200 } },    { "comboGlowImage_png", { 154, 102 } },
    };

    for (const auto& [name, size] : images)
    {
        const auto image = decodeResource (name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (size.x, size.y)) << name;
    }
}

TEST (EmbeddedResourcesTest, TypefacesAndDocumentsAreFoundByName)
{
    for (const char* name : { "OpenSansRegular_ttf", "OpenSansSemibold_ttf" })
    {
        int size = 0;
        const char* data = findEmbeddedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr) << name;
        EXPECT_TRUE (typeface->getName().startsWith ("Open Sans")) << name;
    }

    const std::pair<const char*, const char*> documents[] = { { "FactoryPresets_xml", "presets" },
                                                              { "help_xml", "helpResources" },
                                                              { "defaultHelp_xml", "helpResources" } };

    for (const auto& [name, root] : documents)
    {
        int size = 0;
        const char* data = findEmbeddedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        // The byte count bounds the read, so this does not rely on a zero after the data.
        const auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (xml, nullptr) << name;
        EXPECT_TRUE (xml->hasTagName (root)) << name;
    }
}

TEST (EmbeddedResourcesTest, TheSameNameAlwaysGivesTheSameBytes)
{
    int first = 0, second = 0;
    const char* a = findEmbeddedResource ("bypass_down_125_s2_png", first);
    const char* b = findEmbeddedResource ("bypass_down_125_s2_png", second);
    // Two failed lookups would also compare equal, as null pointers, so a hit is required first.
    ASSERT_NE (a, nullptr);
    // Compares addresses, not contents: a lookup that made a fresh copy per call would fail here.
    EXPECT_EQ (a, b);
    EXPECT_EQ (first, second);

    // Neighbouring names are different images.
    int upSize = 0;
    const char* up = findEmbeddedResource ("bypass_up_125_s2_png", upSize);
    ASSERT_NE (up, nullptr);
    EXPECT_NE (up, a);
}
} // namespace kestrune
