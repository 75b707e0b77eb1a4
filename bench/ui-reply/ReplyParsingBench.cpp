/*
 * Times the way from a reply's Markdown text to parsed blocks, coloured code and laid-out or
 * painted widgets. Most benchmarks share one generated text and take it either whole or as ever
 * longer prefixes, the way a streamed reply grows. The streaming ones run from parsing alone,
 * through layout, to display in a scroll area, with a baseline that leaves out the reply's
 * painting. Registration order matters, because the first benchmark measures colouring in a
 * process that has done none yet. The widget benchmarks rely on main having created the
 * QApplication.
 */
#include "base/IcuRegex.h"
#include "markdown/ReplyBlock.h"
#include "ui/reply/CodeSyntaxHighlighter.h"
#include "ui/reply/CodeSyntaxTokenizer.h"
#include "ui/reply/ReplyElicitationParser.h"
#include "ui/reply/ResponseText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// About 100 KB of reply: prose, lists, tables and code fences in turn.
QString reply()
{
    // Both %1 marks in a chunk are filled by the single arg(i) call, so each section has its own
    // heading number and link.
    const QString chunk = QStringLiteral(
        "## 第 %1 节\n\n这一段说明了修改的原因，包含 `inline code`、**强调** 和 [链接](https://example.com/%1)。\n"
        "第二行继续说明，长度适中，中英混排 mixed text here.\n\n- 要点一\n- 要点二\n  续行\n\n"
        "| 名称 | 值 |\n|:--|--:|\n| alpha | 1 |\n| beta \\| gamma | 2 |\n\n"
        "```swift\nfunc compute(_ x: Int) -> Int {\n    // 注释\n    return x * 2 + 1\n}\n```\n\n");
    QString out;
    // The limit counts UTF-8 bytes, while the benchmarks cut the text by UTF-16 units. A Chinese
    // character is three bytes but one unit, so text.size() is well below 102,400. Only whole
    // chunks are added, so the text never ends inside a fence or table.
    for (int i = 0; out.toUtf8().size() < 100 * 1024; ++i)
        out += chunk.arg(i);
    return out;
}

