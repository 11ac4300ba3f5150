/*
 * Records drawing calls in place of rendering them, so that tests can compare coordinates, colours
 * and glyphs. State calls such as setFill, setFont and addTransform change only the current state.
 * Each drawing call snapshots that state through makeOp, adds its own geometry and appends the
 * result to ops in call order. The clip is tracked to answer queries, but it neither trims nor
 * drops a recorded op. The free functions below filter recorded ops, record reference text to
 * compare with, and measure glyphs.
 */
#include "support/RecordingGraphicsContext.h"

namespace kestrune::test
{
RecordingGraphicsContext::RecordingGraphicsContext (juce::Rectangle<int> clip)
{
    state.clip = clip;
}

// Origins add up, because the move goes through addTransform: (10, 0) and then (5, 0) puts the
// origin at x = 15 if nothing is scaled.
void RecordingGraphicsContext::setOrigin (juce::Point<int> o)
{
    addTransform (juce::AffineTransform::translation ((float) o.x, (float) o.y));
}

void RecordingGraphicsContext::addTransform (const juce::AffineTransform& t)
{
    // The new transform applies before those already in force. After an origin of (10, 0), a scale
    // by 2 takes x = 3 to 3 * 2 + 10 = 16; the other order would give 26.
    state.transform = t.followedBy (state.transform);
}

bool RecordingGraphicsContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    // r comes in the caller's coordinates while the clip is kept in absolute ones, so r is
    // transformed first, then rounded outwards to whole pixels.
    state.clip = state.clip.getIntersection (r.toFloat().transformedBy (state.transform).getSmallestIntegerContainer());
    return !state.clip.isEmpty();
}

bool RecordingGraphicsContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    // Only the bounding box is kept, so the gaps between the rectangles still count as inside the
    // clip.
    return clipToRectangle (list.getBounds());
}

bool RecordingGraphicsContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    return getClipBounds().intersects (r);
}

juce::Rectangle<int> RecordingGraphicsContext::getClipBounds() const
{
    // Takes the absolute clip back to the caller's coordinates and rounds outwards: at scale 2, a
    // clip from 0 to 5 is reported as 0 to 3.
    return state.clip.toFloat().transformedBy (state.transform.inverted()).getSmallestIntegerContainer();
}

bool RecordingGraphicsContext::isClipEmpty() const
{
    return state.clip.isEmpty();
}

void RecordingGraphicsContext::saveState()
{
    saved.push_back (state);
}

void RecordingGraphicsContext::restoreState()
{
    // A restore without a matching save leaves the current state as it is.
    if (!saved.empty())
    {
        state = saved.back();
        saved.pop_back();
    }
}

void RecordingGraphicsContext::beginTransparencyLayer (float opacity)
{
    // Paired with the restoreState in endTransparencyLayer, so changes made inside the layer end
    // with it. The opacity is stored on this op alone; ops inside the layer keep their own fill
    // opacity.
    saveState();
    auto op = makeOp (DrawOp::Kind::beginLayer);
    op.layerOpacity = opacity;
    ops.push_back (op);
}

void RecordingGraphicsContext::endTransparencyLayer()
{
    // Logged before the restore, so this op carries the fill, font and transform in force inside
    // the layer.
    ops.push_back (makeOp (DrawOp::Kind::endLayer));
    restoreState();
}

void RecordingGraphicsContext::setFill (const juce::FillType& f)
{
    // Replaces the whole fill, including an opacity set earlier by setOpacity.
    state.fill = f;
}

void RecordingGraphicsContext::setOpacity (float o)
{
    state.fill.setOpacity (o);
}

// Copies the state by value, so later state changes don't alter ops already logged. Geometry
// fields keep their defaults until the caller sets them.
DrawOp RecordingGraphicsContext::makeOp (DrawOp::Kind kind) const
{
    DrawOp op;
    op.kind = kind;
    op.fill = state.fill;
    op.font = state.font;
    op.transform = state.transform;
    return op;
}

void RecordingGraphicsContext::fillRect (const juce::Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void RecordingGraphicsContext::fillRect (const juce::Rectangle<float>& r)
{
    auto op = makeOp (DrawOp::Kind::fillRect);
    // The result is an axis-aligned rectangle, so under a rotation it is the bounding box of the
    // turned one.
    op.rect = r.transformedBy (state.transform);
    ops.push_back (op);
}

void RecordingGraphicsContext::fillRectList (const juce::RectangleList<float>& list)
{
    // Logs one op per rectangle, so a list of three counts as three fills.
    for (const auto& r : list)
        fillRect (r);
}

void RecordingGraphicsContext::fillPath (const juce::Path& p, const juce::AffineTransform& t)
{
    auto op = makeOp (DrawOp::Kind::fillPath);
    op.transform = t.followedBy (state.transform);
    op.path = p;
    // The stored path is already in absolute coordinates; applying op.transform to it again would
    // move it twice.
    op.path.applyTransform (op.transform);
    ops.push_back (op);
}

void RecordingGraphicsContext::drawImage (const juce::Image&, const juce::AffineTransform& t)
{
    auto op = makeOp (DrawOp::Kind::drawImage);
    op.transform = t.followedBy (state.transform);
    ops.push_back (op);
}

void RecordingGraphicsContext::drawLine (const juce::Line<float>& l)
{
    auto op = makeOp (DrawOp::Kind::drawLine);
    op.line = { l.getStart().transformedBy (state.transform), l.getEnd().transformedBy (state.transform) };
    ops.push_back (op);
}

void RecordingGraphicsContext::setFont (const juce::Font& f)
{
    state.font = f;
}

const juce::Font& RecordingGraphicsContext::getFont()
{
    return state.font;
}

void RecordingGraphicsContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    auto op = makeOp (DrawOp::Kind::drawGlyph);
    op.glyph = glyphNumber;
    op.transform = t.followedBy (state.transform);
    ops.push_back (op);
}

