#include "product/editor/KnobPainter.h"

#include <gtest/gtest.h>

namespace
{
struct SizeClassCase
{
    int width;
    float scale;
    int expected;
};

TEST (KnobPainterTest, SizeClassComesFromWidthOverScale)
{
    const SizeClassCase cases[] = {
        { 66, 1.0f, 0 }, { 67, 1.0f, 1 },  { 76, 1.0f, 1 },  { 77, 1.0f, 2 },  { 87, 1.0f, 2 },  { 88, 1.0f, 3 },
        { 99, 1.5f, 0 }, { 100, 1.5f, 0 }, { 101, 1.5f, 1 }, { 83, 1.25f, 0 }, { 84, 1.25f, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KnobPainter::sizeClassFor (c.width, c.scale), c.expected) << c.width << " at " << c.scale;
}
} // namespace
