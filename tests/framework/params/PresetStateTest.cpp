/*
 * Checks the storage of one preset, the copying of its flags, and the conversion between positions
 * in the preset table and the slot numbers in use outside it. Values start at zero, and a preset
 * counts as changed only once a different value is stored.
 */
#include "framework/params/PresetState.h"

#include <gtest/gtest.h>

namespace kestrune
{
TEST (PresetStateTest, FreshStateHoldsZerosAndNoFlags)
{
    const PresetState s (21);
    EXPECT_EQ (s.count, 21);
    EXPECT_EQ (s.values, std::vector<double> (21, 0.0));
    EXPECT_EQ (s.defaultValues, std::vector<double> (21, 0.0));
    EXPECT_EQ (s.held, std::vector<bool> (21, false));
    EXPECT_FALSE (s.changed || s.inUse || s.partial);
    EXPECT_TRUE (s.properties.empty());
    EXPECT_TRUE (s.name.isEmpty());
    // The last valid index is 20. Reading on either side of the range gives 0.
    EXPECT_EQ (s.getValue (21), 0.0);
    EXPECT_EQ (s.getValue (-1), 0.0);
}

TEST (PresetStateTest, CopiesCarryEveryFlag)
{
    PresetState partial (3);
    partial.partial = true;
    partial.storeValue (1, 2.5);
    EXPECT_TRUE (partial.changed);

    const PresetState copy (partial);
    EXPECT_TRUE (copy.partial);
    EXPECT_TRUE (copy.changed);

    PresetState target (3);
    // Assignment is checked apart from the copy constructor, since either could miss a flag.
    target = partial;
    EXPECT_TRUE (target.changed);
    EXPECT_EQ (target.getValue (1), 2.5);

    PresetState unchanged (3);
    unchanged.storeValue (0, 0.0);
    EXPECT_FALSE (unchanged.changed) << "storing an equal value changes nothing";
}

TEST (PresetStateTest, SlotNumbers)
{
    struct Case
    {
        int index, number;
    };

    // 20 factory slots numbered from 1, user slots from 1000.
    for (const auto c : { Case{ 0, 1 }, Case{ 19, 20 }, Case{ 20, 1000 }, Case{ 23, 1003 }, Case{ 29, 1009 } })
    {
        EXPECT_EQ (PresetState::slotNumber (c.index, 20), c.number);
        EXPECT_EQ (PresetState::slotIndex (c.number, 20), c.index);
    }

    // No slot has number 0. The other results are not limited to a table: 1010 gives 1010 - 1000 +
    // 20 = 30, and 21 gives 21 - 1 = 20.
    EXPECT_EQ (PresetState::slotIndex (0, 20), -1);
    EXPECT_EQ (PresetState::slotIndex (1010, 20), 30);
    EXPECT_EQ (PresetState::slotIndex (21, 20), 20);

    const auto table = makePresetStateTable (30, 21);
    ASSERT_EQ (table.size(), 30u);
    EXPECT_EQ (table[29].count, 21);
}
} // namespace kestrune
