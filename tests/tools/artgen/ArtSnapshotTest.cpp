/*
 * Each test paints into an in-memory image and ends by writing it out as a PNG through writePng.
 * The pictures come from two places: names built from model, scale and skin go through resource,
 * while parts shared by the skins are decoded straight from KestruneArt symbols. editorMockUp
 * layers these parts for one skin and scale, turning design units into pixels with artLength, and
 * enlarged blows a result up so single pixels can be seen. The skin is an index into parallel
 * tables, so their order has to agree. The assertions cover decoding and file writing, and the
 * look of a sheet is left to the eye.
 */
#include "framework/embedded/EmbeddedResources.h"

#include <KestruneArt.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <string>

// Contact sheets of the generated art for review, written to build/tests/snapshots/art: a
// mock-up of the editor in each skin at each scale (the images where the editor puts them,
// with stand-in knobs and texts), every button image enlarged, and the small parts.

namespace kestrune
{
namespace
{
const juce::File snapshotFolder{ KESTRUNE_ART_SNAPSHOT_DIR };

juce::Image decodeImage (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// An unknown name gives a null image instead of a failure, so a caller that needs the picture has
// to test isValid(), as the button sheet does.
juce::Image resource (const std::string& name)
{
    int size = 0;
    const char* data = findEmbeddedResource (name.c_str(), size);
    return data != nullptr ? decodeImage (data, size) : juce::Image();
}

juce::Font semibold (float height)
{
    // The typeface is built on the first call and kept for later ones, so the many text draws of a
    // mock-up share one parse of the font data.
    static auto typeface = []
    {
        int size = 0;
        const char* data = findEmbeddedResource ("OpenSansSemibold_ttf", size);
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }();
    return juce::Font (typeface).withHeight (height);
}

// The ASSERT macros return from this function alone, so after a failed write the calling test is
// marked as failed but goes on to its next sheet. They also require the return type to stay void.
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (snapshotFolder.createDirectory());
    const auto file = snapshotFolder.getChildFile (name);
    // FileOutputStream opens an existing file at its end, so without this a second run would
    // append a new PNG after the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// A design length at a scale, rounded as the editor rounds it.
int artLength (float v, float s)
{
    // Halves go up: 27 at 1.5 is 40.5 and becomes 41, while 149 at 1.25 is 186.25 and becomes 186.
    return (int) std::floor (v * s + 0.5f);
}

// Indexed by skin together with models below and the panel colours of the button sheet. German,
// index 2, has the empty suffix, so its pressed bell at 150 % is "bell_down_150_png" while the
// American one is "bell_down_150_s4_png".
const char* const skinSuffixes[] = { "_s4", "_s3", "", "_s2" };
const char* const models[] = { "American", "British", "German", "Soviet" };

struct Placed
{
    // The start of the resource name; "_up" or "_down", the scale, the skin suffix and "_png" are
    // added when the button is drawn.
    const char* base;
    bool down;
    // Design units at 100 %, measured from the top left of the background, without the toolbar
    // above it.
    float x, y, w, h;
};

// The editor's image buttons at 100 %, half of them shown pressed.
const Placed buttons[] = {
    { "bell", true, 142, 149, 27, 20 },      { "bell", false, 544, 149, 27, 20 },
    { "lowshelf", false, 114, 149, 27, 20 }, { "highshelf", true, 572, 149, 27, 20 },
    { "eqsat", true, 320, 38, 76, 20 },      { "right", false, 399, 14, 22, 20 },
    { "left", false, 295, 14, 22, 20 },      { "down", false, 668, 49, 27, 20 },
    { "up", true, 642, 49, 27, 20 },         { "auto", true, 642, 163, 55, 20 },
    { "on", true, 173, 107, 23, 15 },        { "on", false, 345, 161, 23, 15 },
    { "on", true, 518, 107, 23, 15 },
};

struct Knob
{
    // The whole control in design units, value box included: the disc gets what is left above that
    // box.
    float x, y, w, h;
    const char* caption;
    const char* value;
};

const Knob knobs[] = {
    { 20, 109, 50, 72, "HP FREQ", "Off" },  { 192, 35, 70, 90, "GAIN", "+3.5 dB" },
    { 108, 35, 70, 90, "FREQ", "85 Hz" },   { 364, 89, 70, 90, "GAIN", "-2.0 dB" },
    { 280, 89, 70, 90, "FREQ", "2.5 kHz" }, { 537, 35, 70, 90, "GAIN", "0.0 dB" },
    { 453, 35, 70, 90, "FREQ", "10 kHz" },
};

void drawField (juce::Graphics& g, float s, juce::Rectangle<int> area)
{
    // Comparing floats with == works here because 1.25 and 1.5 are exact in binary and the scales
    // arrive as those same literals. Any other scale falls back to the 100 % image.
    const auto field = s == 1.5f    ? decodeImage (KestruneArt::fieldImage150_png, KestruneArt::fieldImage150_pngSize)
                       : s == 1.25f ? decodeImage (KestruneArt::fieldImage125_png, KestruneArt::fieldImage125_pngSize)
                                    : decodeImage (KestruneArt::fieldImage100_png, KestruneArt::fieldImage100_pngSize);
    // The width of the rounded-off ends that must not be stretched: 10 design units, which
    // artLength would also turn into 13 at 1.25 and 15 at 1.5.
    const int cap = s == 1.5f ? 15 : s == 1.25f ? 13 : 10;
    const int iw = field.getWidth(), ih = field.getHeight();
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (area.getPosition());
    g.drawImage (field, 0, 0, cap, ih, 0, 0, cap, ih);
    // Just the middle is stretched in width. For the 84 wide model selector at 100 % the two ends
    // take 10 pixels each and the middle fills the remaining 64. The height stays the image's own,
    // whatever the area's height is.
    g.drawImage (field, cap, 0, area.getWidth() - 2 * cap, ih, cap, 0, iw - 2 * cap, ih);
    g.drawImage (field, area.getWidth() - cap, 0, cap, ih, iw - cap, 0, cap, ih);
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
               juce::Colour colour, bool shadow)
{
    g.setFont (semibold (height));
    if (shadow)
    {
        // The shadow is the same text one pixel right and down, at every scale, and has to be
        // drawn first so that the coloured text covers it.
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawText (text, area.translated (1, 1), juce::Justification::centred);
    }
    g.setColour (colour);
    g.drawText (text, area, juce::Justification::centred);
}

// A control's caption as the editor places it: above the control, overhanging it on both sides.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> control, float s)
{
    // The casts cut towards zero instead of rounding as artLength does. At 1.5 the overhang is 15
    // (from 15.75), the top lies 32 above the control (from 32.25) and the height is 30 (from
    // 30.75), which leaves 2 pixels between caption and control.
    const int d = (int) (10.5f * s);
    drawText (
        g, text,
        { control.getX() - d, control.getY() + (int) (-21.5f * s), control.getWidth() + 2 * d, (int) (20.5f * s) },
        13 * s, juce::Colour (242, 242, 242), true);
}

// A plain stand-in for the knob painter: a dark disc, the texture turned, the sheen on a cap.
void drawStandInKnob (juce::Graphics& g, juce::Rectangle<float> box, float s, float angle)
{
    const auto texture = decodeImage (KestruneArt::knobTextureImage_png, KestruneArt::knobTextureImage_pngSize);
    const auto highlight = decodeImage (KestruneArt::knobHighlightImage_png, KestruneArt::knobHighlightImage_pngSize);
    const auto c = box.getCentre();
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // A soft offset disc painted before the body, so that just its lower right edge stays visible
    // as a shadow.
    g.fillEllipse (box.translated (s, 2 * s));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa0a0a0), box.getX(), box.getY(),
                                             juce::Colour (0xff080808), box.getX() + 0.6f * box.getWidth(),
                                             box.getY() + 0.6f * box.getHeight(), false));
    g.fillEllipse (box);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5e5e5e), box.getX(), box.getY(),
                                             juce::Colour (0xff141414), box.getRight(), box.getBottom(), false));
    g.fillEllipse (box.reduced (1.2f * s));
    {
        // The saved state confines both the round clip and the 0.14 opacity to the texture;
        // without it the cap and the pointer would be faint as well.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path disc;
        disc.addEllipse (box);
        g.reduceClipRegion (disc);
        g.setOpacity (0.14f);
        // The texture is moved to the box first and then turned about the knob's centre, so it
        // follows the angle without shifting.
        g.drawImageTransformed (texture,
                                juce::AffineTransform::translation (box.getX(), box.getY()).rotated (angle, c.x, c.y));
    }
    // A quarter of the width comes off each side, so the cap has half the knob's diameter.
    const auto cap = box.reduced (box.getWidth() * 0.25f);
    g.setColour (juce::Colour (0xff808080));
    g.fillEllipse (cap);
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path disc;
        disc.addEllipse (cap);
        g.reduceClipRegion (disc);
        const int d = (int) cap.getWidth();
        // Copies the centre of the highlight one to one, without scaling, taking the image as 200
        // pixels square. A cap 28 pixels wide reads from (200 - 28) / 2 = 86 in both directions.
        g.drawImage (highlight, (int) cap.getX(), (int) cap.getY(), d, d, (200 - d) / 2, (200 - d) / 2, d, d);
    }
    juce::Path pointer;
    // A sliver 0.056 radians wide around the angle, measured clockwise from twelve o'clock. The
    // 0.4 leaves the inner 40 % of the radius empty, so the pointer starts under the outer part of
    // the cap's edge and ends near the rim.
    pointer.addPieSegment (box.reduced (1.5f * s), angle - 0.028f, angle + 0.028f, 0.4f);
    g.setColour (juce::Colours::white);
    g.fillPath (pointer);
}

