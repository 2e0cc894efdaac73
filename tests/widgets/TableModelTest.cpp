// The table model: growing rows and cells, fixing a row's width and the
// stable sort by one column.
#include "widgets/GLTableModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(TableModel, SetCellGrowsAndEnsureRowWidthCuts)
{
    GLTableModel model;
    model.SetCell(2, 1, "x");
    EXPECT_EQ(model.rows, (Rows { {}, {}, { "", "x" } }));
    model.SetCell(-1, 0, "no");
    model.SetCell(0, -1, "no");
    EXPECT_EQ(model.rows.size(), 3u);
    model.rows[0] = { "a", "b", "c", "d", "e" };
    model.EnsureRowWidth(0, 3);
    EXPECT_EQ(model.rows[0], (std::vector<std::string> { "a", "b", "c" }));
    model.EnsureRowWidth(1, 2);
    EXPECT_EQ(model.rows[1], (std::vector<std::string> { "", "" }));
    model.EnsureRowWidth(7, 2); // no such row
    EXPECT_EQ(model.rows.size(), 3u);
}

TEST(TableModel, SortIsStablePerColumnAndDirection)
{
    // Column 0 holds keys with ties; column 1 tells the rows apart.
    const Rows start = { { "b", "1" }, { "a", "2" }, { "b", "3" }, { "a", "4" }, { "c" }, { "", "6" } };
    struct Case {
        const char* name;
        int col;
        bool ascending;
        Rows expect;
        std::vector<size_t> order;
    };
    const Case cases[] = {
        { "ascending keeps ties in order", 0, true,
            { { "", "6" }, { "a", "2" }, { "a", "4" }, { "b", "1" }, { "b", "3" }, { "c" } }, { 5, 1, 3, 0, 2, 4 } },
        { "descending keeps ties in order", 0, false,
            { { "c" }, { "b", "1" }, { "b", "3" }, { "a", "2" }, { "a", "4" }, { "", "6" } }, { 4, 0, 2, 1, 3, 5 } },
        { "by the second column; a missing cell sorts as empty", 1, true,
            { { "c" }, { "b", "1" }, { "a", "2" }, { "b", "3" }, { "a", "4" }, { "", "6" } }, { 4, 0, 1, 2, 3, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLTableModel model;
        model.rows = start;
        const std::vector<size_t> order = model.SortRowsByColumn(c.col, c.ascending);
        EXPECT_EQ(model.rows, c.expect);
        EXPECT_EQ(order, c.order);
    }
    // Sorting by column 1 and then by column 0 orders by column 0 with ties in column 1's order.
    GLTableModel model;
    model.rows = { { "x", "3" }, { "y", "1" }, { "x", "2" }, { "y", "0" } };
    model.SortRowsByColumn(1, true);
    model.SortRowsByColumn(0, true);
    EXPECT_EQ(model.rows, (Rows { { "x", "2" }, { "x", "3" }, { "y", "0" }, { "y", "1" } }));
    EXPECT_TRUE(model.SortRowsByColumn(-1, true).empty());
}

} // namespace
