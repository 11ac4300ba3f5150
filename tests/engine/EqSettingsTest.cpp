#include "engine/EqSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
TEST (EqSettingsTest, ComparesDoublesExactly)
{
    CoreSettings applied;
    applied.bands[1] = { false, BandShape::bell, 1000.0 / 176400.0, 2.0 };

    CoreSettings pending = applied;
    EXPECT_TRUE (pending == applied);

    // The same value written again is no change.
    pending.bands[1].freq = 1000.0 / 176400.0;
    EXPECT_FALSE (pending != applied);

    // One bit off is a change.
    pending.bands[1].freq = std::nextafter (applied.bands[1].freq, 1.0);
    EXPECT_TRUE (pending != applied);

    pending = applied;
    pending.drive = 1.995;
    EXPECT_TRUE (pending != applied);
}
} // namespace kestrune