// Paints from back to front: background, LEDs, knobs, fields, band names, buttons, bypass. Each
// layer covers the ones before it, so moving a block changes what is visible. The image is as wide
// as the background and taller by the toolbar.
juce::Image editorMockUp (int skin, float s)
{
    // 28 design units at each scale; everything on the background is pushed down by this much.
    const int toolbar = s == 1.5f ? 42 : s == 1.25f ? 35 : 28;
    const auto background = resource ("background" + std::string (models[skin]) +
                                      (s == 1.5f    ? "150"
                                       : s == 1.25f ? "125"
                                                    : "100") +
                                      "_png");
    const std::string scaleSuffix = s == 1.5f ? "_150" : s == 1.25f ? "_125" : "_100";
    juce::Image image (juce::Image::RGB, background.getWidth(), background.getHeight() + toolbar, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.drawImageAt (background, 0, toolbar);

    // Position and size are rounded separately and the toolbar is added after rounding. The bell
    // at 142, 149 with size 27 x 20 lands at 1.25 on x 178, y 186 + 35 = 221, with size 34 x 25.
    auto place = [&] (float x, float y, float w, float h)
    { return juce::Rectangle<int> (artLength (x, s), artLength (y, s) + toolbar, artLength (w, s), artLength (h, s)); };

    // LEDs: shelf off, bell lit, overload and auto gain lit half.
    const auto leds = resource (std::string ("ledStrip") + (s == 1.5f ? "150" : s == 1.25f ? "125" : "100") + "_png");
    // The strip is a column of square frames, so its width is also the height of one frame.
    const int f = leds.getWidth();
    const struct
    {
        float x, y;
        // Picks the lit frame: row 0 is the second frame of the strip and row 1 the third, since
        // the first is the unlit one.
        int row;
        float level;
    } ledSpots[] = {
        { 116, 126, 0, 0.0f }, { 144, 126, 0, 1.0f }, { 546, 126, 0, 0.0f },
        { 574, 126, 0, 1.0f }, { 691, 137, 1, 1.0f }, { 691, 160, 0, 0.6f },
    };
    for (const auto& led : ledSpots)
    {
        const auto area = place (led.x, led.y, 23, 23);
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        // The unlit frame goes down first and the lit one is blended over it by the level, so 0.6
        // shows a LED partly lit. The state saved for each LED keeps that opacity from reaching
        // the next.
        g.drawImage (leds, area.getX(), area.getY(), f, f, 0, 0, f, f);
        if (led.level > 0.01f)
        {
            g.setOpacity (led.level);
            g.drawImage (leds, area.getX(), area.getY(), f, f, 0, (led.row + 1) * f, f, f);
        }
    }

    for (const auto& knob : knobs)
    {
        const auto area = place (knob.x, knob.y, knob.w, knob.h);
        const int box = artLength (21, s);
        // The largest square above the value box. A 70 x 90 knob at 100 % has 90 - 21 = 69 pixels
        // of height left, so the side is 69, the margin about 5.2 and the diameter about 56.5.
        const int side = juce::jmin (area.getWidth(), area.getHeight() - box);
        const float margin = (float) side / 13.2f;
        const float diameter = (float) side - 2 * s - 2 * margin;
        const float left = (float) area.getX() + (float) (area.getWidth() - side) * 0.5f + s + margin;
        drawStandInKnob (g, { left, (float) area.getY() + s + margin, diameter, diameter }, s, 0.6f);
        // The narrow knob's box is as wide as the knob itself; the 70 wide ones get a box of 56,
        // centred below the disc.
        const int boxWidth = artLength (knob.w == 50 ? 50 : 56, s);
        const auto valueBox =
            juce::Rectangle<int> (area.getCentreX() - boxWidth / 2, area.getBottom() - box, boxWidth, box);
        drawField (g, s, valueBox);
        drawText (g, knob.value, valueBox, 14 * s, juce::Colours::white, false);
        drawCaption (g, knob.caption, area, s);
    }

    // Selectors and bar sliders on the field image, with the glow on the model selector.
    const struct
    {
        float x, y, w, h;
        const char* text;
        const char* caption;
    } fields[] = {
        { 316, 14, 84, 20, models[skin], "" },
        { 641, 25, 54, 21, "Silky", "OUT STAGE" },
        { 641, 91, 54, 21, "6.0 dB", "CALIBRATE" },
        { 641, 139, 54, 21, "0.0 dB", "OUT GAIN" },
    };
    for (const auto& field : fields)
    {
        const auto area = place (field.x, field.y, field.w, field.h);
        drawField (g, s, area);
        // The empty caption marks the model selector, the one field with a glow. The caption drawn
        // for it further down is then empty text.
        if (field.caption[0] == 0)
        {
            const auto glow = decodeImage (KestruneArt::comboGlowImage_png, KestruneArt::comboGlowImage_pngSize);
            const int dw = area.getWidth() - 6, dh = area.getHeight() - 4;
            juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (0.5f);
            // Takes a slice from the middle of the glow, treated as 154 wide, without scaling. At
            // 100 % the selector is 84 wide, so dw is 78 and the slice starts at column 38.
            g.drawImage (glow, area.getX() + 2, area.getY() + 2, dw, dh, (154 - dw) / 2, 0, dw, dh);
        }
        drawText (g, field.text, area, 14 * s, juce::Colours::white, true);
        drawCaption (g, field.caption, area, s);
    }

    const struct
    {
        const char* text;
        float x, y;
    } bands[] = { { "LOW", 165, 12 }, { "MID", 339, 66 }, { "HIGH", 508, 12 } };
    for (const auto& band : bands)
        drawText (g, band.text, place (band.x, band.y, 60, 24), (float) artLength (18, s), juce::Colours::white, true);

    for (const auto& button : buttons)
    {
        const auto picture = resource (std::string (button.base) + (button.down ? "_down" : "_up") + scaleSuffix +
                                       skinSuffixes[skin] + "_png");
        const auto area = place (button.x, button.y, button.w, button.h);
        // The picture keeps its own size and is centred on the button's area, so art larger than
        // the button spills over evenly instead of being squeezed.
        g.drawImageAt (picture, area.getCentreX() - picture.getWidth() / 2,
                       area.getCentreY() - picture.getHeight() / 2);
    }

    // The bypass button sits in the toolbar, left of the help button's place.
    const auto bypass = resource (std::string ("bypass_up") + scaleSuffix + skinSuffixes[skin] + "_png");
    // Placed from the right edge and without the toolbar offset, which is why it does not go
    // through place. At 100 % it starts 100 pixels from the right edge and 4 from the top.
    const auto bypassArea =
        juce::Rectangle<int> (image.getWidth() - artLength (36, s) - artLength (64, s), artLength (4, s), artLength (55, s), artLength (23, s));
    g.drawImageAt (bypass, bypassArea.getCentreX() - bypass.getWidth() / 2,
                   bypassArea.getCentreY() - bypass.getHeight() / 2);
    return image;
}

juce::Image enlarged (const juce::Image& source, int factor)
{
    // ARGB keeps transparent parts transparent, so a button drawn on a coloured panel still shows
    // the panel around it.
    juce::Image image (juce::Image::ARGB, source.getWidth() * factor, source.getHeight() * factor, true);
    juce::Graphics g (image);
    // Low quality picks the nearest source pixel, so each one becomes a hard-edged block instead
    // of being blurred into its neighbours.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (source, 0, 0, image.getWidth(), image.getHeight(), 0, 0, source.getWidth(), source.getHeight());
    return image;
}
} // namespace

