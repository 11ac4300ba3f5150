/*
 * Keeps one parameter's value both as a plain number and as a normalised 0 to 1 position, and
 * converts between value, position and text. Text is read into a value, turned into a position and
 * stored through setNormalised, which also sets bits in an atomic change word; whoever handles a
 * change takes its bits with clearDirty. The range is published as one block that also names the
 * snap list belonging to it, so a writer must store the list first and publish the range after.
 * Sub-ranges limit what the getters return, not what is stored.
 */
#include "framework/params/Parameter.h"

#include "framework/text/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace kestrune
{
namespace
{
// Snap texts come from settings files a user may edit: no list grows past this.
constexpr int maxSnapPoints = 1000;

// Exponents 0 to 10 come from the table; negative and larger ones fall back to std::pow.
double powerOfTen (int exponent) noexcept
{
    static constexpr double table[] = { 1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10 };
    return exponent >= 0 && exponent <= 10 ? table[exponent] : std::pow (10.0, exponent);
}

template <typename T>
T clampTo (T lo, T hi, T x) noexcept
{
    // Not jlimit: a reversed sub-range must not assert on the audio thread.
    return std::min (hi, std::max (lo, x));
}
} // namespace

Parameter::Parameter (const juce::String& idText, const juce::String& nameText, const juce::String& unitText,
                      int decimalPlaces, const juce::String& textList, double min, double max, double defaultVal,
                      juce::uint32 flagBits)
    : unit (unitText), range (Range{ min, max, min, max, 0.0, 0.0, nullptr }), flags (flagBits)
{
    centreValue = (min + max) / 2.0;

    // An id text such as "gain|vol" gives the id "gain" and the alias "vol"; without a bar the
    // alias is empty.
    const int bar = idText.indexOfChar ('|');
    id = bar < 0 ? idText : idText.substring (0, bar);
    alias = bar < 0 ? juce::String() : idText.substring (bar + 1);
    name = nameText.isNotEmpty() ? nameText : idText;

    defaultValue = defaultVal;
    rangeDefault = defaultVal;
    decimals = decimalPlaces;
    value = clampTo (min, max, defaultVal);

    if (textList.isNotEmpty())
    {
        // One text names the minimum, two the minimum and maximum, three the minimum, centre and
        // maximum. With more than three, only the texts array is filled.
        texts.addTokens (textList, "|", "\"");

        if (texts.size() == 1)
        {
            textAtMin = texts[0];
        }
        else if (texts.size() == 2)
        {
            textAtMin = texts[0];
            textAtMax = texts[1];
        }
        else if (texts.size() == 3)
        {
            textAtMin = texts[0];
            textAtCentre = texts[1];
            textAtMax = texts[2];
        }
    }

    // Derived from the clamped value, so position and value agree from the start even when the
    // default lies outside the range.
    normalisedValue = valueToNormalised (getValue());
}

// Goes through the normal constructor first and is locked afterwards, so the setters, which check
// writable, leave it unchanged.
Parameter::Parameter (ReadOnlyTag) : Parameter ("invalid", "invalid", {}, 0, {}, 0.0, 1.0, 0.0, 0)
{
    writable = false;
}

Parameter& Parameter::invalid()
{
    // Deliberately never deleted: lookups may happen during static destruction.
    static Parameter* const fallback = new Parameter (ReadOnlyTag{});
    return *fallback;
}

// Resets the sub-range to the full range; the other fields carry over from the current range.
Parameter::Range Parameter::rangeFor (double min, double max) const noexcept
{
    auto r = range.load();
    r.min = r.subStart = min;
    r.max = r.subEnd = max;
    return r;
}

// The one place where a range is published: it stamps the current list pointer on the range, and
// getSnapList compares against that stamp.
void Parameter::publishRange (Range r) noexcept
{
    r.snapList = snapListToPublish;
    range.publish (r);
}

void Parameter::clearSpecialTexts()
{
    textAtMin.clear();
    textAtCentre.clear();
    textAtMax.clear();
}

float Parameter::getNormalised() const noexcept
{
    float lo = 0.0f, hi = 1.0f;

    readWhole (
        [&]
        {
            const auto r = getRange();
            lo = valueToNormalised (r.subStart);
            hi = valueToNormalised (r.subEnd);
        });

    // An inverted parameter swaps the bounds: in a range of 0 to 10, the sub-range 2 to 4 lies at
    // positions 0.8 and 0.6.
    if (lo > hi)
        std::swap (lo, hi);

    return std::min (hi, std::max (lo, normalisedValue.load()));
}

void Parameter::setNormalised (bool force, juce::uint32 bits, float n)
{
    // A host may hand over anything; a non-finite position never becomes a value.
    if (!writable || !std::isfinite (n))
        return;

    const double v = normalisedToValue (n);

    if (!std::isfinite (v))
        return;

    if (!force)
    {
        // Both stored forms must match before the call counts as no change.
        if (n == normalisedValue.load() && v == value.load())
            return;

        // A stepped parameter moving within the same whole number is stored without raising a
        // notice: from 3 to 3.2 still rounds to 3, so bits becomes 0 and setDirty does nothing.
        if (getNumSteps() != 0 && getIntValue() == (int) std::floor (v + 0.5))
            bits = 0;
    }

    normalisedValue = n;
    value = v;
    setDirty (bits);
}

// Picks a step of 1, 2, 5 or 10 times a power of ten. For width 10, one decimal and at most 90
// divisions: 100 divisions are halved to 50, the raw step is 0.2, scaled to 2 with p = -1, and the
// result is 0.2. The width must be positive and finite, which the callers here check: halving
// infinity would never end the first loop.
double Parameter::niceStep (double width, int decimalPlaces, double maxDivisions)
{
    double d = powerOfTen (decimalPlaces) * width;

    while (d > maxDivisions)
        d /= 2.0;

    double e = std::abs (width) / d;
    int p = 0;

    while (e >= 10.0)
    {
        e /= 10.0;
        ++p;
    }

    while (e < 1.0)
    {
        e *= 10.0;
        --p;
    }

    // 1 wins ties against 2; 5 and 10 only when strictly nearer than everything before them.
    double nice = 1.0;

    for (const double candidate : { 2.0, 5.0, 10.0 })
        if (std::abs (e - candidate) < std::abs (e - nice))
            nice = candidate;

    return powerOfTen (p) * nice;
}

// Returns the step as a share of the full range, or 0 when the width is zero, negative or not
// finite.
float Parameter::getStepInterval (bool ofSubRange) const
{
    const auto bounds = getRange();
    const double fullWidth = bounds.max - bounds.min;
    const double w = ofSubRange ? bounds.subEnd - bounds.subStart : fullWidth;

    if (!(w > 0.0 && std::isfinite (w)))
        return 0.0f;

    double r = niceStep (w, decimals, 90.0) / w;

    // Turns a share of the sub-range into a share of the full range. With a range of 0 to 100, a
    // sub-range of 0 to 10 and no decimals, the step is 1: 0.1 of the sub-range, 0.01 of the
    // whole.
    if (ofSubRange)
        r *= w / fullWidth;

    return (float) r;
}

double Parameter::roundValue (double x) const noexcept
{
    return roundValueTo (decimals, x);
}

double Parameter::roundValueTo (int decimalPlaces, double x) const noexcept
{
    if ((flags & ParameterFlag::noRounding) != 0)
        return x;

    const double scale = powerOfTen (decimalPlaces);
    // Halves round upwards, also below zero: with no decimals 2.5 gives 3 and -2.5 gives -2.
    return std::floor (x * scale + 0.5) / scale;
}

// With keepValue the value stays and its position moves; otherwise the position stays and the
// value moves. For value 5 in 0 to 10 and a new range of 0 to 20, the first keeps 5 at position
// 0.25, the second keeps position 0.5 and gives 10.
void Parameter::setRange (int decimalPlaces, bool keepValue, double min, double max, double defaultVal)
{
    if (!writable)
        return;

    const auto r = getRange();

    // An identical range returns before setMinMax, so a narrower sub-range set earlier stays in
    // force.
    if (min == r.min && max == r.max && defaultVal == rangeDefault.load() && decimalPlaces == decimals.load())
        return;

    if (keepValue)
    {
        setMinMax (min, max);
        decimals = decimalPlaces;
        refreshNormalisedFromValue();
        setDirty (ChangeBit::allNotices);
    }
    else
    {
        // Must be read before setMinMax, while the old range and sub-range still apply.
        const float n = getNormalised();
        setMinMax (min, max);
        decimals = decimalPlaces;
        setNormalised (true, ChangeBit::allNotices, n);
    }

    rangeDefault = defaultVal;
    defaultValue = defaultVal;
    setDirty (ChangeBit::rangeChanged);
}

// The stored value is not rewritten: a value of 8 reads as 5 under a sub-range of 0 to 5 and as 8
// again once the sub-range is widened to 10.
void Parameter::setSubRange (int decimalPlaces, double start, double end, double defaultVal)
{
    if (!writable)
        return;

    const double oldValue = getValue();
    const float oldPosition = getNormalised();

    auto r = getRange();
    r.subStart = std::max (r.min, start);
    r.subEnd = std::min (r.max, end);
    publishRange (r);
    rangeDefault = defaultVal;
    decimals = decimalPlaces;
    setDirty (ChangeBit::subRangeChanged);

    // The value notices are raised only when the new limits change what the getters return.
    if (getValue() != oldValue || getNormalised() != oldPosition)
        setDirty (ChangeBit::allNotices);
}

void Parameter::setMinMax (double min, double max)
{
    if (writable)
        publishRange (rangeFor (min, max));
}

// Takes a plain value and derives the position from it, the reverse of setNormalised. Non-finite
// values are ignored.
void Parameter::setValue (bool force, double v)
{
    if (!writable || !std::isfinite (v))
        return;

    const float n = valueToNormalised (v);

    if (!force && v == value.load() && n == normalisedValue.load())
        return;

    value = v;
    normalisedValue = n;
    setDirty (ChangeBit::allNotices);
}

int Parameter::getIntValue() const noexcept
{
    return (int) std::floor (getValue() + 0.5);
}

// Reads through the sub-range, so the result can differ from the stored value.
double Parameter::getValue() const noexcept
{
    const auto r = getRange();
    return clampTo (r.subStart, r.subEnd, value.load());
}

void Parameter::setDefaultNormalised (float n)
{
    setDefault (normalisedToValue (n));
}

void Parameter::setDefault (double d)
{
    if (!writable || !std::isfinite (d) || d == defaultValue.load())
        return;

    defaultValue = d;
    setDirty (ChangeBit::defaultChanged);
}

int Parameter::getIntMin() const
{
    return (int) std::floor (getRange().min + 0.5);
}

int Parameter::getIntMax() const
{
    return (int) std::floor (getRange().max + 0.5);
}

int Parameter::getIntDefault() const
{
    return (int) std::floor (defaultValue + 0.5);
}

// Unreadable text leaves the parameter untouched and returns false.
bool Parameter::setValueFromText (const juce::String& text)
{
    float n = 0.0f;
    const bool ok = textToNormalised (text, n);

    if (ok)
        setNormalised (true, ChangeBit::allNotices, n);

    return ok;
}

double Parameter::normalisedToValue (float n) const
{
    double d = n;

    if ((flags & ParameterFlag::inverted) != 0)
        d = 1.0 - d;

    const auto r = getRange();

    // The ends are returned exactly as stored, so rounding in the formula below cannot miss them,
    // and positions outside 0 to 1 land on an end.
    if (d <= 0.0)
        return r.min;

    if (d >= 1.0)
        return r.max;

    return r.min + d * (r.max - r.min);
}

float Parameter::valueToNormalised (double v) const
{
    const auto r = getRange();
    double d = (clampTo (r.min, r.max, v) - r.min) / (r.max - r.min);

    // A range without width has no position but its start.
    if (!std::isfinite (d))
        d = 0.0;

    // Runs after the check for a range without width, so an inverted parameter with such a range
    // sits at position 1.
    if ((flags & ParameterFlag::inverted) != 0)
        d = 1.0 - d;

    return (float) d;
}

juce::String Parameter::wholeNumberText (double x)
{
    // Kept below the largest 64-bit integer, about 9.22e18, because casting a larger double is
    // undefined.
    constexpr double limit = 9.0e18;
    return juce::String ((juce::int64) clampTo (-limit, limit, std::floor (x + 0.5)));
}

juce::String Parameter::fixedText (double x, int decimalPlaces)
{
    // Room for the longest result: a sign, 309 digits before the point, the point and 17 decimals.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), x, std::chars_format::fixed,
                                       std::clamp (decimalPlaces, 0, 17));

    if (result.ec != std::errc())
        return juce::String (x);

    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

// Special texts win over numbers at the ends and at the exact centre. Otherwise extra adds
// decimals to the parameter's own, and zero places in total gives a whole number.
juce::String Parameter::decimalText (double x, int extra) const
{
    const auto r = getRange();

    if (x <= r.min && textAtMin.isNotEmpty())
        return textAtMin;

    if (x >= r.max && textAtMax.isNotEmpty())
        return textAtMax;

    if (x == centreValue && textAtCentre.isNotEmpty())
        return textAtCentre;

    const int places = decimals + extra;

    if (places != 0)
        return fixedText (roundValueTo (places, x), places);

    return wholeNumberText (x);
}

// Tells whether the text for x survives a round trip: read back and formatted again, it must give
// the same text. The recursion ends because each inner call uses fewer extra decimals than its
// caller.
bool Parameter::readsBackAt (double x, int extra, const TextAtPrecision& format) const
{
    const auto text = format (x, extra);
    double back = 0.0;

    // A text that does not read at all has nothing better with more decimals.
    if (!textToValue (text, back))
        return true;

    if (format (back, extra) != text)
        return false;

    // What it reads back as must not take a shorter text of its own (10.46 shows "10.46", not
    // "10.5", which reads back as 10.5 and shows "11").
    for (int fewer = 0; fewer < extra; ++fewer)
        if (readsBackAt (back, fewer, format))
            return false;

    return true;
}

// Uses the fewest extra decimals whose text reads back consistently. With a minimum of 0 shown as
// "Off" and no decimals, 0.2 would become "0", which reads back as the minimum and shows "Off";
// one extra decimal gives "0.2", which holds.
juce::String Parameter::readableText (double x, const TextAtPrecision& format) const
{
    for (int extra = 0; extra <= maxExtraDecimals; ++extra)
        if (readsBackAt (x, extra, format))
            return format (x, extra);

    // When no precision passes, shows the text of the value that the plain text reads back as.
    const auto text = format (x, 0);
    double back = 0.0;
    return textToValue (text, back) ? format (back, 0) : text;
}

juce::String Parameter::valueToText (double x) const
{
    return readableText (x, [this] (double v, int extra) { return decimalText (v, extra); });
}

juce::String Parameter::valueToTextWithUnit (double x) const
{
    const auto r = getRange();

    // A word shown at either end of the range stands without the unit.
    if (unit.isEmpty() || (x <= r.min && textAtMin.isNotEmpty()) || (x >= r.max && textAtMax.isNotEmpty()))
        return valueToText (x);

    return valueToText (x) + " " + unit;
}

// Reads the number at the start and ignores what follows, so "3.5 dB" gives 3.5. On failure out
// keeps what it held.
bool Parameter::readLeadingNumber (const juce::String& text, bool commaAsPoint, double& out)
{
    juce::String s = text.trimStart();

    // std::from_chars accepts neither a decimal comma nor a leading plus sign, whatever the
    // locale, so both are dealt with first.
    if (commaAsPoint)
        s = s.replaceCharacter (',', '.');

    if (s.startsWithChar ('+'))
        s = s.substring (1);

    const char* begin = s.toRawUTF8();
    const char* end = begin + std::strlen (begin);
    double number = 0.0;
    const auto result = std::from_chars (begin, end, number, std::chars_format::general);

    // Out-of-range ("1e400"), "nan" and "inf" all count as unreadable.
    if (result.ec != std::errc() || !std::isfinite (number))
        return false;

    out = number;
    return true;
}

bool Parameter::matchSpecialText (const juce::String& text, bool withCentre, double& out) const
{
    if (textAtMin.isNotEmpty() && ascii::equalIgnoringCase (text, textAtMin))
    {
        out = getRange().min;
        return true;
    }

    if (textAtMax.isNotEmpty() && ascii::equalIgnoringCase (text, textAtMax))
    {
        out = getRange().max;
        return true;
    }

    if (withCentre && textAtCentre.isNotEmpty() && ascii::equalIgnoringCase (text, textAtCentre))
    {
        out = centreValue;
        return true;
    }

    return false;
}

bool Parameter::textToValue (const juce::String& text, double& out) const
{
    // Preset to the current value, so a caller that ignores a failed read still has a usable
    // number.
    out = getValue();

    // Numbers are tried first, so a special text that begins with a digit is read as that number.
    if (readLeadingNumber (text, true, out))
        return true;

    return matchSpecialText (text, true, out);
}

bool Parameter::textToNormalised (const juce::String& text, float& out) const
{
    double v = 0.0;
    const bool ok = textToValue (text, v);
    out = valueToNormalised (v);
    return ok;
}

bool Parameter::userTextToNormalised (const juce::String& text, float& out) const
{
    double v = 0.0;
    const bool ok = userTextToValue (text, v);
    out = valueToNormalised (v);
    return ok;
}

bool Parameter::isDirty (juce::uint32 bits) const noexcept
{
    return (changeWord.load() & bits) != 0;
}

bool Parameter::clearDirty (juce::uint32 bits) noexcept
{
    // The plain load spares an atomic write in the usual case where none of the bits is set.
    if (!writable || (changeWord.load() & bits) == 0)
        return false;

    // fetch_and returns the word as it was before, so when two threads clear the same bit only one
    // of them gets true.
    return (changeWord.fetch_and (~bits) & bits) != 0;
}

void Parameter::setDirty (juce::uint32 bits) noexcept
{
    if (writable && bits != 0)
        changeWord.fetch_or (bits);
}

//==============================================================================
std::shared_ptr<const Parameter::SnapList> Parameter::getSnapList() const
{
    auto list = std::atomic_load (&snapList);

    // A writer stores the list before it publishes the range that goes with it: until then
    // the list is not yet the one of the range readers see.
    while (list.get() != getRange().snapList)
    {
        std::this_thread::yield();
        list = std::atomic_load (&snapList);
    }

    if (list != nullptr)
        return list;

    // Callers get an empty list instead of a null pointer when none was stored.
    static const auto empty = std::make_shared<const SnapList>();
    return empty;
}

// Must be followed by publishRange on the writing thread. Calling getSnapList in between on that
// same thread would wait forever, since the range still names the previous list.
void Parameter::storeSnapListOwner (std::shared_ptr<const SnapList> list) noexcept
{
    snapListToPublish = list.get();
    std::atomic_store (&snapList, std::move (list));
}

void Parameter::storeSnapList (SnapList list)
{
    // Built aside and swapped in whole, so the editor never sees a list being rebuilt.
    storeSnapListOwner (std::make_shared<const SnapList> (std::move (list)));
    // The range itself is unchanged; publishing it again carries the new list pointer to readers.
    publishRange (getRange());
}

void Parameter::installSnapList (std::shared_ptr<const SnapList> list) noexcept
{
    installRangeAndSnapList (std::nullopt, std::move (list));
}

void Parameter::installRangeAndSnapList (const std::optional<RangeValues>& newRange,
                                         std::shared_ptr<const SnapList> list)
{
    if (!writable)
        return;

    // Readers of the list wait from here until a range that names it is published: by setRange
    // when the range changes, else below.
    if (list != nullptr)
        storeSnapListOwner (std::move (list));

    // The value is kept and only its position moves.
    if (newRange)
        setRange (newRange->decimals, true, newRange->min, newRange->max, newRange->defaultValue);

    // Needed when no range was given or setRange found it unchanged: nothing has then been
    // published, and readers of the list would keep waiting.
    if (getRange().snapList != snapListToPublish)
        publishRange (getRange());
}

// Accepts two forms: a leading colon gives start, end and step, as in ":0:10:2.5L", while other
// text is a comma-separated list of values.
void Parameter::parseSnapList (const juce::String& text)
{
    if (!writable)
        return;

    SnapList list;

    if (text.startsWithChar (':'))
        parseSnapRange (text.substring (1), list);
    else
        parseSnapTexts (text, list);

    storeSnapList (std::move (list));
}

void Parameter::parseSnapRange (const juce::String& text, SnapList& list) const
{
    juce::StringArray tokens;
    tokens.addTokens (text, ":", "\"");

    auto readBound = [this, &tokens] (int index, double fallback)
    {
        double v = fallback;
        // Returns the fallback explicitly because a failed textToValue leaves the current value in
        // v.
        return index < tokens.size() && tokens[index].isNotEmpty() && textToValue (tokens[index], v) ? v : fallback;
    };

    const auto r = getRange();
    const double start = readBound (0, r.subStart);
    const double end = readBound (1, r.subEnd);

    enum class Mode
    {
        none,
        count,
        linear
    };

    Mode mode = Mode::none;
    double step = 1.0;
    int count = 10;
    const juce::String stepToken = tokens.size() > 2 ? tokens[2] : juce::String();

    // "4S" asks for four equal steps in position: over 0 to 100 that gives 0, 25, 50, 75 and 100.
    if (stepToken.endsWithChar ('S'))
    {
        mode = Mode::count;
        count = stepToken.getIntValue();

        if (count <= 0)
            count = 10;
    }
    else if (stepToken.isNotEmpty())
    {
        // With "L" the step is added to the value itself: ":0:10:2.5L" gives 0, 2.5, 5, 7.5 and
        // 10. A number without a suffix leaves the choice to isLinearStepping.
        mode = stepToken.endsWithChar ('L') ? Mode::linear : Mode::none;
        double number = 0.0;

        // A negative step would never reach the end: its size is what the user meant.
        if (readLeadingNumber (stepToken, false, number) && number != 0.0)
            step = std::abs (number);
    }

    auto appendPositions = [this, &list] (float a, float b, float h)
    {
        float x = a;

        // The first point is added before the test, so a step of zero or less still gives the
        // start and then stops.
        do
        {
            list.push_back (normalisedToValue (x));
            x += h;
        } while (h > 0.0f && x <= b && (int) list.size() < maxSnapPoints);
    };

    if (mode == Mode::count)
    {
        const float a = valueToNormalised (start), b = valueToNormalised (end);

        if (b >= a)
            appendPositions (a, b, (b - a) / (float) count);
    }
    else if (mode == Mode::linear || isLinearStepping())
    {
        if (start <= end)
        {
            double v = start;

            do
            {
                list.push_back (v);
                // A step too small to change v would loop forever without the limit on the list
                // size.
                v += step;
            } while (v <= end && (int) list.size() < maxSnapPoints);
        }
    }
    else
    {
        const float a = valueToNormalised (start), b = valueToNormalised (end);

        // The step is measured once, as a position distance at the start, and then repeated.
        if (a <= b)
            appendPositions (a, b, valueToNormalised (start + step) - a);
    }
}

// Unreadable entries are skipped and missing ends filled in: over 0 to 10, "2,5" gives 0, 2, 5 and
// 10. The comma separates entries here, so decimals need a point.
void Parameter::parseSnapTexts (const juce::String& text, SnapList& list) const
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "\"");

    for (int i = 0; i < tokens.size() && (int) list.size() < maxSnapPoints; ++i)
    {
        double v = 0.0;

        if (!textToValue (tokens[i], v))
            continue;

        if (i == 0 && v != getMin())
            list.push_back (getMin());

        list.push_back (v);
    }

    if (list.empty() || list.back() != getMax())
        list.push_back (getMax());
}

void Parameter::buildDefaultSnapList()
{
    const auto bounds = getRange();
    const double w = bounds.max - bounds.min;

    if (!writable || !(w > 0.0 && std::isfinite (w)))
        return;

    // The step as a share of the range, for at most 15 divisions: a width of 100 without decimals
    // is halved to 12.5 divisions, the raw step 8 becomes 10, and the share is 0.1.
    const double r = niceStep (w, decimals, 15.0) / w;
    juce::StringArray entries;

    // Goes through the displayed texts, so the snap points are the values a user reads, rounding
    // included. If the last step falls short of the end, parseSnapTexts adds the maximum.
    for (double m = 0.0; m <= 1.0; m += r)
        entries.add (getTextForNormalised ((float) m));

    parseSnapList (entries.joinIntoString (","));
}
} // namespace kestrune
