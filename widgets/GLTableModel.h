// GLTableModel: the column titles and cell strings a GLTable shows, shared by
// pointer between the table and its owner. A row may hold fewer or more cells
// than there are columns. Depends on nothing but the standard library.
#pragma once

#include <string>
#include <vector>

class GLTableModel {
public:
    // Nothing for a negative row or column; grows the rows and the row's cells
    // as needed (new cells empty), then stores the text.
    void SetCell(int row, int col, const std::string& text);
    // Resizes an existing row to exactly n cells (new cells empty).
    void EnsureRowWidth(int row, int n);
    // Stable sort of the rows by one column's cell text in byte order; a row
    // without that cell sorts as an empty cell. Rows that compare equal keep
    // their order, so sorting by one column and then another orders by the
    // second with ties in the order of the first. Returns the old index of
    // every row in its new order (empty for a negative column, which sorts nothing).
    std::vector<size_t> SortRowsByColumn(int col, bool ascending);

    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};