TEST (ArtSnapshotTest, EditorMockUpsAtEveryScale)
{
    for (const float s : { 1.0f, 1.25f, 1.5f })
    {
        const auto first = editorMockUp (0, s);
        // Four mock-ups one above the other with three white gaps of 6 pixels. The first is
        // rendered ahead because its size sets the sheet's, and the loop reuses it for skin 0.
        juce::Image sheet (juce::Image::RGB, first.getWidth(), first.getHeight() * 4 + 3 * 6, true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::white);
        for (int skin = 0; skin < 4; ++skin)
            g.drawImageAt (skin == 0 ? first : editorMockUp (skin, s), 0, skin * (first.getHeight() + 6));
        writePng (sheet, "editor_" + juce::String (juce::roundToInt (s * 100)) + ".png");
    }
    EXPECT_TRUE (snapshotFolder.getChildFile ("editor_150.png").existsAsFile());

    // At 100 % every pixel counts: the two halves of one skin, three times enlarged.
    const auto german = editorMockUp (2, 1.0f);
    writePng (enlarged (german.getClippedImage ({ 0, 0, 360, german.getHeight() }), 3), "editor_100_left_x3.png");
    writePng (enlarged (german.getClippedImage ({ 355, 0, 360, german.getHeight() }), 3), "editor_100_right_x3.png");
}

