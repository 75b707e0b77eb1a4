/*
 * Times the text helpers and the ICU regular expression over one repeated sample that mixes Latin,
 * Chinese, emoji and a combining accent. Most cases take the repeat count as their argument, 10 to
 * 100,000, so a cost that grows faster than the text shows up as falling bytes per second.
 */
#include "base/IcuRegex.h"
#include "base/Text.h"

#include <benchmark/benchmark.h>

namespace {

QString mixedText(int repeats)
{
    // The family emoji is three emoji held together by joiners, 8 UTF-16 units for one grapheme,
    // and e with U+0301 is two units for one.
    const QString unit = QStringLiteral("Tamsel 助手正在读取文件 src/main.cpp 👨‍👩‍👧 e\u0301 ✅ ");
    return unit.repeated(repeats);
}

void graphemeCount(benchmark::State& state)
{
    const QString text = mixedText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(text::graphemeCount(text));
    // A QString holds UTF-16, so each unit counts as two bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(graphemeCount)->Arg(10)->Arg(1000)->Arg(100000);

void utf8Cut(benchmark::State& state)
{
    const QString text = mixedText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(text::cutToUtf8Bytes(text, text::utf8Size(text) / 2, QStringLiteral("…")));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(utf8Cut)->Arg(10)->Arg(1000)->Arg(100000);

void trimmed(benchmark::State& state)
{
    const QString text = QStringLiteral("\n\t  ") + mixedText(100) + QStringLiteral(" \u3000\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(text::trimmed(text));
}
BENCHMARK(trimmed);

void regexSearch(benchmark::State& state)
{
    // The lookbehind finds the Han run after 读取 without including it, which gives one match, 文件,
    // per repeat of the sample.
    const IcuRegex pattern(QStringLiteral("(?<=读取)\\p{Han}+"));
    const QString text = mixedText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.allMatches(text).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(regexSearch)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace
