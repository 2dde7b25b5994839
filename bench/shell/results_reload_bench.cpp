// The Results screen over 2,000 rows: the rows read again (a row-changed event) and the screen
// painted offscreen. Only the rows in view are widgets, so the cost is the decoding and listing.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "shell/results_harness.h"
#include "ui/filter_chip.h"

namespace {

using namespace qvl::shell;
using namespace qvl::shell::test;

QApplication& application() {
  static int argc = 1;
  static char name[] = "qvl_shell_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

std::vector<RowSpec> many(int count) {
  std::vector<RowSpec> rows;
  for (int i = 0; i < count; ++i) {
    RowSpec spec;
    spec.category = i % 5 == 0 ? "review" : "ok";
    if (i % 7 == 0) spec.candidates = {"0:01:00.000", "0:02:00.000", "0:03:00.000"};
    spec.note = i % 3 == 0 ? "low confidence, check by ear" : "";
    rows.push_back(spec);
  }
  return rows;
}

void BM_ResultsReloadAndPaint(benchmark::State& state) {
  application();
  ResultsHarness h(many(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    h.core->reloadRows();
    benchmark::DoNotOptimize(h.view->grab());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResultsReloadAndPaint)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ResultsFilterChange(benchmark::State& state) {
  application();
  ResultsHarness h(many(2000));
  const char* filters[] = {"ok", "review", "all"};
  int i = 0;
  for (auto _ : state) {
    h.view->chip(filters[i++ % 3])->click();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ResultsFilterChange)->Unit(benchmark::kMillisecond);

}  // namespace
