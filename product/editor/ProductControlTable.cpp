/*
 * Describes the editor's controls as one constant table, a row for each control member, and offers
 * the lookups that read it. makeRows writes the rows as chains of Make calls, and rows() runs it
 * once, on first use. The help, image and toolbar lists are also built once and hold pointers into
 * that table, so they add no second copy to keep in step. A row names its control by pointer to
 * member, which ties the table to no editor instance; control() joins a row to a particular
 * editor.
 */
#include "product/editor/ProductControlTable.h"

#include "product/ProductParameterIndex.h"
#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include <algorithm>

namespace kestrune
{
namespace ProductControlTable
{
namespace
{
using Kind = ControlBinding::Kind;
using namespace ProductEditorRules;

/** One row, written as the settings it differs in. */
class Make
{
public:
    // Member is a variant, so the type of the pointer passed in selects the alternative. A control
    // of a type that Member does not list will not compile here.
    explicit Make (Member member) { row.member = member; }

    // Rows that skip this call keep Row's default binding: the overload and auto gain LEDs and the
    // three band labels. Several rows may name the same parameter, as the bell and shelf buttons
    // of a band do with opposite kinds.
    Make& bound (Kind kind, int parameter)
    {
        row.binding = kind;
        row.parameter = parameter;
        return *this;
    }

    Make& at (int x, int y, int w, int h)
    {
        row.design = { x, y, w, h };
        return *this;
    }

    /** x is the distance left of the strip control before it (or the help button). */
    Make& inToolbarStrip (int order, int x, int y, int w, int h)
    {
        // The order is stored apart from the row's place in the table: bypass is written after the
        // two selectors but has order 0, so it leads the strip.
        row.placement = Placement::toolbarStrip;
        row.stripOrder = order;
        // The same rectangle field serves both placements, so whoever reads design must check
        // placement first: x is a position in one case and a gap in the other.
        return at (x, y, w, h);
    }

    Make& look (Look look)
    {
        row.look = look;
        return *this;
    }

    Make& caption (const char* caption)
    {
        row.caption = caption;
        return *this;
    }

    Make& text (const char* text)
    {
        row.text = text;
        return *this;
    }

    // A non-null set name is what puts the row into imageRows(); rows without this call stay out
    // of it.
    Make& images (const char* imageSet)
    {
        row.imageSet = imageSet;
        return *this;
    }

    Make& colourRow (int colourRow)
    {
        row.colourRow = colourRow;
        return *this;
    }

    Make& resetsPeak()
    {
        row.resetsPeak = true;
        return *this;
    }

    // The settings are copied into the row, so one constant can serve several knobs.
    Make& slider (SliderSettings settings)
    {
        row.slider = settings;
        return *this;
    }

    // Rows may share an id, and those that do also share its rank: the two LEDs and two buttons of
    // the low band's shape all give "lowBandShape" and 14. Keep them equal when renumbering, or
    // the regions of one topic are no longer tested together.
    Make& help (const char* id, HelpSide side, int rank, Margins margins = {})
    {
        row.help = { id, side, rank, margins };
        return *this;
    }

    // The bypass button is the one row that does not call this, so it keeps Row's default group.
    Make& dimmedWith (DimGroup group)
    {
        row.dimmedWith = group;
        return *this;
    }

