/*
 * Pushes entries told apart by their parameter index alone, moves the cursor, and checks which
 * entries the undo history keeps and where its start, cursor and end lie.
 */
#include "framework/params/UndoHistory.h"

#include <gtest/gtest.h>

namespace kestrune
{
namespace
{
UndoEntry entryFor (int parameter)
{
    UndoEntry e;
    e.type = UndoEntryType::parameterChanged;
    e.parameterIndex = parameter;
    return e;
}
} // namespace

TEST (UndoHistoryTest, PushesAndDrops)
{
    UndoHistory h (4);
    EXPECT_TRUE (h.isEmpty());

    h.dropNewest();
    EXPECT_TRUE (h.isEmpty()) << "dropping from an empty history changes nothing";

    h.push (entryFor (1));
    EXPECT_EQ (h.getStart(), 0);
    EXPECT_EQ (h.getCursor(), 1);
    EXPECT_EQ (h.getEnd(), 1);
    ASSERT_NE (h.getNewest(), nullptr);
    EXPECT_EQ (h.getNewest()->parameterIndex, 1);

    h.dropNewest();
    EXPECT_TRUE (h.isEmpty());
    EXPECT_EQ (h.getNewest(), nullptr);
}

TEST (UndoHistoryTest, RingKeepsAtMost255Steps)
{
    UndoHistory h (4);

    for (int i = 0; i < 300; ++i)
        h.push (entryFor (i));

    EXPECT_EQ (h.getUndoCount(), 255);
    EXPECT_EQ (h.getStart(), 45);
    // 300 % 256 is 44, the slot just before the start at 45: the 255 kept steps fill slots 45 to
    // 255 and then 0 to 43, with entry 299 in slot 43.
    EXPECT_EQ (h.getCursor(), 300 % 256);
    EXPECT_EQ (h.getEntry (h.getStart()).parameterIndex, 45) << "the oldest 45 entries are gone";
    EXPECT_EQ (h.getNewest()->parameterIndex, 299);
    EXPECT_FALSE (h.canRedo());
}

TEST (UndoHistoryTest, PushAfterUndoDropsRedoSteps)
{
    UndoHistory h (4);
    h.push (entryFor (1));
    h.push (entryFor (2));
    h.setCursor (h.getCursor() - 1);
    EXPECT_TRUE (h.canRedo());

    // Entry 3 takes the place of the undone entry 2, so entries 1 and 3 remain.
    h.push (entryFor (3));
    EXPECT_FALSE (h.canRedo());
    EXPECT_EQ (h.getUndoCount(), 2);
    EXPECT_EQ (h.getNewest()->parameterIndex, 3);
}
} // namespace kestrune