TEST (ArtSnapshotTest, EveryButtonEnlargedOnItsPanel)
{
    const char* const bases[] = { "lowshelf", "highshelf", "bell",   "eqsat", "right", "left",
                                  "up",       "down",      "bypass", "auto",  "on" };
    const juce::Colour panels[] = { juce::Colour (91, 43, 103), juce::Colour (127, 62, 21), juce::Colour (35, 65, 111),
                                    juce::Colour (112, 33, 33) };

    for (const auto& [suffix, zoom] : { std::pair<const char*, int>{ "_100", 3 }, { "_125", 2 }, { "_150", 2 } })
    {
        // A cell is 118 x 36 unscaled pixels. At zoom 3 that is 354 x 108, and the sheet is 2832 x
        // 1188: eight columns, up and down for each skin, by eleven rows, one per base name.
        const int cellW = 118 * zoom, cellH = 36 * zoom;
        juce::Image sheet (juce::Image::RGB, 8 * cellW, 11 * cellH, true);
        juce::Graphics g (sheet);

        for (int skin = 0; skin < 4; ++skin)
        {
            g.setColour (panels[skin]);
            // One strip of panel colour lies behind both columns of a skin.
            g.fillRect (skin * 2 * cellW, 0, 2 * cellW, sheet.getHeight());
        }

        for (int row = 0; row < 11; ++row)
            for (int skin = 0; skin < 4; ++skin)
                for (int state = 0; state < 2; ++state)
                {
                    const auto picture = resource (std::string (bases[row]) + (state == 0 ? "_up" : "_down") + suffix +
                                                   skinSuffixes[skin] + "_png");
                    // A missing or undecodable picture ends the whole test here, before this
                    // scale's sheet is written.
                    ASSERT_TRUE (picture.isValid());
                    const auto big = enlarged (picture, zoom);
                    // The column is skin * 2 + state, so German pressed is column 5; the picture
                    // is centred in its cell.
                    g.drawImageAt (big, (skin * 2 + state) * cellW + (cellW - big.getWidth()) / 2,
                                   row * cellH + (cellH - big.getHeight()) / 2);
                }

        writePng (sheet, juce::String ("buttons") + suffix + ".png");
    }
}

