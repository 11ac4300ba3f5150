/*
 * Runs band model texts through EQBandExpression and checks the value, the error text, the filter
 * records and the filters installed in the bands. A text is first accepted or refused by
 * setExpression; evaluateBand then runs the model, where constructors such as peak build records
 * and return handles, and filter() puts a record into a band of the cascade and its prototype
 * array. The error text is shared by both stages, so the checks depend on the order of the calls.
 * Most tests use a small harness with three bands at 48 kHz, and later ones cover gain limits,
 * refused texts, stack use and copying.
 */
#include "engine/EQBandExpression.h"
#include "engine/BandDesign.h"
#include "engine/S_Sample.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kestrune
{
namespace
{
constexpr double expressionRate = 48000.0;

// Sanitizers' runtimes and frames need several times the stack of a release build.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int smallStackBytes = 8 << 20;
#else
// 512 kB, the thread stack on which the deepest accepted texts have to parse and evaluate.
constexpr int smallStackBytes = 512 << 10;
#endif

/** A scope with three bands of its own, as a core binds them. */
struct ScopeHarness
{
    EQBandExpression<double> scope;
    // Filters and prototypes are indexed by the same band number. They belong to the harness and
    // not to the scope, which gets them as arguments at each evaluation.
    BiquadCascade<double> filters{ 3 };
    AnalogPrototype prototypes[3];

    ScopeHarness()
    {
        // The band set last becomes the current one, so band 1 has to come after band 2.
        // Frequencies go in as fractions of the rate, while the symbols read Hz: 0.25 * 48000
        // makes freq 12000.
        scope.setBandValues (0, 0, 100.0 / expressionRate, 2.0, expressionRate);
        scope.setBandValues (2, 1, 10000.0 / expressionRate, 0.5, expressionRate);
        scope.setBandValues (1, 1, 0.25, 4.0, expressionRate); // current band: mid
    }

    double run (const juce::String& text)
    {
        // A refused text is reported here but evaluation still goes on, giving 0. Texts that are
        // meant to be refused call setExpression directly instead.
        EXPECT_TRUE (scope.setExpression (text)) << text << ": " << scope.getErrorText();
        return scope.evaluateBand (filters, prototypes);
    }
};

void expectSameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    // Exact equality is intended: both sides come from the same design function with the same
    // arguments, so even a rounding difference means that the arguments differed.
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.b1, b.b1);
    EXPECT_EQ (a.b2, b.b2);
    EXPECT_EQ (a.a1, b.a1);
    EXPECT_EQ (a.a2, b.a2);
}

juce::String repeated (const char* piece, int count)
{
    return juce::String::repeatedString (piece, count);
}
} // namespace

TEST (EQBandExpressionTest, ParseErrorsAreJucesMessagesAndLeaveTheConstantZero)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        { "peak(1,2", "parse error: Expected \")\"" },
        { "1 +", "parse error: Expected expression after \"+\"" },
        // JUCE's parser stops at a top-level comma; the rest must not be lost silently.
        { "filter(band, unity()), filter(0, 1000)", "parse error: Syntax error: \", filter(0, 1000)\"" },
        { "1,", "parse error: Syntax error: \",\"" },
    };

    for (const auto& c : cases)
    {
        // A new harness per case, so an error or a model left by the case before cannot satisfy
        // the checks.
        ScopeHarness h;
        EXPECT_FALSE (h.scope.setExpression (c.text)) << c.text;
        EXPECT_EQ (h.scope.getErrorText(), juce::String (c.error)) << c.text;
        EXPECT_EQ (h.scope.evaluateBand (h.filters, h.prototypes), 0.0) << c.text;
        EXPECT_TRUE (h.scope.getFilterRecords().empty());
    }

    // Commas inside a call are arguments, and a good parse keeps the last error.
    ScopeHarness h;
    // The unclosed parenthesis leaves an error text that the next, successful parse does not
    // clear. It is evaluation that clears it, so a caller that only parses has to go by the
    // returned bool.
    h.scope.setExpression ("(");
    EXPECT_TRUE (h.scope.setExpression ("seq(1, 2)"));
    EXPECT_TRUE (h.scope.getErrorText().startsWith ("parse error: "));
}

