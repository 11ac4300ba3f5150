/*
 * Walks the control table's help rows, its full row list and its toolbar strip, and checks the
 * numbering that links rows to help regions, parameters and strip places.
 */
#include "product/editor/ProductControlTable.h"

#include "product/ProductParameterIndex.h"

#include <gtest/gtest.h>

namespace kestrune
{
// A slip in one row would split a region or reorder the hit test without any other sign.
TEST (ProductControlTable, HelpRanksRunWithoutGapsAndTheRowsOfARegionAgree)
{
    const auto& help = ProductControlTable::helpRows();
    ASSERT_FALSE (help.empty());

    // The first row must have rank 1: first stays null until a rank differs from 0.
    int rank = 0;
    const ProductControlTable::Row* first = nullptr;
    for (const auto* row : help)
    {
        if (row->help.rank != rank)
        {
            // Ranks 1, 1, 2 pass; 1, 3 fails once, as counting goes on from 3.
            EXPECT_EQ (row->help.rank, rank + 1) << row->help.id;
            rank = row->help.rank;
            first = row;
            continue;
        }
        EXPECT_STREQ (row->help.id, first->help.id);
        EXPECT_EQ (row->help.side, first->help.side) << row->help.id;
    }
    EXPECT_EQ (rank, 22);
}

TEST (ProductControlTable, BoundRowsNameAParameterAndTheStripRunsFromTheHelpButton)
{
    for (const auto& row : ProductControlTable::rows())
    {
        if (row.binding != ControlBinding::Kind::none)
        {
            EXPECT_GE (row.parameter, 0);
            EXPECT_LT (row.parameter, (int) ParamIndex::count);
        }
    }

    const auto& strip = ProductControlTable::toolbarStripRows();
    // A row's stripOrder must equal its index, starting at 0.
    for (size_t i = 0; i < strip.size(); ++i)
        EXPECT_EQ (strip[i]->stripOrder, (int) i);
}
} // namespace kestrune
