// The guide's Markdown on paragraphs of markers that never close: the renderer must stay near
// linear in the paragraph's length, or a large guide would hang the Help screen.
#include <benchmark/benchmark.h>

#include <QString>

#include "core/markdown.h"

namespace {

void renderRepeated(benchmark::State& state, const QString& unit) {
  QString text;
  while (text.size() < state.range(0)) text += unit;
  for (auto _ : state) {
    for (const auto& block : qvl::shell::parseMarkdown(text))
      benchmark::DoNotOptimize(qvl::shell::inlineMarkdownHtml(block.text));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_UnclosedEmphasis(benchmark::State& state) { renderRepeated(state, QStringLiteral("*a ")); }
void BM_LinksWithoutTarget(benchmark::State& state) { renderRepeated(state, QStringLiteral("[a](")); }
void BM_PlainWords(benchmark::State& state) { renderRepeated(state, QStringLiteral("word ")); }

BENCHMARK(BM_UnclosedEmphasis)->Arg(8 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinksWithoutTarget)->Arg(8 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWords)->Arg(8 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
