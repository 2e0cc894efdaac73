// Cell writes, row widths and the stable column sort of the table model.
#include "widgets/GLTableModel.h"

#include <algorithm>

void GLTableModel::SetCell(int row, int col, const std::string& text)
{
    if (row < 0 || col < 0)
        return;
    if (rows.size() < static_cast<size_t>(row) + 1)
        rows.resize(static_cast<size_t>(row) + 1);
    auto& cells = rows[static_cast<size_t>(row)];
    if (cells.size() < static_cast<size_t>(col) + 1)
        cells.resize(static_cast<size_t>(col) + 1);
    cells[static_cast<size_t>(col)] = text;
}

void GLTableModel::EnsureRowWidth(int row, int n)
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    rows[static_cast<size_t>(row)].resize(static_cast<size_t>(std::max(n, 0)));
}

std::vector<size_t> GLTableModel::SortRowsByColumn(int col, bool ascending)
{
    if (col < 0)
        return {};
    static const std::string empty;
    const auto key = [col](const std::vector<std::string>& row) -> const std::string& {
        return static_cast<size_t>(col) < row.size() ? row[static_cast<size_t>(col)] : empty;
    };
    // Sorting row indices and moving each row once keeps the cost of a sort
    // independent of the rows' widths.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return ascending ? key(rows[a]) < key(rows[b]) : key(rows[b]) < key(rows[a]);
    });
    std::vector<std::vector<std::string>> sorted;
    sorted.reserve(rows.size());
    for (const size_t index : order)
        sorted.push_back(std::move(rows[index]));
    rows = std::move(sorted);
    return order;
}
