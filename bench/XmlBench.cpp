// What SafeXmlParser costs per byte in the densest shapes it takes, against plain text and
// elements of a few attributes of the same size (256 KiB), single thread: figures for the
// README. The tests judge only how a cost grows, never a shape against another. Counter:
// per_byte (time per byte of text).

#include "framework/files/SafeXmlParser.h"
#include "tests/support/CostlyXmlShapes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace kestrune
{
namespace
{
constexpr int bytes = 256 * 1024;

const std::vector<test::CostlyXmlShape>& shapes()
{
    static const std::vector<test::CostlyXmlShape> list = {
        { "plain text", [] (const juce::String& root, int size) { return test::plainXmlText (root, size); } },
        test::elementsOfAttributes ("elements of 16 attributes each", 16),
        test::densestXmlShapes()[0],
        test::densestXmlShapes()[1],
    };
    return list;
}

void BM_Parse (benchmark::State& state)
{
    const auto& shape = shapes()[(size_t) state.range (0)];
    const auto text = shape.make ("a", bytes);
    const auto size = (double) text.getNumBytesAsUTF8();
    state.SetLabel (shape.what);

    if (SafeXmlParser::parse (text) == nullptr)
    {
        state.SkipWithError ("the text does not read");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (SafeXmlParser::parse (text));

    state.counters["per_byte"] =
        benchmark::Counter (size, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_Parse)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
} // namespace
} // namespace kestrune

BENCHMARK_MAIN();
