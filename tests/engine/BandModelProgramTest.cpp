/*
 * Runs model texts through the compiled program and through a JUCE-based evaluator on identically
 * bound scopes, and demands the same bits, error texts, filter records and installed bands.
 * Further tests pin where an evaluation error stops, that evaluating or installing a model on a
 * second thread neither allocates nor releases, and that copies can evaluate one shared model at
 * once. The order of calls is the same throughout: bind the bands with setBandValues, give the
 * scope a model, call evaluateBand, which writes into the caller's cascade and prototypes, and
 * only then read the error text and records from the scope.
 */
#include "engine/EQBandExpression.h"
#include "engine/S_Sample.h"

#include "AllocationCounter.h"
#include "support/JuceBandModelEvaluator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace kestrune
{
namespace
{
// Band frequencies are bound as fractions of this rate: 0.25 stands for 12000 Hz, and 100.0 /
// programRate for 100 Hz.
constexpr double programRate = 48000.0;

/** A scope with three bands of its own, as a core binds them. */
struct Harness
{
    // The scope holds the model's inputs, errors and records, while evaluateBand writes its
    // results into the other two members. Both have three entries because a text can install into
    // band 0, 1 or 2.
    EQBandExpression<double> scope;
    BiquadCascade<double> filters{ 3 };
    AnalogPrototype prototypes[3];

    Harness()
    {
        // The call for band 1 has to stay last, since the band bound last is the current one.
        // Plain gain and freq then read 4 and 12000; with band 2 last, they would read 0.5 and
        // 10000 and the texts would test other numbers.
        scope.setBandValues (0, 0, 100.0 / programRate, 2.0, programRate);
        scope.setBandValues (2, 1, 10000.0 / programRate, 0.5, programRate);
        scope.setBandValues (1, 1, 0.25, 4.0, programRate); // current band: mid
    }
};

bool sameBits (double a, double b)
{
    // Comparing bytes instead of using == makes a NaN equal to a NaN with the same bits, and tells
    // -0.0 from 0.0. Texts such as "0/0" and "-0 * 1" need both.
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

void expectSameBits (double a, double b, const char* what, const juce::String& text)
{
    // The message carries the model text because one loop runs through dozens of them. A mismatch
    // is recorded without ending the test, so the remaining values are still compared.
    EXPECT_TRUE (sameBits (a, b)) << text << ": " << what << " " << a << " vs " << b;
}

void expectSameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b, const juce::String& text)
{
    // The pairs are listed by hand, so a coefficient that is not named here is not compared.
    for (const auto& [x, y] : { std::pair (a.b0, b.b0), std::pair (a.b1, b.b1), std::pair (a.b2, b.b2),
                                std::pair (a.a1, b.a1), std::pair (a.a2, b.a2) })
        expectSameBits (x, y, "coefficient", text);
}

void expectSamePrototype (const AnalogPrototype& a, const AnalogPrototype& b, const juce::String& text)
{
    // Numerator and denominator are compared as they stand, not as a ratio: two prototypes with
    // the same response but a different common factor count as different.
    for (const auto& [x, y] : { std::pair (a.num0, b.num0), std::pair (a.num1, b.num1), std::pair (a.num2, b.num2),
                                std::pair (a.den0, b.den0), std::pair (a.den1, b.den1), std::pair (a.den2, b.den2) })
        expectSameBits (x, y, "prototype", text);
}
} // namespace

// Every operator, function and error of the language, through the compiled
// program and through JUCE's evaluator: the same value bit for bit, the same
// error text, the same filter records and the same installed bands.
TEST (BandModelProgramTest, TheCompiledProgramMatchesJucesEvaluatorBitForBit)
{
    // Many texts pick values where a small deviation would show. 0.1 + 0.2 - 0.3 leaves about
    // 5.55e-17, not 0, so a changed order of additions is visible; 1e308 * 10 - 1e308 * 10 is
    // infinity minus infinity, a NaN. 4294967296 + 1 would turn into band 1 if it were cut to 32
    // bits, and the long index after gain_ exceeds a 64-bit integer. Texts with two errors check
    // which of them is reported.
    const char* const texts[] = {
        // Operators, their precedence and their NaN, infinity and signed zero.
        "1 + 2 * 3 - 4 / 5",
        "(1 + 2) * (3 - 4) / 5",
        "-gain - -freq + +3",
        "-(gain * 2) / -0",
        "0 / 0 + 1 / 0 - 1 / 0",
        "-0 * 1",
        "1e308 * 10 - 1e308 * 10",
        "0.1 + 0.2 - 0.3",
        "freq / Nyquist * PI",
        "gain_0 * gain_1 * gain_2 / 3",
        // Side effects inside the operands of one operator: order matters.
        "set_x(1) + set_x(2) + x",
        "seq(set_x(1) - set_x(2), x)",
        "peak(2, 1, 1000) - peak(3, 1, 2000)",
        "filter(0, peak(2, 1, 1000)) * filter(0, lowshelf(3, 0.7, 200))",
        "nothing / sin()",
        "a.b + nothing",
        "nothing + a.b",
        "seq(peak(2, 1, 100), a.b, filter(0, 1000))",
        "seq(filter(0, peak(2, 1, 100)), this.x)",
        // Every function of the language.
        "greater(2, 1) + greater_equal(1, 1) * 2 + less(1, 2) * 4 + less_equal(3, 2) * 8",
        "eq(2, 2) + equal(2, 3) + not_equal(0/0, 0/0) + not(0) + not(0/0)",
        "and() + and(1, 0/0) + and(1, 0) + or() + or(0, 0, 3)",
        "in(2, 1, 2, 3) + in(4, 1, 2) + in(1)",
        "if(0, 5, 7) + if(1, 5) + if(0, 5) + if(0, 1, 0, 2, 3)",
        "case(2, 1, 10, 2, 20, 30) + case(3, 1, 10, 2, 20, 30) + case(4)",
        "seq() + seq(1, 2, 3)",
        "min(3, 1, 2) + max(3, 1, 2) * 10 + min() + max() + min(0/0, 1) + max(1, 0/0)",
        "sin(1) + cos(1) + tan(1) + tanh(1) + exp(1) + exp2(0.5) + log(3) + log10(7)",
        "sqrt(2) + abs(-2.5) + pow(2, 0.5) + db2lin(-6) + lin2db(0.5)",
        "pwl(5, 0, 0, 10, 100) + pwl(-1, 0, 0, 10, 100) + pwl(20, 0, 0, 10, 100)",
        "pwl(15, 0, 0, 10, 100, 20, 0) + pwl(3, 0, 7) + pwl(1, 2) + pwl(5, 0, 0, 5, 10, 5, 20)",
        "pwl(freq, 0, 1, 1000, 2, 20000, 0.5, 30000)",
        // Symbols, variables and their errors.
        "band + Nyquist + PI + type + freq + gain",
        "type_0 + type_2 + typeBell + typeBell_0 + typeBellNarrow_2 + typeLowShelf_0 + typeHighShelf_2",
        "seq(set_band(7), set_freq(3), band * freq)",
        "seq(set_a_b(2), a_b)",
        "seq(x, set_x(5), x)",
        "seq(set_(4), set_y(1), y)",
        "a_b_c",
        "gain_3",
        "gain_",
        "gain_99999999999999999999",
        "band_1",
        "Gain",
        "seq(nothing, sin())",
        "seq(sin(), nothing)",
        "seq(set_x(2), set_x(3), x)",
        "sin() + greater(1) + Peak(1, 1, 100) + filter(0)",
        // Constructors, nested filters and their errors.
        "filter(0, peak(2, 1, 1000))",
        "filter(band, lowshelf(gain, 0.7, freq)) + filter(2, highshelf(gain_2, 0.7, freq_2))",
        "filter(0, filter(1, peak(2, 1, 1000)) + 1000)",
        "seq(unity(), unity(1, 2, 3), biquad(0, 0, 1, 0, 0, 1, 100), "
        "parallel(0, 1, 0, 1, 0, 0, 0, 1, 100, 100), filter(2, highshelf(2, 0.7, 5000)))",
        "filter(1, biquad(1, 0.5, 1, 1, 1.4, 1, freq))",
        "filter(0, parallel(0, 1, 1, 1, 1, 0, 1, 1, 200, 4000))",
        "filter(0, parallel(0, 1, 1, -1, 0, 0, 0, 1, 1000, 1000))",
        "filter(0, peak(-2, 1, 1000)) + filter(1, lowshelf(0, 0.7, 100))",
        "filter(2, biquad(0, 0, 1, 0, 0, 0, 1000))",
        "filter(if(greater(gain, 1), 0, 2), case(band, 1, peak(gain, 2, freq), unity()))",
        "filter(3, 1000)",
        "filter(0/0, unity())",
        "filter(0, 0/0)",
        "filter(0, 1e300)",
        "filter(4294967296 + 1, 1000)",
        "filter(0, 999) + filter(1, 0) + filter(2, -0.5)",
        "seq(peak(2, 1, 1000), filter(0, 1001))",
        "min(filter(0, peak(2, 1, 500)), filter(1, peak(3, 1, 600)), filter(2, peak(4, 1, 700)))",
        "",
        "7",
    };

    for (const char* text : texts)
    {
        // Both sides start fresh for each text, so variables, records or filters left by one text
        // cannot influence the next or hide a missing install.
        Harness compiled, reference;
        // Parsing has to succeed even for texts like "nothing / sin()": their errors arise during
        // evaluation and are compared through getErrorText below.
        ASSERT_TRUE (compiled.scope.setExpression (text)) << text;
        ASSERT_TRUE (reference.scope.setExpression (text)) << text;

        const double a = compiled.scope.evaluateBand (compiled.filters, compiled.prototypes);
        // The reference evaluator works on the scope it is given and leaves its error text and
        // records there, which is why the two sides need separate scopes.
        const double b = test::JuceBandModelEvaluator<double> (reference.scope)
                             .evaluateBand (reference.filters, reference.prototypes);

        expectSameBits (a, b, "value", text);
        EXPECT_EQ (compiled.scope.getErrorText(), reference.scope.getErrorText()) << text;

        const auto& recordsA = compiled.scope.getFilterRecords();
        const auto& recordsB = reference.scope.getFilterRecords();
        // The loop below takes its bound from recordsA and also indexes recordsB, so unequal sizes
        // must end the test here.
        ASSERT_EQ (recordsA.size(), recordsB.size()) << text;
        for (size_t i = 0; i < recordsA.size(); ++i)
        {
            expectSameCoefficients (recordsA[i].digital.getCoefficients(), recordsB[i].digital.getCoefficients(), text);
            expectSamePrototype (recordsA[i].analog, recordsB[i].analog, text);
        }

        // Bands the text does not install are compared too, so a filter that lands in the wrong
        // band shows up twice: where it is and where it should have been.
        for (int band = 0; band < 3; ++band)
        {
            expectSameCoefficients (compiled.filters[band].getCoefficients(), reference.filters[band].getCoefficients(),
                                    text);
            expectSamePrototype (compiled.prototypes[band], reference.prototypes[band], text);
        }
    }
}

// The evaluator JUCE would refuse: a relative scope ends the evaluation with
// its error, keeping what the model did before it.
TEST (BandModelProgramTest, AnEvaluationErrorStopsWhereJucesEvaluatorStops)
{
    Harness h;
    // The first filter call runs, a.b ends the evaluation, and the second filter call is not
    // reached. The result is 0.0, and the error names only the part before the dot.
    ASSERT_TRUE (h.scope.setExpression ("seq(filter(0, peak(2, 1, 1000)), a.b, filter(1, peak(2, 1, 1000)))"));
    EXPECT_EQ (h.scope.evaluateBand (h.filters, h.prototypes), 0.0);
    EXPECT_EQ (h.scope.getErrorText(), "Unknown symbol: a");
    // Sections start as pass-through, so isIdentity tells whether a band was installed: band 0 now
    // holds the peak with gain 2, band 1 is untouched.
    EXPECT_FALSE (h.filters[0].isIdentity());
    EXPECT_TRUE (h.filters[1].isIdentity());
}

// A custom model evaluates on the audio thread: after setExpression, an
// evaluation (errors, variables, records and installs included) neither
// allocates nor releases, also on a scope that took the model by copy.
TEST (BandModelProgramTest, EvaluatingACompiledModelAllocatesNothing)
{
    // Every text has to produce an evaluation error, because the last check of the loop requires
    // one; this ensures that the error path is among what gets counted.
    const char* const texts[] = {
        "seq(set_x(gain * 2), set_x(3), filter(0, peak(x, 1, freq)), filter(2, lowshelf(gain_0, 0.7, freq_0)), "
        "filter(1, parallel(0, 1, 1, 1, 1, 0, 1, 1, 200, 4000)), nothing, a_b_c, gain_7, sin(), "
        "filter(1, biquad(1, 0.5, 1, 1, 1.4, 1, freq)), pwl(freq, 0, 1, 1000, 2), min(1, 2, 3))",
        "filter(0, 12345.5) + filter(9, 1000) + filter(1, peak(-1, 1, 100))",
        "seq(filter(0, unity()), a.b)",
    };

    for (const char* text : texts)
    {
        EQBandExpression<S_Sample> scope;
        scope.setBandValues (1, 1, 0.25, 4.0, programRate);
        ASSERT_TRUE (scope.setExpression (text)) << text;

        // The copy already owns a model when it is assigned to, and the assignment happens before
        // counting starts, so only the evaluations that follow it are measured.
        EQBandExpression<S_Sample> copy;
        copy.setBandValues (1, 1, 0.25, 4.0, programRate);
        ASSERT_TRUE (copy.setExpression (text)) << text; // storage for the model...
        copy = scope;                                    // ...which now comes by copy

        BiquadCascade<S_Sample> filters{ 3 };
        AnalogPrototype prototypes[3];
        // The value -1 cannot pass the checks for 0, so a thread body that did not store its
        // counts would fail the test.
        long allocations = -1, releases = -1;
        std::thread audio (
            [&]
            {
                // Counting begins inside the thread body, which leaves out the creation of the
                // thread, and the counts are read while the counter is still in scope.
                const kestrune::test::ScopedAllocationCount counting;
                // From the second round on, an evaluation starts with the variables, records and
                // error text the previous one left, which must not cost memory either.
                for (int i = 0; i < 3; ++i)
                {
                    scope.evaluateBand (filters, prototypes);
                    copy.evaluateBand (filters, prototypes);
                }
                allocations = counting.count();
                releases = counting.releases();
            });
        // Joining before the counts are read is what makes plain variables sufficient for handing
        // them over.
        audio.join();

        EXPECT_EQ (allocations, 0) << text;
        EXPECT_EQ (releases, 0) << text;
        EXPECT_TRUE (scope.getErrorText().isNotEmpty()) << text;
    }
}

// The product compiles where the keys change and reserves there; the audio
// thread then swaps models in and gets the replaced one back to release
// elsewhere, allocating and freeing nothing.
TEST (BandModelProgramTest, AReservedScopeInstallsCompiledModelsWithoutAllocating)
{
    EQBandExpression<double> scope;
    scope.setBandValues (1, 1, 0.25, 4.0, programRate);
    const auto runs = CompiledBandModel::compile ("seq(set_x(1.5), filter(band, peak(x * gain, 1, freq)), nothing)");
    // The text lacks its closing brackets. Compiling still returns a model, one that carries the
    // parse error and can be installed like any other.
    const auto fails = CompiledBandModel::compile ("filter(band, peak(1,2");
    // Room for both models has to be reserved before the thread starts, as installModel and
    // evaluateBand must then manage without allocating.
    scope.reserveFor (*runs);
    scope.reserveFor (*fails);

    // installModel exchanges its argument with the model in place. After the second call, second
    // therefore holds what first brought in, which is runs.
    auto first = runs, second = fails; // handed over; runs and fails keep them alive
    BiquadCascade<double> filters{ 3 };
    AnalogPrototype prototypes[3];
    // Both flags start as the opposite of what is expected, so neither check can pass unless
    // installModel returned its result.
    bool ran = false, parsed = true;
    long allocations = -1, releases = -1;
    std::thread audio (
        [&]
        {
            const kestrune::test::ScopedAllocationCount counting;
            ran = scope.installModel (first);
            // Evaluating between the two installs is what puts the first model's peak into band 1;
            // the checks after the join rely on it.
            scope.evaluateBand (filters, prototypes);
            parsed = scope.installModel (second);
            allocations = counting.count();
            releases = counting.releases();
        });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (releases, 0);
    EXPECT_TRUE (ran);
    EXPECT_FALSE (parsed);
    EXPECT_EQ (second, runs); // the replaced model comes back
    EXPECT_TRUE (scope.getErrorText().startsWith ("parse error: ")) << scope.getErrorText();
    // x * gain is 1.5 * 4.0 = 6.0, and band is 1, so the peak is expected in filters[1].
    // Installing the second model did not disturb it.
    const auto expected = designPeak (6.0, 1.0, 0.25, programRate).section;
    EXPECT_EQ (filters[1].getCoefficients().b0, expected.b0);
    EXPECT_EQ (filters[1].getCoefficients().a1, expected.a1);

    // A model that did not parse runs as the constant 0.
    EXPECT_EQ (scope.evaluateBand (filters, prototypes), 0.0);
}

// Copies share one compiled model and evaluate it at once on two threads.
TEST (BandModelProgramConcurrencyTest, CopiesEvaluateOneCompiledModelOnTwoThreads)
{
    EQBandExpression<double> source;
    source.setBandValues (1, 1, 0.25, 4.0, programRate);
    ASSERT_TRUE (source.setExpression ("seq(set_x(1.5), filter(band, peak(x * gain, 1, freq)), nothing)"));
    // Each copy has its own variables, records and error text, and each thread gets its own
    // filters and prototypes, so the compiled model is all the threads share.
    EQBandExpression<double> a (source), b (source);

    auto run = [] (EQBandExpression<double>& scope, BiquadCascade<double>& filters, AnalogPrototype* prototypes)
    {
        // Many rounds make it likely that the two threads really overlap.
        for (int i = 0; i < 200; ++i)
            scope.evaluateBand (filters, prototypes);
    };

    BiquadCascade<double> filtersA{ 3 }, filtersB{ 3 };
    AnalogPrototype prototypesA[3], prototypesB[3];
    std::thread first ([&] { run (a, filtersA, prototypesA); });
    std::thread second ([&] { run (b, filtersB, prototypesB); });
    first.join();
    second.join();

    // The unknown symbol comes last in the sequence and does not undo the filter call before it,
    // so both an error and an installed band are expected.
    EXPECT_EQ (a.getErrorText(), "nothing: symbol not found");
    EXPECT_EQ (b.getErrorText(), "nothing: symbol not found");
    const auto expected = designPeak (6.0, 1.0, 0.25, programRate).section;
    for (const auto* filters : { &filtersA, &filtersB })
    {
        const auto c = (*filters)[1].getCoefficients();
        EXPECT_EQ (c.b0, expected.b0);
        EXPECT_EQ (c.a1, expected.a1);
    }
}
} // namespace kestrune
