#pragma once

#include "framework/params/PublishedRecord.h"
#include "framework/params/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune
{
/** Flag bits of a parameter. The parameter itself interprets only noRounding and inverted. */
namespace ParameterFlag
{
enum : juce::uint32
{
    noRounding = 0x1,
    notAutomatable = 0x4,
    refreshOnRateChange = 0x8,
    notUndoable = 0x10,
    inverted = 0x20,
    keepOnPresetChange = 0x100,
    priority = 0x200,
    notInPresetXml = 0x400,
    resetGroup = 0x800,
    hostBypass = 0x1000
};
} // namespace ParameterFlag

/** Bits of a parameter's change word. Writers set bits; each consumer tests and clears its own. */
namespace ChangeBit
{
enum : juce::uint32
{
    changedForProcessing = 0x1,
    changedForEditor = 0x2,
    changedForHost = 0x4,
    allNotices = 0xffff,
    fromHost = allNotices & ~changedForHost,
    rangeChanged = 0x10000,
    subRangeChanged = 0x20000,
    defaultChanged = 0x40000
};
} // namespace ChangeBit

/**
    One value of a product or of the shared preferences: identity, range and sub-range,
    default, value with its normalised position, display texts, flags, snap list and a
    change word through which the processing, the editor and the host learn of changes.

    Threads: the change word is atomic; value, position and default are each read and written
    whole (relaxed atomics) so the audio thread may read them without a lock while one
    serialised writer changes them. The range, the sub-range and the snap list are published
    together as one record (getRange, readWhole), so no reader mixes the ends of two ranges.
    Texts are fixed after construction.
*/
class Parameter
{
public:
    using SnapList = std::vector<double>;

    /** The range as one published record. */
    struct Range
    {
        double min, max, subStart, subEnd;
        /** The logarithms of min and max on a logarithmic axis (FrequencyParameter), else 0. */
        double logMin, logMax;
        /** The snap list published with this range: the one getSnapList() hands out with it. */
        const SnapList* snapList;
    };

    /** A range as setRange takes it. */
    struct RangeValues
    {
        int decimals;
        double min, max, defaultValue;
    };

    Parameter (const juce::String& idText, const juce::String& name, const juce::String& unit, int decimals,
               const juce::String& texts, double min, double max, double defaultValue, juce::uint32 flags);

    virtual ~Parameter() = default;

    Parameter (const Parameter&) = delete;
    Parameter& operator= (const Parameter&) = delete;

    virtual juce::String getType() const { return typeName; }
    virtual juce::String getId() const { return id; }
    virtual bool hasAlias() const { return alias.isNotEmpty(); }
    virtual juce::String getAlias() const { return alias; }
    virtual juce::String getName() const { return name; }
    virtual juce::String getUnit() const { return unit; }
    virtual juce::uint32 getFlags() const { return flags; }

    /** The position 0..1, clamped to the position of the sub-range. Audio thread safe. */
    virtual float getNormalised() const noexcept;
    virtual void setNormalised (bool force, juce::uint32 bits, float n);
    virtual float getStepInterval (bool ofSubRange) const;

    virtual double roundValue (double x) const noexcept;
    virtual double roundValueTo (int decimalPlaces, double x) const noexcept;
    virtual int getNumSteps() const { return 0; }

    virtual void setRange (int decimalPlaces, bool keepValue, double min, double max, double defaultValue);
    virtual void setSubRange (int decimalPlaces, double start, double end, double defaultValue);
    virtual void setMinMax (double min, double max);
    virtual void setValue (bool force, double v);

    /** The value handed to the processing. Audio thread safe. */
    virtual double getProcessValue() const noexcept { return roundValue (getValue()); }
    virtual int getIntValue() const noexcept;
    virtual bool getBoolValue() const noexcept { return getValue() >= 0.5; }
    /** The stored value clamped to the sub-range. Audio thread safe. */
    virtual double getValue() const noexcept;
    virtual bool isAtMinimum() const { return getValue() <= getMin(); }
    virtual bool isAtMaximum() const { return getValue() >= getMax(); }
    virtual bool isMinimum (double x) const { return x <= getMin(); }
    virtual bool isMaximum (double x) const { return x >= getMax(); }
    virtual double getMin() const noexcept { return getRange().min; }
    virtual double getMax() const noexcept { return getRange().max; }
    virtual double getDefault() const noexcept { return defaultValue; }
    virtual void setDefaultNormalised (float n);
    virtual void setDefault (double d);
    virtual int getIntMin() const;
    virtual int getIntMax() const;
    virtual int getIntDefault() const;

    virtual juce::String getValueText() const { return valueToText (getValue()); }
    virtual juce::String getValueTextWithUnit() const { return valueToTextWithUnit (getValue()); }
    virtual bool setValueFromText (const juce::String& text);
    virtual double normalisedToValue (float n) const;
    virtual float valueToNormalised (double v) const;
    virtual juce::String getTextForNormalised (float n) const { return valueToText (normalisedToValue (n)); }
    virtual juce::String getTextWithUnitForNormalised (float n) const
    {
        return valueToTextWithUnit (normalisedToValue (n));
    }
    virtual juce::String valueToText (double x) const;
    virtual juce::String valueToTextWithUnit (double x) const;
    /** The stored text earlier builds wrote for x: the ordinary one, without the decimals a text
        takes to read back as itself. A stored text equal to it was written, not typed. */
    virtual juce::String earlierStoredText (double x) const { return decimalText (x, 0); }
    /** Reads a stored text (preset XML, state, settings, snap lists). A text that reads as no
        finite number and matches no special text returns false and leaves out at the current value. */
    virtual bool textToValue (const juce::String& text, double& out) const;
    virtual bool userTextToValue (const juce::String& text, double& out) const { return textToValue (text, out); }
    virtual bool textToNormalised (const juce::String& text, float& out) const;
    virtual bool userTextToNormalised (const juce::String& text, float& out) const;

    virtual bool isDirty (juce::uint32 bits) const noexcept;
    virtual bool clearDirty (juce::uint32 bits) noexcept;
    virtual void setDirty (juce::uint32 bits) noexcept;

    virtual void buildDefaultSnapList();
    virtual bool isLinearStepping() const { return true; }

    /** Replaces the snap list from a comma list of value texts or a ":start:end:step" range. */
    void parseSnapList (const juce::String& text);
    /** The current snap list; a reader always sees a complete list, and inside readWhole the
        list of the range it reads. While a writer installs a list with a range, this waits
        until both are published: not on the audio thread, nor on a writer's own thread. */
    std::shared_ptr<const SnapList> getSnapList() const;
    /** Installs a finished list without allocating. The previous list is released here, so a
        caller on the audio thread keeps another reference to it. */
    void installSnapList (std::shared_ptr<const SnapList> list) noexcept;
    /** Installs a finished list (when list is set) and sets the range (when newRange is set) as
        setRange with keepValue does, as one change: a reader sees both or neither. Allocates
        nothing; the previous list is released as by installSnapList. */
    void installRangeAndSnapList (const std::optional<RangeValues>& newRange, std::shared_ptr<const SnapList> list);

    /** The range, sub-range and snap list's identity, read whole. Audio thread safe. */
    Range getRange() const noexcept { return range.load(); }
    /** Runs readAll, again while a range or snap list is published during it, so that every
        range, position and snap list it reads (through any operation) belongs to one range.
        Never waits for a writer paused halfway; readAll must not write the parameter's range. */
    template <typename ReadAll>
    void readWhole (ReadAll&& readAll) const
    {
        range.read (std::forward<ReadAll> (readAll));
    }

    double getRangeDefault() const noexcept { return rangeDefault; }
    double getSubRangeStart() const noexcept { return getRange().subStart; }
    double getSubRangeEnd() const noexcept { return getRange().subEnd; }
    const juce::StringArray& getTexts() const noexcept { return texts; }
    juce::String getTextAtMin() const { return textAtMin; }
    juce::String getTextAtCentre() const { return textAtCentre; }
    juce::String getTextAtMax() const { return textAtMax; }
    juce::uint32 getChangeWord() const noexcept { return changeWord.load(); }

    /** The shared fallback for every lookup by an index outside a list: id and name "invalid",
        range 0..1. It ignores every write. */
    static Parameter& invalid();

protected:
    /** Formats a value rounded half up to a whole number ("%d" of floor(x + 0.5)). */
    static juce::String wholeNumberText (double x);
    /** Formats "%.*f" with the C locale's characters. */
    static juce::String fixedText (double x, int decimalPlaces);
    /** Reads one finite number at the start of a text, after white space and an optional '+'.
        With commaAsPoint every ',' counts as a decimal point. */
    static bool readLeadingNumber (const juce::String& text, bool commaAsPoint, double& out);
    /** Compares with the special texts at min, max and centre (ignoring case). */
    bool matchSpecialText (const juce::String& text, bool withCentre, double& out) const;

    /** A text of x with extraDecimals more than the ordinary one (0: the ordinary text). */
    using TextAtPrecision = std::function<juce::String (double x, int extraDecimals)>;
    /** How many decimals a text may take beyond the ordinary ones to read back as itself. */
    static constexpr int maxExtraDecimals = 6;
    /** The ordinary text of x when it reads back (textToValue) as a value with the same text;
        else the first text with more decimals that does, so that no text reads back as another
        ("10 Hz" as "Off"); else, past maxExtraDecimals, the text of what the ordinary one reads
        back as. */
    juce::String readableText (double x, const TextAtPrecision& format) const;

    /** Nearest of 1, 2, 5 and 10 times a power of ten to the width of one step. */
    static double niceStep (double width, int decimalPlaces, double maxDivisions);

    /** The current record with min..max as its range and sub-range. */
    Range rangeFor (double min, double max) const noexcept;
    /** Publishes r with the snap list last stored. Writers only, one at a time. */
    void publishRange (Range r) noexcept;
    void clearSpecialTexts();
    void setTypeName (const juce::String& newName) { typeName = newName; }
    void refreshNormalisedFromValue() { normalisedValue = valueToNormalised (getValue()); }
    bool isWritable() const noexcept { return writable; }

private:
    struct ReadOnlyTag
    {
    };
    Parameter (ReadOnlyTag);

    void storeSnapList (SnapList list);
    /** Stores list as the current one; getSnapList hands it out once publishRange has
        published a range that names it. Writers only. */
    void storeSnapListOwner (std::shared_ptr<const SnapList> list) noexcept;
    void parseSnapRange (const juce::String& text, SnapList& list) const;
    void parseSnapTexts (const juce::String& text, SnapList& list) const;
    /** Whether format (x, extra) reads back as a value with that text at extra decimals, and
        with none at fewer: then readableText gives x and what it reads back as the same text. */
    bool readsBackAt (double x, int extra, const TextAtPrecision& format) const;
    /** The special texts, else x at the parameter's decimals plus extra. */
    juce::String decimalText (double x, int extra) const;

    juce::String typeName{ "Parameter" };
    juce::String id, alias, name, unit;
    PublishedRecord<Range> range;
    double centreValue = 0.0;
    RelaxedAtomic<double> defaultValue, rangeDefault;
    RelaxedAtomic<int> decimals;
    juce::StringArray texts;
    juce::String textAtMin, textAtCentre, textAtMax;
    juce::uint32 flags = 0;
    RelaxedAtomic<float> normalisedValue;
    std::atomic<juce::uint32> changeWord{ 0 };
    RelaxedAtomic<double> value;
    /** Owns the current list (std::atomic_load and std::atomic_store only). */
    std::shared_ptr<const SnapList> snapList;
    /** The list the next publishRange gives readers; writers only. */
    const SnapList* snapListToPublish = nullptr;
    bool writable = true;
};
} // namespace kestrune
