#pragma once

#include "framework/widgets/BetterSlider.h"
#include "framework/widgets/LEDComponent.h"
#include "product/editor/ControlBinding.h"
#include "product/editor/DragLabel.h"
#include "product/editor/GlowingComboBox.h"
#include "product/editor/ProductEditorRules.h"

#include <optional>
#include <variant>
#include <vector>

namespace kestrune
{
class KestruneTemplateAudioProcessorEditor;

/**
    The product editor's controls as data, one row each: which member, its parameter and how it
    goes with it, its design rectangle, look-and-feel, caption, button images, help region and
    what dims it. The editor builds, places, captions, skins, helps and dims its controls by
    looping over these rows, and the layout test reads the same rectangles.

    Adding a control means declaring its member and adding its row. The trim button is the one
    control without a row: it has no place of its own, it takes outGainSlider's in turn.
*/
namespace ProductControlTable
{
using Editor = KestruneTemplateAudioProcessorEditor;

/** The control's member in the editor; its type says what kind of control it is. */
using Member = std::variant<DragLabel Editor::*, BetterSlider Editor::*, GlowingComboBox Editor::*,
                            juce::ComboBox Editor::*, juce::ImageButton Editor::*, LEDComponent Editor::*>;

constexpr int noParameter = -1;

/** x, y, width, height in pixels at the UI scale 1. */
struct DesignRect
{
    int x = 0, y = 0, w = 0, h = 0;
};

enum class Placement
{
    /** The design rectangle lies in the 715 x 195 content area, y from the toolbar's bottom. */
    content,
    /** In the toolbar strip, right to left from the help button: x is the distance of the left
        edge from the left edge of the strip control placed before it (stripOrder). */
    toolbarStrip
};

/** The editor's look-and-feel that draws a control (none: the control's own default). */
enum class Look
{
    none,
    custom,
    smallSlider,
    nakedButton,
    toolbar
};

/** The side of its region at which a help tip opens; automatic picks it from the position. */
enum HelpSide
{
    below = 0,
    left = 1,
    above = 2,
    right = 3,
    automatic = -1
};

/** Plain pixels around a control's bounds: they do not grow with the UI scale. */
struct Margins
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** The region of a help tip. Rows of the same rank make one region, the union of their bounds
    each with its margins; regions are added in rank order, and where they overlap the one added
    first wins. */
struct Help
{
    const char* id = nullptr;
    HelpSide side = automatic;
    int rank = 0;
    Margins margins;
};

/** Design height of a knob's or bar slider's value box. */
constexpr int textBoxHeight = 21;

/** Knobs and bar sliders. */
struct SliderSettings
{
    juce::Slider::SliderStyle style = juce::Slider::RotaryVerticalDrag;
    juce::Slider::TextEntryBoxPosition textBox = juce::Slider::TextBoxBelow;
    /** Design width of the value box. */
    int textBoxWidth = 56;
    /** Ruler intervals of a rotary knob. */
    int tickIntervals = 0;
    /** The ruler marks the parameter's range default (0 dB on the gains). */
    bool marksDefault = false;
    /** A custom band model changes the parameter's range and snap list: the knob follows. */
    bool followsRange = false;
};

struct Row
{
    Member member;
    ControlBinding::Kind binding = ControlBinding::Kind::none;
    int parameter = noParameter;
    DesignRect design;
    Placement placement = Placement::content;
    /** Toolbar strip only: 0 next to the help button, then leftwards. */
    int stripOrder = 0;
    Look look = Look::none;
    /** The component name, which is the caption above the control; none for no caption. */
    const char* caption = nullptr;
    /** The band labels' text. */
    const char* text = nullptr;
    /** Image buttons: the base name of their images (ButtonImageSets.h). */
    const char* imageSet = nullptr;
    /** LEDs: the colour row of their strip. */
    int colourRow = 0;
    /** The overload LED: a click resets the output peak. */
    bool resetsPeak = false;
    SliderSettings slider;
    Help help;
    std::optional<ProductEditorRules::DimGroup> dimmedWith;
};

/** Every control but the trim button, in the order they are built (the LEDs first, so they lie
    under every other control), which is also their child order. */
const std::vector<Row>& rows();

/** The rows with a help region, in rank order. */
const std::vector<const Row*>& helpRows();

/** The image buttons' rows, in table order. */
const std::vector<const Row*>& imageRows();

/** The rows of the toolbar strip, in stripOrder. */
const std::vector<const Row*>& toolbarStripRows();

/** The row of the control with this member; null when there is none. */
const Row* find (const Member& member);

/** The control of a row in an editor. */
juce::Component& control (Editor& editor, const Row& row);
} // namespace ProductControlTable
} // namespace kestrune