TEST (ArtSnapshotTest, SmallPartsAndShapes)
{
    juce::Image sheet (juce::Image::RGB, 900, 520, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (35, 65, 111));
    // Runs along the strips; where it stops becomes the left edge for the parts that follow, so
    // wider strips push those to the right.
    int x = 10;

    for (const auto& [data, size] :
         { std::pair<const char*, int>{ KestruneArt::ledStrip100_png, KestruneArt::ledStrip100_pngSize },
           { KestruneArt::ledStrip125_png, KestruneArt::ledStrip125_pngSize },
           { KestruneArt::ledStrip150_png, KestruneArt::ledStrip150_pngSize } })
    {
        const auto strip = enlarged (decodeImage (data, size), 2);
        g.drawImageAt (strip, x, 10);
        x += strip.getWidth() + 10;
    }

    int y = 10;
    for (const auto& [data, size] :
         { std::pair<const char*, int>{ KestruneArt::fieldImage100_png, KestruneArt::fieldImage100_pngSize },
           { KestruneArt::fieldImage125_png, KestruneArt::fieldImage125_pngSize },
           { KestruneArt::fieldImage150_png, KestruneArt::fieldImage150_pngSize } })
    {
        const auto field = enlarged (decodeImage (data, size), 3);
        g.drawImageAt (field, x, y);
        y += field.getHeight() + 10;
    }

    const auto glow = decodeImage (KestruneArt::comboGlowImage_png, KestruneArt::comboGlowImage_pngSize);
    g.setColour (juce::Colours::black);
    // y now lies below the last field image, so the glow sits under that stack, on black.
    g.fillRect (x, y, glow.getWidth(), glow.getHeight());
    g.drawImageAt (glow, x, y);
    g.drawImageAt (decodeImage (KestruneArt::knobHighlightImage_png, KestruneArt::knobHighlightImage_pngSize), x + 170,
                   y - 20);
    const auto texture = decodeImage (KestruneArt::knobTextureImage_png, KestruneArt::knobTextureImage_pngSize);
    g.drawImage (texture, x + 380, 10, 200, 200, 0, 0, 200, 200);

    juce::Path mouse, emblem;
    mouse.loadPathFromData (KestruneArt::mouseShapePath, KestruneArt::mouseShapePathSize);
    emblem.loadPathFromData (KestruneArt::emblemPath, KestruneArt::emblemPathSize);
    g.setColour (juce::Colours::white);
    g.fillRect (x + 380, 230, 280, 280);
    g.setColour (juce::Colour (0xff202020));
    // Both shapes keep their proportions inside boxes that fit the white 280 x 280 square: the
    // mouse in 130 x 260 on the left, the emblem in 120 x 120 on the right.
    g.fillPath (mouse, mouse.getTransformToScaleToFit (x + 390.0f, 240.0f, 130.0f, 260.0f, true));
    g.setColour (juce::Colours::black);
    g.fillPath (emblem, emblem.getTransformToScaleToFit (x + 530.0f, 300.0f, 120.0f, 120.0f, true));

    writePng (sheet, "parts.png");
    EXPECT_TRUE (snapshotFolder.getChildFile ("parts.png").existsAsFile());
}
} // namespace kestrune