TEST (EQBandExpressionTest, FunctionsSymbolsAndTheirErrors)
{
    struct Case
    {
        const char* text;
        double value;
        // The complete error text after evaluation; an empty string demands that there is none.
        const char* error;
    };
    // Some values traced: case(2, 1, 10, 2, 20, 30) compares 2 with 1, then with 2, and takes 20;
    // without a match the odd last argument, 30, is the default. pwl(15, ...) lies halfway between
    // the points (10, 100) and (20, 0), so it gives 50, and outside the points the end values
    // hold. The three gains are 4 + 2 + 0.5 = 6.5. An unknown function yields -1 and an unknown
    // symbol 0, so the value alone tells the two apart.
    const Case cases[] = {
        // Branching: every argument is evaluated, the pairs pick the value.
        { "if(0, 5, 7)", 7, "" },
        { "if(1, 5)", 5, "" },
        { "if(0, 5)", 5, "" },
        { "case(2, 1, 10, 2, 20, 30)", 20, "" },
        { "case(3, 1, 10, 2, 20, 30)", 30, "" },
        { "case(4)", 4, "" },
        { "pwl(5, 0, 0, 10, 100)", 50, "" },
        { "pwl(-1, 0, 0, 10, 100)", 0, "" },
        { "pwl(20, 0, 0, 10, 100)", 100, "" },
        { "pwl(15, 0, 0, 10, 100, 20, 0)", 50, "" },
        { "pwl(3, 0, 7)", 7, "" },
        { "pwl(1, 2)", 0, "" },
        { "pwl(5, 0, 0, 5, 10, 5, 20)", 10, "" }, // a vertical step takes its first y
        // Logic; NaN counts as true.
        { "and()", 1, "" },
        { "or()", 0, "" },
        { "seq()", 0, "" },
        { "and(1, 2, 0)", 0, "" },
        { "or(0, 0, 3)", 1, "" },
        { "and(0/0)", 1, "" },
        { "not(0)", 1, "" },
        { "not(0/0)", 0, "" },
        { "not_equal(0/0, 0/0)", 1, "" },
        { "eq(2, 2) + equal(2, 3)", 1, "" },
        { "greater(2, 1) + greater_equal(1, 1) + less(1, 2) + less_equal(3, 2)", 3, "" },
        { "in(2, 1, 2, 3)", 1, "" },
        { "in(4, 1, 2)", 0, "" },
        { "in(1)", 0, "" },
        // Maths.
        { "min(3, 1, 2)", 1, "" },
        { "max(3, 1, 2)", 3, "" },
        { "min()", 0, "" },
        { "pow(2, 10)", 1024, "" },
        { "exp2(3)", 8, "" },
        { "sqrt(16) + abs(-2)", 6, "" },
        { "log10(1000)", 3, "" },
        { "log(exp(2))", 2, "" },
        { "db2lin(20)", 10, "" },
        { "lin2db(100)", 40, "" },
        { "tanh(0) + cos(0) + tan(0)", 1, "" },
        // Unmatched functions, also too few arguments.
        { "sin()", -1, "Unknown function: \"sin\"" },
        { "greater(1)", -1, "Unknown function: \"greater\"" },
        { "Peak(1, 1, 100)", -1, "Unknown function: \"Peak\"" },
        { "filter(0)", -1, "Unknown function: \"filter\"" },
        // Variables shadow every built-in symbol.
        { "seq(set_x(2), set_x(3), x)", 3, "Variable x redefinition (side effects!)" },
        { "seq(set_band(7), band)", 7, "" },
        { "seq(set_(4), set_y(1), y)", 1, "" },
        // Symbols of the current band (mid) and of a named band.
        { "band", 1, "" },
        { "freq", 0.25 * expressionRate, "" },
        { "Nyquist", 0.5 * expressionRate, "" },
        { "PI", 3.141592653589793, "" },
        { "gain + gain_0 + gain_2", 6.5, "" },
        { "freq_2", 10000, "" },
        { "gain_", 2, "" }, // no digits read band 0
        { "type_0 + type_2", 1, "" },
        { "typeBell + typeBell_0 + typeBell_2", 2, "" },
        { "typeBellNarrow + typeBellNarrow_2", 1, "" },
        { "typeLowShelf_0 + typeLowShelf_1 + typeHighShelf_2", 1, "" },
        // Lookup errors yield 0.
        { "a_b_c", 0, "Invalid symbol format: a_b_c" },
        { "gain_3", 0, "Invalid band 3" },
        { "gain_99999999999999999999", 0, "Invalid band 2147483647" },
        { "band_1", 0, "band_1: symbol not found" },
        { "Nyquist_0", 0, "Nyquist_0: symbol not found" },
        { "Gain", 0, "Gain: symbol not found" },
        { "a.b", 0, "Unknown symbol: a" }, // the evaluator's own error
        // Only the last of two errors is kept.
        { "seq(nothing, sin())", -1, "Unknown function: \"sin\"" },
        { "seq(sin(), nothing)", 0, "nothing: symbol not found" },
    };

    // One harness serves all cases on purpose: a case that expects no error often follows one that
    // left an error, and a variable set in one case must be gone in the next.
    ScopeHarness h;
    for (const auto& c : cases)
    {
        // Compares to within a few units in the last place, since results such as log(exp(2)) need
        // not be exact.
        EXPECT_DOUBLE_EQ (h.run (c.text), c.value) << c.text;
        EXPECT_EQ (h.scope.getErrorText(), juce::String (c.error)) << c.text;
    }

    // The parser reads gain_-1 as a subtraction; only a direct lookup sees it.
    const auto resolved = BandModelProgram::resolveSymbol ("gain_-1");
    EXPECT_EQ (resolved.kind, BandModelProgram::SymbolKind::error);
    EXPECT_EQ (resolved.error, "Invalid band -1");
}

