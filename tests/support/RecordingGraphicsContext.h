#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kestrune::test
{
/** One drawing operation as the context saw it, in the coordinates of the Graphics it was made
    for (origin and transforms applied). */
struct DrawOp
{
    enum class Kind
    {
        fillRect,
        fillPath,
        drawLine,
        drawGlyph,
        drawImage,
        beginLayer,
        endLayer
    };

    Kind kind = Kind::fillRect;
    juce::Rectangle<float> rect;     // fillRect
    juce::Path path;                 // fillPath, in absolute coordinates
    juce::Line<float> line;          // drawLine
    int glyph = 0;                   // drawGlyph
    juce::AffineTransform transform; // drawGlyph, drawImage, fillPath: the whole transform
    juce::FillType fill;             // the fill in force, with the opacity set on it
    juce::Font font;                 // the font in force
    float layerOpacity = 1.0f;       // beginLayer

    /** The solid colour of the fill; Graphics::setOpacity replaces its alpha, as JUCE does. */
    juce::Colour colour() const { return fill.colour; }

    /** Where a glyph's origin (its baseline start) lies. */
    juce::Point<float> glyphOrigin() const { return { transform.getTranslationX(), transform.getTranslationY() }; }

    bool isFill() const { return kind == Kind::fillRect || kind == Kind::fillPath; }
};

/**
    A graphics context that draws nothing and logs every fill, path, line, glyph and image with the
    fill, font and transform in force, so tests check the exact coordinates and colours a painter
    uses. Text arrives as glyphs (drawTextLayout is refused, so JUCE lays text out glyph by glyph).
*/
class RecordingGraphicsContext final : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingGraphicsContext (juce::Rectangle<int> clip = { -10000, -10000, 20000, 20000 });

    std::vector<DrawOp> ops;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    /** Runs paint on a Graphics over a fresh recording context and returns what it drew. */
    static std::vector<DrawOp> record (const std::function<void (juce::Graphics&)>& paint);

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<int> clip; // absolute
        juce::FillType fill{ juce::Colours::black };
        juce::Font font; // as a fresh software renderer starts
    };

    State state;
    std::vector<State> saved;

    DrawOp makeOp (DrawOp::Kind) const;
};

/** The ops of one kind, in order. */
std::vector<DrawOp> opsOfKind (const std::vector<DrawOp>& ops, DrawOp::Kind kind);

/** The glyphs among the ops, in order; or among what paint draws. */
std::vector<DrawOp> glyphsOf (const std::vector<DrawOp>& ops);
std::vector<DrawOp> glyphsOf (const std::function<void (juce::Graphics&)>& paint);

/** count ops from index from on, as far as there are any. */
std::vector<DrawOp> glyphRange (const std::vector<DrawOp>& glyphs, size_t from, size_t count);

/** Fills (rectangles and paths) only, in order. */
std::vector<DrawOp> fillsOf (const std::vector<DrawOp>& ops);

/** A path holding exactly the rounded rectangle, as Graphics::fillRoundedRectangle builds it. */
juce::Path roundedRectangle (float x, float y, float w, float h, float corner);

/** A path holding exactly the ellipse, as Graphics::fillEllipse builds it. */
juce::Path ellipse (float x, float y, float w, float h);

/** The glyphs that g.drawFittedText (text, area, justification, lines) draws in font: what a
    painter's text must match when it claims to draw into that rectangle. */
std::vector<DrawOp> fittedTextGlyphs (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                      juce::Justification justification, int maximumLines,
                                      float minimumHorizontalScale = 0.0f);

/** The glyphs that g.drawText (text, area, justification, ellipsis) draws in font. */
std::vector<DrawOp> textGlyphs (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification, bool useEllipses);

/** Whether two glyph runs draw the same glyphs at the same places (within 1/1000 px). */
::testing::AssertionResult sameGlyphPlaces (const std::vector<DrawOp>& actual, const std::vector<DrawOp>& expected);

/** The bounding box of a run of glyphs' origins and the glyphs' union of outlines. */
juce::Rectangle<float> glyphBounds (const std::vector<DrawOp>& glyphs);
} // namespace kestrune::test
