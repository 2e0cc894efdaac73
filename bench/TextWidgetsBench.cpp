// Costs of the text area and the table with many lines or rows: appending
// lines to a text area (per line, whatever the text already holds), drawing
// one frame of a long text area or a long table through the renderer (the
// rows out of view must cost nothing), and sorting a table's rows. Needs a
// display (run under xvfb-run with the Mesa 4.6 override).
#include "BenchRenderCore.h"

#include "widgets/GLTable.h"
#include "widgets/GLTextArea.h"

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

BenchRenderCore& Context()
{
    static BenchRenderCore context(kWidth, kHeight, "ombrix-text-widgets-bench");
    return context;
}

std::string LogLine(int i)
{
    std::string line = "[";
    line += std::to_string(i);
    line += "] {green}info{-} loaded part ";
    line += std::to_string(i * 7);
    line += " of the archive\n";
    return line;
}

// A text area of 600 x 520 pixels in markup mode with wrapping.
std::unique_ptr<GLTextArea> MakeArea()
{
    auto area = std::make_unique<GLTextArea>(1);
    area->Init();
    area->markup_mode = 1;
    area->read_only = true;
    area->max_length = 1 << 30;
    area->x1 = -0.9;
    area->x2 = 0.04;
    area->y1 = 0.9;
    area->y2 = -0.4;
    return area;
}

// Appending N lines one by one, then measuring the display rows once.
void BM_TextAreaAppendLines(benchmark::State& state)
{
    if (!Context().Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int lines = static_cast<int>(state.range(0));
    std::vector<std::string> text;
    for (int i = 0; i < lines; ++i)
        text.push_back(LogLine(i));
    for (auto _ : state) {
        auto area = MakeArea();
        for (const std::string& line : text)
            area->AppendText(line, false);
        benchmark::DoNotOptimize(area->DisplayRowCount(area->EffectiveFontPx()));
        area->Deinit();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetComplexityN(lines);
}

// One frame of an area holding N lines, scrolled to the middle.
void BM_TextAreaDrawFrame(benchmark::State& state)
{
    if (!Context().Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    auto area = MakeArea();
    for (int i = 0; i < state.range(0); ++i)
        area->AppendText(LogLine(i), false);
    area->first_row = area->DisplayRowCount(area->EffectiveFontPx()) / 2;
    area->Draw(area->x1, area->y1, area->x2, area->y2, 0.0, 0.0);
    glFinish();
    for (auto _ : state) {
        area->Draw(area->x1, area->y1, area->x2, area->y2, 0.0, 0.0);
        glFinish();
    }
    area->Deinit();
}

std::unique_ptr<GLTable> MakeTable(int rows)
{
    auto table = std::make_unique<GLTable>(2);
    table->Init();
    table->x1 = -0.9;
    table->x2 = 0.9;
    table->y1 = 0.9;
    table->y2 = -0.9;
    table->model->columns = { "Action", "Key", "Context", "Note" };
    for (int r = 0; r < rows; ++r) {
        const int k = (r * 7919) % rows;
        table->model->rows.push_back({ "action " + std::to_string(k), std::string(1, char('a' + r % 26)),
            "ctx" + std::to_string(r % 13), "note " + std::to_string(r) });
    }
    return table;
}

// Sorting the rows by alternating columns (each pass reorders the rows).
void BM_TableSort(benchmark::State& state)
{
    auto table = MakeTable(static_cast<int>(state.range(0)));
    int col = 0;
    for (auto _ : state) {
        table->SortByColumn(col, true);
        col = (col + 1) % 4;
    }
    state.SetComplexityN(state.range(0));
    table->Deinit();
}

// One frame of a sorted table of N rows, scrolled to the middle.
void BM_TableDrawFrame(benchmark::State& state)
{
    if (!Context().Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    auto table = MakeTable(static_cast<int>(state.range(0)));
    table->SortByColumn(0, true);
    table->scroll_index = static_cast<int32_t>(state.range(0) / 2);
    table->SetSelectionRange(table->scroll_index + 1, 0, table->scroll_index + 3, 1);
    table->Draw(table->x1, table->y1, table->x2, table->y2, 0.0, 0.0);
    glFinish();
    for (auto _ : state) {
        table->Draw(table->x1, table->y1, table->x2, table->y2, 0.0, 0.0);
        glFinish();
    }
    table->Deinit();
}

} // namespace

BENCHMARK(BM_TextAreaAppendLines)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextAreaDrawFrame)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableSort)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableDrawFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