TEST (EQBandExpressionTest, EachEvaluationStartsWithoutVariablesRecordsOrError)
{
    ScopeHarness h;
    h.run ("seq(set_x(1), unity(), nothing)");
    EXPECT_EQ (h.scope.getFilterRecords().size(), 1u);

    // Running the same model again must build its record anew: a list that was not emptied first
    // would now hold two.
    EXPECT_EQ (h.scope.evaluateBand (h.filters, h.prototypes), 0.0);
    EXPECT_EQ (h.scope.getFilterRecords().size(), 1u);
    EXPECT_EQ (h.scope.getErrorText(), "nothing: symbol not found");

    // Had x survived the earlier evaluations, this would read 1 without an error.
    h.run ("x");
    EXPECT_EQ (h.scope.getErrorText(), "x: symbol not found");
    EXPECT_TRUE (h.scope.getFilterRecords().empty());

    // The editor takes the text once.
    EXPECT_EQ (h.scope.takeErrorText(), "x: symbol not found");
    EXPECT_EQ (h.scope.takeErrorText(), "");
}

TEST (EQBandExpressionTest, ConstructorsReturnHandlesFromOneThousandInCallOrder)
{
    ScopeHarness h;
    // A handle is 1000 plus the index of the record in the current evaluation. Numbering starts
    // again with each run, so the two constructors of the next text get 1000 and 1001, and seq
    // returns the last.
    EXPECT_EQ (h.run ("peak(2, 1, 1000)"), 1000.0);
    EXPECT_EQ (h.run ("seq(peak(2, 1, 1000), lowshelf(2, 0.7, 100))"), 1001.0);
    // Five constructors take the handles 1000 to 1004. Extra arguments to unity are accepted and
    // make no further record.
    EXPECT_EQ (h.run ("seq(unity(), unity(1, 2, 3), biquad(0, 0, 1, 0, 0, 1, 100), "
                      "parallel(0, 1, 0, 1, 0, 0, 0, 1, 100, 100), highshelf(2, 0.7, 5000))"),
               1004.0);
    EXPECT_EQ (h.scope.getFilterRecords().size(), 5u);
    EXPECT_EQ (h.scope.getErrorText(), "");
}

