/*
 * Renders painter callbacks and components into images, then compares, measures or saves them.
 * Saving joins snapshotFolder, the suite and scaleText into a path, and returns that path even
 * when it has reported a test failure, so callers cannot tell success from the result.
 */
#include "support/PaintBench.h"

#include <gtest/gtest.h>

namespace kestrune::test::PaintBench
{
juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& painter, juce::Colour background)
{
    // The image starts cleared, so with the default transparent background only what the painter
    // draws has alpha for countPaintedPixels and paintedBounds to find.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    painter (g);
    return image;
}

juce::Image snapshot (juce::Component& component)
{
    // Scale 1 gives one image pixel per component unit.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::File snapshotFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KESTRUNE_SNAPSHOT_DIR", {});

    if (fromEnvironment.isNotEmpty())
        return juce::File (fromEnvironment);

    return juce::File (KESTRUNE_SNAPSHOT_DIR);
}

juce::String scaleText (float scale)
{
    // Zeros go first, then the point: "1.50" becomes "1.5", and "10.00" becomes "10." and then
    // "10", as the point shields the zeros before it.
    return juce::String (scale, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::File saveSnapshot (const juce::Image& image, const juce::String& suite, const juce::String& name, float scale)
{
    const auto folder = snapshotFolder().getChildFile (suite);
    folder.createDirectory();

    const auto file = folder.getChildFile (name + "@" + scaleText (scale) + ".png");
    // FileOutputStream appends to an existing file, so the old picture must go first.
    file.deleteFile();

    // libpng ends the process on an empty picture: a failed grab fails the test instead.
    if (!image.isValid() || image.getBounds().isEmpty())
    {
        ADD_FAILURE_AT (__FILE__, __LINE__) << "no picture to save as " << file.getFullPathName();
        return file;
    }

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (!out.openedOk() || !png.writeImageToStream (image, out))
        ADD_FAILURE_AT (__FILE__, __LINE__);

    return file;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Equal bounds also keep the loop's coordinates inside both images.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}

int countPaintedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    // BitmapData does not clip coordinates, so the area is cut to the image first. An area from x
    // -5 with width 10 counts columns 0 to 4.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (data.getPixelColour (x, y).getAlpha() > 0)
                ++count;

    return count;
}

juce::Rectangle<int> paintedBounds (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Empty until the first painted pixel replaces it. Pixels (2, 3) and (5, 4) alone give x 2, y
    // 3, width 4, height 2.
    juce::Rectangle<int> bounds;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() > 0)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion (juce::Rectangle<int> (x, y, 1, 1));

    return bounds;
}
} // namespace kestrune::test::PaintBench
