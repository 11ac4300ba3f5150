#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

namespace kestrune
{
class ParamList;

/**
    The product editor's per-frame and per-click decisions as plain functions of plain values:
    the trim text, the LED and glow animation, the trim button's hover state, the arrows'
    wrapping, the reset group and which controls are dimmed. The editor feeds them what it reads
    from its parameters, data items and mouse, and applies what they return.
*/
namespace ProductEditorRules
{
//==============================================================================
// Trim text and trim click

/** Peaks below this count as silence: no trim text, no trim. */
constexpr double silentPeak = 0.001;
/** dB per natural-log unit of a linear amplitude (20 / ln 10). */
constexpr double decibelsPerNeper = 8.685889638065;
/** The trim aims this far below full scale. */
constexpr double trimHeadroomDb = 0.05;

struct TrimText
{
    juce::String text;
    juce::Colour colour;
};

/** What the trim button shows for the running output peak (linear, 1 = full scale): the output
    gain change that would bring the peak to full scale, limited to the gain's range. */
TrimText trimTextForPeak (double peak, double minGainDb, double maxGainDb);

/** The output gain (dB) a trim click sets, or nothing when the peak is silent. */
std::optional<double> trimmedGainDb (double peak, double currentGainDb, double minGainDb, double maxGainDb);

//==============================================================================
// LEDs and glows

/** A lit LED is 1; an unlit one halves each frame until it is 0.01 or less, then goes out. */
float nextLedLevel (bool lit, float level) noexcept;

/** The overload LED is lit while the peak (as a float) is above full scale. */
bool isOverloaded (double peak) noexcept;

/** One frame of a selector's glow: it moves an eighth of the way to activity x 0.75 + 0.25
    while its stage runs, else to 0. */
float nextGlowLevel (bool stageOn, double activity, float glow) noexcept;

//==============================================================================
// The trim button's hover swap with the output gain slider

/** How far right the overload LED's hover area is moved, in pixels at every scale. */
constexpr int trimHoverShift = 3;
/** Hover frames before the trim button replaces the slider (it shows in the one after). */
constexpr int trimHoverFrames = 3;

struct TrimHover
{
    int countdown = trimHoverFrames;
    bool blocked = false;
};

enum class TrimAction
{
    showSlider,
    keep,
    showTrimButton
};

/** Whether the mouse is on the overload LED (moved right by trimHoverShift), or on the LED or the
    trim button while the trim button is showing. */
bool isTrimHover (juce::Rectangle<int> ledBounds, juce::Point<int> mouse, bool trimButtonShowing,
                  juce::Rectangle<int> trimButtonBounds) noexcept;

/** One frame: sliderForced (bypass on, help mode or a knob drag) or no hover shows the slider
    and starts again; otherwise the fourth hover frame in a row shows the trim button unless a
    trim click blocks it until the mouse has left. */
TrimAction stepTrimHover (TrimHover& state, bool sliderForced, bool hover) noexcept;

/** A trim click puts the slider back and blocks the trim button until the mouse has left. */
void blockTrimHover (TrimHover& state) noexcept;

//==============================================================================
// Selectors and their arrows

/** The value index after selectedId (ids 1..numItems, 0 for none); the last wraps to the first. */
int nextChoice (int selectedId, int numItems) noexcept;
/** The value index before selectedId; the first (or none) wraps to the last. */
int previousChoice (int selectedId, int numItems) noexcept;

//==============================================================================
// Reset gesture

struct ParameterValue
{
    int index;
    float normalised;
};

/** Every parameter of the reset group (flag 0x800), in index order, with its default normalised. */
juce::Array<ParameterValue> resetGroupDefaults (const ParamList& parameters);

//==============================================================================
// Dimming

/** Groups of controls that are dimmed together, in the order the editor applies them. */
enum DimGroup
{
    outputGroup,
    lowBandGroup,
    midBandGroup,
    highBandGroup,
    modelGroup,
    eqSatGroup,
    driveGroup,
    highPassGroup,
    modeGroup,
    outStageGroup,
    /** Dimmed while a remote peer processes; never brightened again by the editor. */
    qualityGroup,
    numDimGroups
};

struct ControlStateInputs
{
    bool bypassOn = false;
    bool hostBypassed = false;
    bool monoLayout = false;
    bool lowBandOff = false;
    bool midBandOff = false;
    bool highBandOff = false;
    /** 0 Full, 1 Eco, 2 Live. */
    int quality = 0;
    /** The output stage selector's id: 1 is "Linear". */
    int outStageSelectedId = 1;
    bool eqSatOn = false;
    /** The high-pass knob's normalised value: 0 is "Off". */
    double highPassValue = 0.0;
    bool remotePeer = false;
};

/** The alpha of a dimmed control: it stays usable. */
constexpr float dimmedAlpha = 0.3f;

using DimmedGroups = std::array<bool, numDimGroups>;

/** Which groups show a setting without audible effect at the moment. */
DimmedGroups dimmedGroups (const ControlStateInputs& in) noexcept;
} // namespace ProductEditorRules
} // namespace kestrune