TEST (EQBandExpressionTest, FilterInstallsARecordIntoAnyBandOrReportsWhyNot)
{
    struct Case
    {
        const char* text;
        // filter() returns the band argument as given, fraction included, when it installs a
        // record; 0 when the handle truncates to 0, which means nothing to install; and -1 when it
        // refuses.
        double value;
        int band; // the band that takes peak(2, 1, 1000), or -1
        const char* error;
    };
    // Both arguments are truncated towards zero: 2.9 selects band 2, 1000.7 is handle 1000 and
    // -0.5 is 0. The band is checked before the handle, so filter(5, 0) is an error although
    // handle 0 installs nothing. A handle counts only if its record was built earlier in the same
    // evaluation: 1001 fails after a single peak. 4294967296 + 1 would wrap to band 1 in 32 bits,
    // so the range has to be checked before the conversion.
    const Case cases[] = {
        { "filter(0, peak(2, 1, 1000))", 0, 0, "" },
        { "filter(2.9, peak(2, 1, 1000) + 0.7)", 2.9, 2, "" },
        { "filter(-0.5, peak(2, 1, 1000))", -0.5, 0, "" },
        { "filter(band, peak(2, 1, 1000))", 1, 1, "" },
        { "filter(1, 0)", 0, -1, "" },
        { "filter(1, -0.5)", 0, -1, "" },
        { "filter(3, 1000)", -1, -1, "filter: Invalid EQ band 3" },
        { "filter(5, 0)", -1, -1, "filter: Invalid EQ band 5" },
        { "filter(-1, peak(2, 1, 1000))", -1, -1, "filter: Invalid EQ band -1" },
        { "filter(0, 999)", -1, -1, "filter: Invalid filter handle 999" },
        { "filter(0, 1000)", -1, -1, "filter: Invalid filter handle 1000" },
        { "filter(0, -1)", -1, -1, "filter: Invalid filter handle -1" },
        { "seq(peak(2, 1, 1000), filter(0, 1001))", -1, -1, "filter: Invalid filter handle 1001" },
        // Values no integer holds are refused, never converted.
        { "filter(0, 1e300)", -1, -1, "filter: Invalid filter handle 1e+300" },
        { "filter(0, -1e300)", -1, -1, "filter: Invalid filter handle -1e+300" },
        { "filter(1e300, 1000)", -1, -1, "filter: Invalid EQ band 1e+300" },
        { "filter(4294967296 + 1, 1000)", -1, -1, "filter: Invalid EQ band 4.29497e+09" },
    };

    // The model gives its frequency in Hz, the design function takes a fraction of the rate, so
    // 1000 is divided by 48000 here.
    const SectionDesign peak = designPeak (2.0, 1.0, 1000.0 / expressionRate, expressionRate);
    for (const auto& c : cases)
    {
        ScopeHarness h;
        EXPECT_DOUBLE_EQ (h.run (c.text), c.value) << c.text;
        EXPECT_EQ (h.scope.getErrorText(), juce::String (c.error)) << c.text;
        for (int b = 0; b < 3; ++b)
        {
            if (b == c.band)
            {
                expectSameCoefficients (h.filters[b].getCoefficients(), peak.section);
                EXPECT_EQ (h.prototypes[b].den1, peak.prototype.den1);
            }
            else
            {
                // Bands that no filter() call names must stay untouched, also when the call is
                // refused.
                EXPECT_TRUE (h.filters[b].isIdentity()) << c.text << " band " << b;
            }
        }
    }
}