std::vector<DrawOp> RecordingGraphicsContext::record (const std::function<void (juce::Graphics&)>& paint)
{
    RecordingGraphicsContext context;
    {
        juce::Graphics g (context);
        paint (g);
    }
    // ops is a member, which a plain return would copy; the move hands over its buffer.
    return std::move (context.ops);
}

//==============================================================================
std::vector<DrawOp> opsOfKind (const std::vector<DrawOp>& ops, DrawOp::Kind kind)
{
    std::vector<DrawOp> result;

    for (const auto& op : ops)
        if (op.kind == kind)
            result.push_back (op);

    return result;
}

std::vector<DrawOp> glyphsOf (const std::vector<DrawOp>& ops)
{
    return opsOfKind (ops, DrawOp::Kind::drawGlyph);
}

std::vector<DrawOp> glyphsOf (const std::function<void (juce::Graphics&)>& paint)
{
    return glyphsOf (RecordingGraphicsContext::record (paint));
}

std::vector<DrawOp> glyphRange (const std::vector<DrawOp>& glyphs, size_t from, size_t count)
{
    // Clamping from first keeps the subtraction below from wrapping around. Of 5 glyphs, from 3
    // and count 4 gives the last 2; from 9 gives none.
    from = std::min (from, glyphs.size());
    count = std::min (count, glyphs.size() - from);
    return { glyphs.begin() + (std::ptrdiff_t) from, glyphs.begin() + (std::ptrdiff_t) (from + count) };
}

std::vector<DrawOp> fillsOf (const std::vector<DrawOp>& ops)
{
    std::vector<DrawOp> result;

    for (const auto& op : ops)
        if (op.isFill())
            result.push_back (op);

    return result;
}

juce::Path roundedRectangle (float x, float y, float w, float h, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (x, y, w, h, corner);
    return p;
}

juce::Path ellipse (float x, float y, float w, float h)
{
    juce::Path p;
    p.addEllipse (x, y, w, h);
    return p;
}

// Records on a context with no transform, so area is taken as absolute coordinates. A painter's
// glyphs match only if area is given where the painter's own transforms put it.
std::vector<DrawOp> fittedTextGlyphs (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                      juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    const auto ops = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        {
            g.setFont (font);
            g.drawFittedText (text, area, justification, maximumLines, minimumHorizontalScale);
        });
    return opsOfKind (ops, DrawOp::Kind::drawGlyph);
}

std::vector<DrawOp> textGlyphs (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification, bool useEllipses)
{
    const auto ops = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        {
            g.setFont (font);
            g.drawText (text, area, justification, useEllipses);
        });
    return opsOfKind (ops, DrawOp::Kind::drawGlyph);
}

::testing::AssertionResult sameGlyphPlaces (const std::vector<DrawOp>& actual, const std::vector<DrawOp>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " glyphs drawn, " << expected.size() << " expected";

    // Compares by position in the run, so the same glyphs drawn in another order don't match. All
    // six matrix coefficients count, which catches scaling and shear as well as a shifted origin.
    for (size_t i = 0; i < actual.size(); ++i)
    {
        const auto& a = actual[i];
        const auto& e = expected[i];
        const auto& at = a.transform;
        const auto& et = e.transform;
        const float am[] = { at.mat00, at.mat01, at.mat02, at.mat10, at.mat11, at.mat12 };
        const float em[] = { et.mat00, et.mat01, et.mat02, et.mat10, et.mat11, et.mat12 };
        bool same = a.glyph == e.glyph && std::abs (a.font.getHeight() - e.font.getHeight()) < 1.0e-4f;

        for (int k = 0; k < 6; ++k)
            same = same && std::abs (am[k] - em[k]) < 1.0e-3f;

        if (!same)
            return ::testing::AssertionFailure()
                   << "glyph " << i << ": drawn " << a.glyph << " at (" << a.glyphOrigin().toString() << ") height "
                   << a.font.getHeight() << ", expected " << e.glyph << " at (" << e.glyphOrigin().toString()
                   << ") height " << e.font.getHeight();
    }

    return ::testing::AssertionSuccess();
}

juce::Rectangle<float> glyphBounds (const std::vector<DrawOp>& glyphs)
{
    juce::Rectangle<float> bounds;

    for (const auto& op : glyphs)
    {
        juce::Path outline;

        if (auto face = op.font.getTypefacePtr())
        {
            // The outline comes at a font height of 1, so it is scaled to the font before the
            // glyph's transform places it: height 20 with horizontal scale 0.5 gives factors of 10
            // and 20.
            face->getOutlineForGlyph (op.glyph, outline);
            const auto h = op.font.getHeight();
            outline.applyTransform (
                juce::AffineTransform::scale (h * op.font.getHorizontalScale(), h).followedBy (op.transform));
        }

        // While bounds is empty it is replaced, so the initial rectangle at (0, 0) can't stretch
        // the result. Glyphs without an outline, such as spaces, add nothing, and a run without
        // outlines gives an empty rectangle.
        bounds = bounds.isEmpty() ? outline.getBounds() : bounds.getUnion (outline.getBounds());
    }

    return bounds;
}
} // namespace kestrune::test