    // Implicit on purpose: it lets the braced list in makeRows take Make chains as rows. The row
    // is returned by value because the Make is a temporary that ends with the list expression.
    operator Row() const { return row; }

private:
    Row row;
};

constexpr auto rotary = juce::Slider::RotaryVerticalDrag;
constexpr auto bar = juce::Slider::LinearBarVertical;
constexpr SliderSettings highPassKnob{ rotary, juce::Slider::TextBoxBelow, 50, 36, false, false };
// The gain and frequency knobs differ in the fifth setting alone, true for gain and false for
// frequency. A change to the size of one has to be repeated in the other to keep the pairs alike.
constexpr SliderSettings bandGainKnob{ rotary, juce::Slider::TextBoxBelow, 56, 42, true, true };
constexpr SliderSettings bandFreqKnob{ rotary, juce::Slider::TextBoxBelow, 56, 42, false, true };
constexpr SliderSettings valueAbove{ bar, juce::Slider::TextBoxAbove, 56, 0, false, false };
constexpr SliderSettings valueBelow{ bar, juce::Slider::TextBoxBelow, 56, 0, false, false };

/** Knobs and bar sliders: their captions above, their value texts below. */
constexpr Margins captioned{ 0, -21, 0, 28 };
// Shared by the three band on buttons and the overload LED, so a change here alters four help
// regions.
constexpr Margins onButton{ -3, -3, 4, 4 };
constexpr Margins bandKnob{ -4, -27, 4, 36 };
// Used for the low and high gain knobs; the other four band knobs take bandKnob. The two differ in
// the first value only.
constexpr Margins bandKnobNearer{ -2, -27, 4, 36 };

// Neighbouring rectangles are fitted to each other, so move them as a group. The previous arrow of
// the model selector spans x 295 to 317 and the selector 316 to 400, while the next arrow starts
// at 399: each arrow overlaps the selector by one unit. The out stage arrows overlap in the same
// way, 642 to 669 against a start of 668.
std::vector<Row> makeRows()
{
    using E = KestruneTemplateAudioProcessorEditor;
    namespace P = ParamIndex;

    // The help ranks are the regions' hit-test order: "outGainTrim" (17) goes before the left
    // end of "outGain" (19), which also covers the trim button.
    return {
        // The LEDs first, under every other control.
        Make (&E::lowShelfLed)
            .bound (Kind::flipParameter, P::lowBandShape)
            .at (116, 126, 23, 23)
            .help ("lowBandShape", below, 14)
            .dimmedWith (lowBandGroup),
        Make (&E::lowBellLed)
            .bound (Kind::flipParameter, P::lowBandShape)
            .at (144, 126, 23, 23)
            .help ("lowBandShape", below, 14)
            .dimmedWith (lowBandGroup),
        Make (&E::highShelfLed)
            .bound (Kind::flipParameter, P::highBandShape)
            .at (574, 126, 23, 23)
            .help ("highBandShape", below, 7)
            .dimmedWith (highBandGroup),
        Make (&E::highBellLed)
            .bound (Kind::flipParameter, P::highBandShape)
            .at (546, 126, 23, 23)
            .help ("highBandShape", below, 7)
            .dimmedWith (highBandGroup),
        Make (&E::overloadLed)
            .at (691, 137, 23, 23)
            .colourRow (1)
            .resetsPeak()
            .help ("outGainTrim", right, 17, onButton)
            .dimmedWith (outputGroup),
        Make (&E::autoGainLed).at (691, 160, 23, 23).dimmedWith (outputGroup),

        Make (&E::lowBandLabel).at (165, 12, 60, 24).look (Look::nakedButton).text ("LOW").dimmedWith (lowBandGroup),
        Make (&E::midBandLabel).at (339, 66, 60, 24).look (Look::nakedButton).text ("MID").dimmedWith (midBandGroup),
        Make (&E::highBandLabel).at (508, 12, 60, 24).look (Look::nakedButton).text ("HIGH").dimmedWith (highBandGroup),

        Make (&E::hpFreqKnob)
            .bound (Kind::knob, P::hpFreq)
            .at (20, 109, 50, 72)
            .look (Look::smallSlider)
            .caption ("HP FREQ")
            .slider (highPassKnob)
            .help ("hpFreq", automatic, 3, captioned)
            .dimmedWith (highPassGroup),
        Make (&E::lowGainKnob)
            .bound (Kind::knob, P::lowBandGain)
            .at (192, 35, 70, 90)
            .look (Look::custom)
            .caption ("GAIN")
            .slider (bandGainKnob)
            .help ("lowBandGain", left, 13, bandKnobNearer)
            .dimmedWith (lowBandGroup),
        Make (&E::lowFreqKnob)
            .bound (Kind::knob, P::lowBandFreq)
            .at (108, 35, 70, 90)
            .look (Look::custom)
            .caption ("FREQ")
            .slider (bandFreqKnob)
            .help ("lowBandFreq", left, 12, bandKnob)
            .dimmedWith (lowBandGroup),
        Make (&E::midGainKnob)
            .bound (Kind::knob, P::midBandGain)
            .at (364, 89, 70, 90)
            .look (Look::custom)
            .caption ("GAIN")
            .slider (bandGainKnob)
            .help ("midBandGain", below, 10, bandKnob)
            .dimmedWith (midBandGroup),
        Make (&E::midFreqKnob)
            .bound (Kind::knob, P::midBandFreq)
            .at (280, 89, 70, 90)
            .look (Look::custom)
            .caption ("FREQ")
            .slider (bandFreqKnob)
            .help ("midBandFreq", below, 9, bandKnob)
            .dimmedWith (midBandGroup),
        Make (&E::highGainKnob)
            .bound (Kind::knob, P::highBandGain)
            .at (537, 35, 70, 90)
            .look (Look::custom)
            .caption ("GAIN")
            .slider (bandGainKnob)
            .help ("highBandGain", right, 6, bandKnobNearer)
            .dimmedWith (highBandGroup),
        Make (&E::highFreqKnob)
            .bound (Kind::knob, P::highBandFreq)
            .at (453, 35, 70, 90)
            .look (Look::custom)
            .caption ("FREQ")
            .slider (bandFreqKnob)
            .help ("highBandFreq", right, 5, bandKnob)
            .dimmedWith (highBandGroup),
        Make (&E::outDriveSlider)
            .bound (Kind::knob, P::outSatDrive)
            .at (641, 91, 54, 21)
            .look (Look::custom)
            .caption ("CALIBRATE")
            .slider (valueAbove)
            .help ("outSatDrive", right, 18, captioned)
            .dimmedWith (driveGroup),
        Make (&E::outGainSlider)
            .bound (Kind::knob, P::outGain)
            .at (641, 139, 54, 21)
            .look (Look::custom)
            .caption ("OUT GAIN")
            .slider (valueBelow)
            .help ("outGain", right, 19, captioned)
            .dimmedWith (outputGroup),

        Make (&E::eqModelCombo)
            .bound (Kind::choice, P::eqModel)
            .at (316, 14, 84, 20)
            .look (Look::custom)
            .help ("eqModel", above, 1)
            .dimmedWith (modelGroup),
        Make (&E::outStageCombo)
            .bound (Kind::choice, P::outSatModel)
            .at (641, 25, 54, 21)
            .look (Look::custom)
            .caption ("OUT STAGE")
            .help ("outSat", right, 15, captioned)
            .dimmedWith (outStageGroup),
        Make (&E::modeCombo)
            .bound (Kind::choice, P::mode)
            .inToolbarStrip (1, 68, 3, 55, 22)
            .look (Look::toolbar)
            .help ("processMode", below, 21)
            .dimmedWith (modeGroup),
        Make (&E::qualityCombo)
            .bound (Kind::choice, P::quality)
            .inToolbarStrip (2, 56, 3, 55, 22)
            .look (Look::toolbar)
            .help ("qualityMode", below, 22)
            .dimmedWith (qualityGroup),

        Make (&E::lowBellButton)
            .bound (Kind::toggle, P::lowBandShape)
            .at (142, 149, 27, 20)
            .images ("bell")
            .help ("lowBandShape", below, 14)
            .dimmedWith (lowBandGroup),
        Make (&E::highBellButton)
            .bound (Kind::toggle, P::highBandShape)
            .at (544, 149, 27, 20)
            .images ("bell")
            .help ("highBandShape", below, 7)
            .dimmedWith (highBandGroup),
        Make (&E::lowShelfButton)
            .bound (Kind::inverseToggle, P::lowBandShape)
            .at (114, 149, 27, 20)
            .images ("lowshelf")
            .help ("lowBandShape", below, 14)
            .dimmedWith (lowBandGroup),
        Make (&E::highShelfButton)
            .bound (Kind::inverseToggle, P::highBandShape)
            .at (572, 149, 27, 20)
            .images ("highshelf")
            .help ("highBandShape", below, 7)
            .dimmedWith (highBandGroup),
        Make (&E::eqSatButton)
            .bound (Kind::toggle, P::eqSat)
            .at (320, 38, 76, 20)
            .images ("eqsat")
            .help ("eqSat", above, 2, { -2, -2, 4, 4 })
            .dimmedWith (eqSatGroup),
        Make (&E::modelNextButton)
            .bound (Kind::stepNext, P::eqModel)
            .at (399, 14, 22, 20)
            .images ("right")
            .help ("eqModel", above, 1)
            .dimmedWith (modelGroup),
        Make (&E::modelPrevButton)
            .bound (Kind::stepPrevious, P::eqModel)
            .at (295, 14, 22, 20)
            .images ("left")
            .help ("eqModel", above, 1)
            .dimmedWith (modelGroup),
        Make (&E::outStagePrevButton)
            .bound (Kind::stepPrevious, P::outSatModel)
            .at (642, 49, 27, 20)
            .images ("up")
            .help ("outSat", right, 15)
            .dimmedWith (outStageGroup),
        Make (&E::outStageNextButton)
            .bound (Kind::stepNext, P::outSatModel)
            .at (668, 49, 27, 20)
            .images ("down")
            .help ("outSat", right, 15)
            .dimmedWith (outStageGroup),
        Make (&E::bypassButton)
            .bound (Kind::toggle, P::bypass)
            .inToolbarStrip (0, 64, 4, 55, 23)
            .images ("bypass")
            .help ("bypass", below, 20),
        Make (&E::autoGainButton)
            .bound (Kind::toggle, P::autoGain)
            .at (642, 163, 55, 20)
            .images ("auto")
            .help ("autoGain", right, 16)
            .dimmedWith (outputGroup),
        Make (&E::lowOnButton)
            .bound (Kind::toggle, P::lowBandBypass)
            .at (173, 107, 23, 15)
            .images ("on")
            .help ("lowBandOnOff", left, 11, onButton)
            .dimmedWith (outputGroup),
        Make (&E::midOnButton)
            .bound (Kind::toggle, P::midBandBypass)
            .at (345, 161, 23, 15)
            .images ("on")
            .help ("midBandOnOff", below, 8, onButton)
            .dimmedWith (outputGroup),
        Make (&E::highOnButton)
            .bound (Kind::toggle, P::highBandBypass)
            .at (518, 107, 23, 15)
            .images ("on")
            .help ("highBandOnOff", right, 4, onButton)
            .dimmedWith (outputGroup),
    };
}

// Collects the rows that pass the test, in table order. keep is a plain function pointer, so a
// lambda given here must capture nothing.
std::vector<const Row*> rowsWhere (bool (*keep) (const Row&))
{
    std::vector<const Row*> kept;
    // The loop variable must stay a reference: with a copy, the address stored below would dangle
    // after each pass.
    for (const auto& row : rows())
        if (keep (row))
            kept.push_back (&row);

    return kept;
}

template <typename Less>
std::vector<const Row*> sortedBy (std::vector<const Row*> kept, Less less)
{
    // A stable sort keeps rows of equal rank in table order. For "eqModel", where three rows have
    // rank 1, the selector stays ahead of the next and previous arrows.
    std::stable_sort (kept.begin(), kept.end(), less);
    return kept;
}
} // namespace

const std::vector<Row>& rows()
{
    // Built at the first call, which avoids any dependence on the order in which globals of
    // different files are initialised; the language makes this safe across threads. Being const,
    // the vector never reallocates, so pointers to its rows stay valid until the program shuts
    // down.
    static const std::vector<Row> table = makeRows();
    return table;
}

// The rows that have help, lowest rank first. Each band's on button ranks ahead of the knobs it
// overlaps, for example 11 in the low band against 12 and 13, so it is met first in a search from
// the front.
const std::vector<const Row*>& helpRows()
{
    static const auto sorted = sortedBy (rowsWhere ([] (const Row& r) { return r.help.id != nullptr; }),
                                         [] (const Row* a, const Row* b) { return a->help.rank < b->help.rank; });
    return sorted;
}

// The rows drawn from an image set, left in table order because no sort is applied.
const std::vector<const Row*>& imageRows()
{
    static const auto kept = rowsWhere ([] (const Row& r) { return r.imageSet != nullptr; });
    return kept;
}

// The toolbar controls in strip order: bypass, mode, quality. Since each x is a gap from the
// control before, a layout has to walk this list from the front.
const std::vector<const Row*>& toolbarStripRows()
{
    static const auto sorted =
        sortedBy (rowsWhere ([] (const Row& r) { return r.placement == Placement::toolbarStrip; }),
                  [] (const Row* a, const Row* b) { return a->stripOrder < b->stripOrder; });
    return sorted;
}

// Variants compare equal only if they hold the same alternative and the same pointer, so two
// controls of one class are still told apart. The result points into the shared table and is null
// for a member without a row.
const Row* find (const Member& member)
{
    for (const auto& row : rows())
        if (row.member == member)
            return &row;

    return nullptr;
}

// Returns a reference to the editor's own member, so it must not be used after that editor is
// gone.
juce::Component& control (Editor& editor, const Row& row)
{
    // The written return type is needed: std::visit wants one result type for all alternatives,
    // and a deduced one would be a copy of the control's own class instead of a reference to its
    // base.
    return std::visit ([&editor] (auto member) -> juce::Component& { return editor.*member; }, row.member);
}
} // namespace ProductControlTable
} // namespace kestrune