TEST (EQBandExpressionTest, NaNInFilterArgumentsIsRefused)
{
    ScopeHarness h;
    h.run ("filter(0/0, unity())");
    // Only the start is compared, because the printed form of NaN differs between platforms.
    EXPECT_TRUE (h.scope.getErrorText().startsWith ("filter: Invalid EQ band ")) << h.scope.getErrorText();
    h.run ("filter(0, 0/0)");
    EXPECT_TRUE (h.scope.getErrorText().startsWith ("filter: Invalid filter handle ")) << h.scope.getErrorText();
}

TEST (EQBandExpressionTest, ConstructorsThatCannotMakeAStableFiniteFilterBuildUnity)
{
    // The polynomial coefficients of biquad run from the highest power down, numerator first, then
    // the frequency: 1, 0.001, 1 as denominator is s^2 + 0.001 s + 1, which at s = j leaves 0.001
    // and so a gain of 1000, or 60 dB. parallel takes two first-order sections of four
    // coefficients each and then their two frequencies: 1, -1 as a denominator is s - 1, the pole
    // at +1. The limit of 18 dB is a factor of about 7.94, so a constant 8 is just above it.
    const char* const texts[] = {
        "peak(-2, 1, 1000)",                             // negative gain under a square root
        "lowshelf(0, 0.7, 100)",                         // no gain at all
        "highshelf(0/0, 0.7, 5000)",                     // NaN gain
        "peak(2, 0/0, 1000)",                            // NaN q
        "peak(2, 1, 0/0)",                               // NaN frequency
        "peak(2, 1e300, 1000)",                          // no damping: poles on the unit circle
        "biquad(1, 0, 1, 1, 0, 1, 1000)",                // undamped resonator
        "biquad(0, 0, 1, 1, -1, 1, 1000)",               // poles in the right half-plane
        "biquad(0, 0, 1, 0, 1, 0, 1000)",                // an integrator: a pole at DC
        "biquad(0, 0, 1, 0, 0, 0, 1000)",                // no denominator
        "biquad(0, 1, 0, 0, 1, 1, 0)",                   // a frequency of 0 has no prewarping
        "biquad(1e308, 0, 1, 1, 1, 1, 1000)",            // overflow
        "parallel(0, 1, 1, -1, 0, 0, 0, 1, 1000, 1000)", // pole at s = +1
        // Louder than any band of a built-in model (+18 dB) somewhere:
        "biquad(0, 0, 1e6, 0, 0, 1, 100)",              // a constant +120 dB
        "biquad(0, 0, 8, 0, 0, 1, 100)",                // a constant just above +18 dB
        "biquad(0, 0, 1, 1, 0.001, 1, 1000)",           // a resonance of +60 dB
        "biquad(0, 0, 1, 1, 0.001, 1, 30000)",          // the same beyond half the rate: only its prototype
        "parallel(1e6, 0, 1, 1, 0, 0, 1, 1, 100, 100)", // a high pass of +120 dB
    };

    for (const char* text : texts)
    {
        ScopeHarness h;
        // The constructor still returns a valid handle, so filter() succeeds and returns its band,
        // 0. The replacement shows only in the error text and in the installed filter.
        EXPECT_EQ (h.run (juce::String ("filter(0, ") + text + ")"), 0.0) << text;
        // The message starts with the name of the constructor, which is the text before the first
        // parenthesis.
        const juce::String name = juce::String (text).upToFirstOccurrenceOf ("(", false, false);
        EXPECT_EQ (h.scope.getErrorText(), name + ": Invalid or unstable filter, unity used") << text;
        EXPECT_TRUE (h.filters[0].isIdentity()) << text;
        // The prototype must be replaced together with the digital section; otherwise the band
        // would hold two different responses.
        EXPECT_EQ (h.prototypes[0].den2, 0.0) << text;
        EXPECT_EQ (h.prototypes[0].num0, 1.0) << text;
    }
}