// The application lives in main, so it goes before the statics at exit.
QApplication& app()
{
    // The cast is unchecked: it holds only while main's QApplication is alive.
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// The first code of one language coloured in the process (registered first,
// so no other colouring ran before it), beside compiling the expressions of
// all ten grammars.
void BM_FirstCodeColouring(benchmark::State& state)
{
    const QString code = QStringLiteral("async def load(path):\n    data = await read(path)\n    return parse(data, 1)\n");
    for (auto _ : state) {
        QElapsedTimer first;
        first.start();
        // This has to come before the loop over all grammars, so that nothing has been compiled
        // ahead of the first colouring.
        benchmark::DoNotOptimize(CodeSyntaxTokenizer::tokens(code, CodeSyntaxTokenizer::Grammar::python));
        const qint64 firstNs = first.nsecsElapsed();
        QElapsedTimer all;
        all.start();
        // The cast relies on the grammars being numbered 0 to 9 without gaps; a grammar added
        // after those would not be counted until the bound is raised.
        for (int g = 0; g < 10; ++g) {
            const auto grammar = CodeSyntaxTokenizer::Grammar(g);
            // Each expression is built as a temporary, so its compilation is paid in full here,
            // python's included. Only the SQL one is compiled case-insensitively.
            benchmark::DoNotOptimize(IcuRegex(CodeSyntaxTokenizer::expressionText(grammar),
                                              grammar == CodeSyntaxTokenizer::Grammar::sql ? IcuRegex::CaseInsensitive : 0));
        }
        const qint64 allNs = all.nsecsElapsed();
        std::printf("first python code coloured in %.2f ms; all ten grammars compiled in %.2f ms\n", double(firstNs) / 1e6,
                    double(allNs) / 1e6);
        state.counters["firstMs"] = double(firstNs) / 1e6;
        state.counters["allGrammarsMs"] = double(allNs) / 1e6;
    }
}
// One iteration only, since a second pass would no longer be the first colouring in the process.
BENCHMARK(BM_FirstCodeColouring)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseWhole(benchmark::State& state)
{
    const QString text = reply();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplyBlock::parse(text));
    // A QString holds two bytes per unit, so the throughput is in UTF-16 bytes and not in the
    // UTF-8 bytes that reply() counts.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_ParseWhole)->Unit(benchmark::kMillisecond);

// 2,000 stream steps: each re-parses only from its growing tail block.
void BM_ParseStreamTail(benchmark::State& state)
{
    const QString text = reply();
    // Rounding up keeps the count at 2,000 steps or fewer: 70,000 units would give a step of 36
    // and 1,945 steps.
    const qsizetype step = text.size() / 2000 + 1;
    for (auto _ : state) {
        // The stream keeps state between updates, so each iteration starts with a new one; a
        // reused one would begin from the finished text.
        ReplyBlockStream stream;
        // The bound lets n pass the end once, so the last prefix is the whole text; left() returns
        // everything when n is larger than the size.
        for (qsizetype n = step; n < text.size() + step; n += step)
            benchmark::DoNotOptimize(stream.update(text.left(n)));
    }
}
BENCHMARK(BM_ParseStreamTail)->Unit(benchmark::kMillisecond);

void BM_ElicitationStreamSteps(benchmark::State& state)
{
    // The tag stands at the very end, so nearly all steps parse text that has none of it, and the
    // last ones meet it cut short or complete.
    const QString text = reply() + QStringLiteral("<Elicitation label=\"再来\" query=\"继续\"/>");
    const qsizetype step = text.size() / 2000 + 1;
    for (auto _ : state) {
        for (qsizetype n = step; n < text.size() + step; n += step)
            benchmark::DoNotOptimize(ReplyElicitationParser::parse(text.left(n), true));
    }
}
BENCHMARK(BM_ElicitationStreamSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HighlightUncached(benchmark::State& state)
{
    const QString code = QStringLiteral("func compute(_ x: Int) -> Int { return x * 2 + 1 } // 注释\n").repeated(1500);
    int salt = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CodeSyntaxHighlighter::document(code + QString::number(salt++), QStringLiteral("swift")));
}
BENCHMARK(BM_HighlightUncached)->Unit(benchmark::kMillisecond);

// Parsing plus laying out the whole reply as views.
void BM_LayoutWhole(benchmark::State& state)
{
    app();
    const QString text = reply();
    for (auto _ : state) {
        ResponseText view{ReplyAppearance{}};
        view.setText(text, false);
        // The view is never shown, so asking for its height at a fixed width brings in the layout
        // without any painting.
        benchmark::DoNotOptimize(view.heightForWidth(720));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_LayoutWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// The growing tail at each of 2,000 stream steps: earlier block views stay.
void BM_LayoutStreamTail(benchmark::State& state)
{
    app();
    const QString text = reply();
    const qsizetype step = text.size() / 2000 + 1;
    for (auto _ : state) {
        ResponseText view{ReplyAppearance{}};
        for (qsizetype n = step; n < text.size() + step; n += step) {
            // The flag stays true even for the full text, so the view is never told that the reply
            // is finished, unlike in BM_LayoutWhole.
            view.setText(text.left(n), true);
            benchmark::DoNotOptimize(view.heightForWidth(720));
            QCoreApplication::processEvents();
        }
    }
    // The inverted rate is the measured time divided by the nominal 2,000 steps, in seconds: one
    // iteration of 3 s gives 0.0015.
    state.counters["step_us"] = benchmark::Counter(double(state.iterations()) * 2000,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayoutStreamTail)->Unit(benchmark::kMillisecond)->Iterations(1);

// As the transcript shows it: in a scroll area kept at its end, each step
// also paints what is visible.
void BM_StreamShownAtEnd(benchmark::State& state)
{
    app();
    const QString text = reply();
    const qsizetype step = text.size() / 2000 + 1;
    for (auto _ : state) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* view = new ResponseText(ReplyAppearance{});
        // The scroll area takes ownership of the view and deletes it at the end of the iteration.
        area.setWidget(view);
        area.resize(740, 800);
        area.show();
        for (qsizetype n = step; n < text.size() + step; n += step) {
            view->setText(text.left(n), true);
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            // Events run at every step so that each one gets its own paint; otherwise Qt would
            // merge the pending updates into one.
            QCoreApplication::processEvents();
        }
    }
    state.counters["step_us"] = benchmark::Counter(double(state.iterations()) * 2000,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamShownAtEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same steps with an empty widget of the same height: what the scroll
// area and the platform cost without any reply drawing.
void BM_StreamShownBaseline(benchmark::State& state)
{
    app();
    const QString text = reply();
    const qsizetype step = text.size() / 2000 + 1;
    // This view is never shown and only supplies heights. Its parsing and layout are inside the
    // timed loop, so the difference from BM_StreamShownAtEnd is mainly the painting of the reply.
    ResponseText measured{ReplyAppearance{}};
    for (auto _ : state) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* view = new QWidget;
        // Tells Qt not to fill the background before a paint, which would add work to the
        // baseline.
        view->setAttribute(Qt::WA_OpaquePaintEvent);
        area.setWidget(view);
        area.resize(740, 800);
        area.show();
        for (qsizetype n = step; n < text.size() + step; n += step) {
            measured.setText(text.left(n), true);
            // A resizable scroll area does not shrink its widget below the minimum height, so this
            // makes the empty widget grow and scroll like the reply.
            view->setMinimumHeight(measured.heightForWidth(720));
            view->update();
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
    }
    state.counters["step_us"] = benchmark::Counter(double(state.iterations()) * 2000,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamShownBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

// A finished reply shown at its top: layout plus the first paint.
void BM_LayoutWholeShown(benchmark::State& state)
{
    app();
    const QString text = reply();
    for (auto _ : state) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* view = new ResponseText(ReplyAppearance{});
        view->setText(text, false);
        area.setWidget(view);
        area.resize(740, 800);
        area.show();
        QCoreApplication::processEvents();
        // Renders the area into a pixmap, so the visible part is painted even if the platform has
        // asked for no paint yet.
        benchmark::DoNotOptimize(area.grab());
    }
}
BENCHMARK(BM_LayoutWholeShown)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads the variable while QApplication is constructed, so it must be set before that. It
    // replaces any value already set, and no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt gets its own argument list, so the benchmark flags reach only the benchmark library.
    // QApplication keeps references to the count and the array, so both are declared before it and
    // outlive it.
    int appArgc = 1;
    char name[] = "bench";
    char* appArgv[] = {name, nullptr};
    QApplication application(appArgc, appArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
