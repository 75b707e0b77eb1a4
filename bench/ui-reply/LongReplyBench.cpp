// What replies with very long words and long code blocks cost on screen: the
// delay of a key typed while such a reply streams into a reply view, beside
// the same length of ordinary prose (the floor), and the memory a long code
// block holds while shown, beside the goal of a few tens of MB.
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ResponseText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

QString longWord()
{
    QString word;
    while (word.size() < 1'000'000)
        word += QStringLiteral("supercalifragilistic");
    return QStringLiteral("这个词很长：") + word;
}

QString base64()
{
    QByteArray bytes(150'000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return QStringLiteral("图片的数据：data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Prose of the same length: words and sentences, a paragraph every so often.
QString prose(qsizetype length)
{
    const QString sentence = QStringLiteral("The build finished and every unit passed its checks in time. ");
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += (i % 40 == 39) ? sentence + QStringLiteral("\n\n") : sentence;
    return text.left(length);
}

// The reply streams into the view in pieces of 16,384 characters, one a
// frame; a key is typed into a line edit beside it at each piece. The delay
// is from the key's posting to its arrival in the line edit.
std::vector<double> keyDelays(const QString& text)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* view = new ResponseText(ReplyAppearance{});
    area->setWidget(view);
    auto* edit = new QLineEdit;
    layout->addWidget(area, 1);
    layout->addWidget(edit);
    window.resize(1000, 800);
    window.show();
    edit->setFocus();
    QCoreApplication::processEvents();
    std::vector<double> delays;
    QElapsedTimer sent;
    QObject::connect(edit, &QLineEdit::textChanged, edit, [&] { delays.push_back(double(sent.nsecsElapsed()) / 1e6); });
    for (qsizetype shown = 16'384;; shown += 16'384) {
        const bool last = shown >= text.size();
        sent.start();
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        view->setText(text.left(shown), !last);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        if (last)
            break;
    }
    return delays;
}

void report(benchmark::State& state, const char* what, std::vector<double> delays, std::vector<double> floor)
{
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    const double worstMs = worst(delays);
    const double floorWorstMs = worst(floor);
    const double medianMs = median(delays);
    const double floorMedianMs = median(floor);
    std::printf("%s: key delay median %.1f ms, worst %.1f ms (%zu keys); prose of the same length %.1f ms, worst %.1f ms; goal 100 ms\n",
                what, medianMs, worstMs, delays.size(), floorMedianMs, floorWorstMs);
    state.counters["medianMs"] = medianMs;
    state.counters["worstMs"] = worstMs;
    state.counters["floorMedianMs"] = floorMedianMs;
    state.counters["floorWorstMs"] = floorWorstMs;
}

void BM_KeyWhileLongWordStreams(benchmark::State& state)
{
    const QString text = state.range(0) == 0 ? longWord() : base64();
    for (auto _ : state)
        report(state, state.range(0) == 0 ? "1 MB word" : "200 KB base64", keyDelays(text), keyDelays(prose(text.size())));
}
BENCHMARK(BM_KeyWhileLongWordStreams)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

double residentMB()
{
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// A finished reply of one code block, shown and scrolled through top to
// bottom; the memory it adds while shown and after the view is gone. The
// 50-line block, measured first, is the floor (and takes the first show's
// fonts and caches).
void BM_CodeBlockMemory(benchmark::State& state)
{
    const int lines = int(state.range(0));
    QString text = QStringLiteral("```python\n");
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("value_%1 = compute(%1, factor=3)  # line %1 of the block\n").arg(line);
    text += QStringLiteral("```\n");
    for (auto _ : state) {
        const double before = residentMB();
        auto area = std::make_unique<QScrollArea>();
        area->setWidgetResizable(true);
        auto* view = new ResponseText(ReplyAppearance{});
        view->setText(text, false);
        area->setWidget(view);
        area->resize(800, 900);
        area->show();
        QCoreApplication::processEvents();
        QScrollBar* bar = area->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            benchmark::DoNotOptimize(area->grab());
        }
        const double shown = residentMB();
        area.reset();
        QCoreApplication::processEvents();
        const double after = residentMB();
        std::printf("%d-line code block: %.1f MB added while shown (%.1f kB a line), %.1f MB left after it is gone; goal a few tens of MB\n",
                    lines, shown - before, (shown - before) * 1000 / lines, after - before);
        state.counters["shownMB"] = shown - before;
        state.counters["leftMB"] = after - before;
    }
}
BENCHMARK(BM_CodeBlockMemory)->Arg(50)->Arg(5'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    char name[] = "bench";
    char* appArgv[] = {name, nullptr};
    QApplication application(appArgc, appArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