TEST (EQBandExpressionTest, ShelvesAndBellsAreHeldToWhatABuiltInBandReaches)
{
    // Gains above or below the range and shelf Q values above the widest are pulled to the limit
    // without an error, unlike a gain of 0 or NaN, which gives unity. Q is limited this way for
    // shelves only: a peak with a Q of 1e300 becomes unity.
    const double highest = BandLimits::highestGain, lowest = BandLimits::lowestGain;
    const double widest = BandLimits::widestShelfQ, r = expressionRate;
    const struct
    {
        const char* text;
        // The design with the arguments already limited, which the constructor has to match
        // exactly.
        SectionDesign clamped;
        double frequency; // Hz (0: DC), where the band's response is known
        double db;
    } cases[] = {
        { "lowshelf(1000, 0, 100)", designLowShelf (highest, 0.0, 100.0 / r, r), 5000.0, 18.0 },
        { "lowshelf(1e300, 0.5, 100)", designLowShelf (highest, 0.5, 100.0 / r, r), 0.0, 18.0 },
        { "lowshelf(2, 1e300, 200)", designLowShelf (2.0, widest, 200.0 / r, r), 0.0, test::toDb (2.0) },
        { "highshelf(1e6, 50, 5000)", designHighShelf (highest, widest, 5000.0 / r, r), 24000.0, 18.0 },
        { "peak(1e9, 1, 1000)", designPeak (highest, 1.0, 1000.0 / r, r), 1000.0, 18.0 },
        { "peak(1e-9, 4, 1000)", designPeak (lowest, 4.0, 1000.0 / r, r), 1000.0, -18.0 },
        { "biquad(0, 0, 7.9, 0, 0, 1, 100)",
          { BiquadCoefficients::constant (7.9), AnalogPrototype::constant (7.9) },
          440.0,
          test::toDb (7.9) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ScopeHarness h;
        h.run (c.text);
        EXPECT_EQ (h.scope.getErrorText(), "");

        // The constructor alone makes the record, so it can be read here without a filter() call
        // installing it.
        const auto& record = h.scope.getFilterRecords()[0];
        const BiquadCoefficients section = record.digital.getCoefficients();
        expectSameCoefficients (section, c.clamped.section);
        EXPECT_EQ (record.analog.num1, c.clamped.prototype.num1);
        EXPECT_EQ (record.analog.den1, c.clamped.prototype.den1);
        // Checks the level at a frequency where it is known, such as the centre of a peak or DC
        // for a low shelf; a gain of 2 that needs no limiting gives about 6.02 dB.
        EXPECT_NEAR (test::magnitudeDb (section, c.frequency / r), c.db, 1e-6);

        // Nowhere above +18 dB, in the section or in its prototype.
        for (double f = 1.0; f < r / 2; f *= 1.01)
        {
            // Steps of 1 % give about a thousand points from 1 Hz to half the rate. The section
            // takes f as a fraction of the rate, the prototype takes rad/s, hence 2 pi f.
            EXPECT_LE (test::magnitudeDb (section, f / r), 18.0 + 1e-6) << f;
            EXPECT_LE (test::toDb (std::abs (record.analog.response (2.0 * test::pi * f))), 18.0 + 1e-6) << f;
        }
    }
}

TEST (EQBandExpressionTest, HostileTextsAreRefusedBeforeParsing)
{
    struct Case
    {
        juce::String text;
        const char* error;
    };
    // Depth is not only a matter of parentheses: in x+x+x... each further term adds a level to the
    // tree, as does each minus sign and each dot, so flat texts of a few hundred characters are
    // refused too. The 10000 unclosed parentheses report their depth and not a missing
    // parenthesis, because the depth is tested before the parser runs.
    const Case cases[] = {
        { repeated ("(", 10000) + "1" + repeated (")", 10000), "parse error: Expression nested too deeply" },
        { repeated ("abs(", 10000) + "1" + repeated (")", 10000), "parse error: Expression nested too deeply" },
        { repeated ("(", 10000), "parse error: Expression nested too deeply" },
        { repeated ("-", 1000) + "x", "parse error: Expression nested too deeply" },
        { repeated ("(", 256) + "1" + repeated (")", 256), "parse error: Expression nested too deeply" },
        { "x" + repeated ("+x", 300), "parse error: Expression nested too deeply" },
        { repeated ("a.", 300) + "b", "parse error: Expression nested too deeply" },
        { "seq(" + repeated ("1,", 500000) + "1)", "parse error: Expression too long" },
        { repeated (" ", 1 << 20), "parse error: Expression too long" },
    };

    for (const auto& c : cases)
    {
        ScopeHarness h;
        // Only the first 20 characters go into a failure message, as some of these texts are about
        // a million characters long.
        EXPECT_FALSE (h.scope.setExpression (c.text)) << c.text.substring (0, 20);
        EXPECT_EQ (h.scope.getErrorText(), juce::String (c.error)) << c.text.substring (0, 20);
        // A refused text leaves the constant zero as the model, as a parse error does.
        EXPECT_EQ (h.scope.evaluateBand (h.filters, h.prototypes), 0.0);
    }
}

// Every band change runs the model, on the audio thread too: one whose evaluation would take
// more than its share of the shortest block is refused as a text too long is, and the band
// keeps its built-in design. So are the share codes that stalled hosts, each filter() call
// measuring its filter at every sixth of an octave; what a user writes runs.
TEST (EQBandExpressionTest, ModelsCostingMoreThanTheirShareOfABlockAreRefused)
{
    // Builds seq(...) from count copies of a piece that ends in a comma, dropping that comma from
    // the last copy: the piece "1," three times gives seq(1,1,1). It cuts at the last comma, so
    // one inside the piece, as in filter(0,unity()), stays. The count must be at least 1.
    auto pieces = [] (const char* piece, int count) {
        return "seq(" + repeated (piece, count - 1) + juce::String (piece).upToLastOccurrenceOf (",", false, false) +
               ")";
    };

    // What counts is the work and not the length alone: 40 filter() calls in 0.7 KB are already
    // too many, while cheap operations are tried here by the thousand.
    const juce::String refused[] = {
        pieces ("filter(0,unity()),", 40),   // 0.7 KB
        pieces ("filter(0,unity()),", 300),  // 5.4 KB
        pieces ("filter(0,unity()),", 3300), // 59 KB
        pieces ("peak(gain,1,freq),", 1000), // constructors
        pieces ("sin(gain),", 2000),         // library calls
        pieces ("1,", 6000),                 // operations on the stack
    };
    for (const auto& text : refused)
    {
        ScopeHarness h;
        EXPECT_FALSE (h.scope.setExpression (text)) << text.length();
        EXPECT_EQ (h.scope.getErrorText(), "parse error: Expression too long") << text.length();
    }

    // Texts of the size a user would write, up to ten filter() calls in a row. They only need to
    // be accepted, so they are not evaluated.
    const juce::String runs[] = {
        "filter(band, if(typeLowShelf, lowshelf(gain, 0.6, freq), peak(gain, 0.8, freq)))",
        "seq(filter(0, if(typeLowShelf_0, lowshelf(gain_0, 0.6, freq_0), peak(gain_0, 0.8, freq_0))), "
        "filter(1, if(typeBellNarrow_1, peak(gain_1, 1.4, freq_1), peak(gain_1, 0.7, freq_1))), "
        "filter(2, if(typeHighShelf_2, highshelf(gain_2, 0.6, freq_2), peak(gain_2, 0.8, freq_2))), "
        "filter(band, case(band, 0, unity(), 1, peak(gain, 2, freq), unity())), "
        "filter(band, parallel(0, 1, 1, 1, 1, 0, 1, 1, freq, 2 * freq)), "
        "filter(band, biquad(1, gain, 1, 1, 1 / gain, 1, freq)))",
        pieces ("filter(band, peak(gain, 1, freq)),", 10),
    };
    for (const auto& text : runs)
    {
        ScopeHarness h;
        EXPECT_TRUE (h.scope.setExpression (text)) << text << ": " << h.scope.getErrorText();
    }
}

TEST (EQBandExpressionTest, TheDeepestAcceptedTextsParseAndEvaluateOnASmallStack)
{
    const int depth = EQBandExpression<double>::maxTreeDepth;
    // The innermost term takes one level, so depth - 1 wrappers around it reach the limit exactly.
    // In the last text filter(0, unity()) has nesting of its own, which leaves fewer levels for
    // the additions.
    const juce::String texts[] = {
        repeated ("(", depth - 1) + "1" + repeated (")", depth - 1),
        repeated ("abs(", depth - 1) + "gain" + repeated (")", depth - 1),
        "gain" + repeated ("+gain", depth - 1),
        repeated ("-", depth - 1) + "gain",
        "filter(0, unity())" + repeated ("+0", depth - 3),
    };

    // Parsing and evaluation may run on the audio thread; 512 kB is the
    // stack a macOS thread gets by default.
    struct SmallStackThread : juce::Thread
    {
        // The work to run on the small stack. JUCE takes the stack size in the constructor of the
        // thread, so it is fixed before the start.
        std::function<void()> body;
        explicit SmallStackThread (std::function<void()> b)
            : juce::Thread ("small stack", smallStackBytes), body (std::move (b))
        {
        }
        void run() override { body(); }
    };

    for (const auto& text : texts)
    {
        bool parsed = false;
        double value = 0.0;
        juce::String error;
        SmallStackThread thread (
            [&]
            {
                // The harness lives inside the thread, so its own size counts against the small
                // stack along with parsing and evaluation. The results go to the outer variables
                // and are checked on the test thread.
                ScopeHarness h;
                parsed = h.scope.setExpression (text);
                value = h.scope.evaluateBand (h.filters, h.prototypes);
                error = h.scope.getErrorText();
            });
        thread.startThread();
        // The body writes to local variables through references, so they may be read only after
        // the thread has ended.
        ASSERT_TRUE (thread.waitForThreadToExit (10000));

        EXPECT_TRUE (parsed) << error;
        // The texts have different values, so one check for all of them can only ask for a finite
        // result.
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_EQ (error, "");
    }
}

TEST (EQBandExpressionTest, CopiesTakeTheModelAndBandValuesButNotTheRunningState)
{
    ScopeHarness source;
    // Leaves the source with both a record and an error, through the second set_x, so that the
    // checks below can tell whether either was copied. The assertions after it make sure of this.
    source.run ("seq(set_x(1), set_x(2), filter(1, peak(gain_1, 1, freq)))");
    ASSERT_EQ (source.scope.getFilterRecords().size(), 1u);
    ASSERT_TRUE (source.scope.getErrorText().isNotEmpty());

    ScopeHarness target;
    // Gives the target two records and another error, so state that was kept differs from state
    // taken over from the source.
    target.run ("seq(unity(), unity(), nothing)");
    target.scope = source.scope;
    EXPECT_EQ (target.scope.getErrorText(), "nothing: symbol not found"); // kept
    EXPECT_EQ (target.scope.getFilterRecords().size(), 2u);               // kept
    EXPECT_EQ (target.scope.getCurrentBand(), 1);
    EXPECT_EQ (target.scope.getScopeRate(), expressionRate);
    EXPECT_EQ (target.scope.getBandValues (2).gain, 0.5);

    // The copy evaluates the same model.
    target.scope.evaluateBand (target.filters, target.prototypes);
    expectSameCoefficients (target.filters[1].getCoefficients(), designPeak (4.0, 1.0, 0.25, expressionRate).section);
    EXPECT_EQ (target.scope.getErrorText(), "Variable x redefinition (side effects!)");

    const EQBandExpression<S_Sample> fresh;
    // A copy made by construction has no earlier state to keep, so it starts without records or
    // error.
    EQBandExpression<S_Sample> copy (fresh);
    EXPECT_EQ (copy.getErrorText(), "");
    EXPECT_TRUE (copy.getFilterRecords().empty());
}
} // namespace kestrune
