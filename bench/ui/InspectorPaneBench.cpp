// A streamed write shown in the inspector workbench: the time one frame's
// update of the pane takes while the file grows. The goal of a streamed
// frame is at most 4 ms of main-thread time, flat in the size of the file
// and of the run.
#include "inspector/InspectorItems.h"
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/window/WorkbenchHost.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

QString lines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("const line%1 = %1; // streamed\n").arg(i);
    return text;
}

OperationCodePreview written(const QString& text, qsizetype length)
{
    return OperationCodePreview::makeWrite(QStringLiteral("app.js"), QStringLiteral("/tmp/site/app.js"),
                                           text.left(length));
}

// What the event loop does between two frames: posted events, deferred deletes.
void endFrame()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Pane {
    StudioTestRuns tests;
    InspectorWorkbench workbench{tests, nullptr, workbenchhost::rules(), {}, SkinPalette::classic()};
    InspectorWorkbench::Inputs inputs;

    Pane()
    {
        workbench.resize(520, 700);
        workbench.show();
        inputs.roots = {QUrl::fromLocalFile(QStringLiteral("/tmp/site"))};
        inputs.run = Run::make(QUuid::createUuid(), {}, {});
    }
};

// The first bench of this pane: the file grows 400 characters a frame from
// 1,000, and starts again once it passes the whole text.
void streamedFrame(benchmark::State& state)
{
    Pane pane;
    const QString text = lines(2000);
    qsizetype length = 1000;
    for (auto _ : state) {
        length = length + 400 > text.size() ? 1000 : length + 400;
        pane.inputs.items = {InspectorFileItem::make(written(text, length), std::nullopt, ChatOperation::State::draft, true)};
        pane.workbench.apply(pane.inputs);
        QCoreApplication::processEvents();
    }
    state.SetLabel("ms per frame");
}
BENCHMARK(streamedFrame)->Unit(benchmark::kMillisecond);

// One frame of 400 more characters at a file of about range(0) lines (a
// written preview keeps at most 36,000 characters, about 1,160 of them);
// every ten frames the file starts again, outside the timing.
void streamedFrameAtLines(benchmark::State& state)
{
    Pane pane;
    const qsizetype base = lines(int(state.range(0))).size();
    const QString text = lines(int(state.range(0)) + 200);
    qsizetype length = base;
    // The pane's first showing of the file is not a streamed frame.
    pane.inputs.items = {InspectorFileItem::make(written(text, length), std::nullopt, ChatOperation::State::draft, true)};
    pane.workbench.apply(pane.inputs);
    endFrame();
    for (auto _ : state) {
        if (length >= base + 4000) {
            state.PauseTiming();
            length = base;
            pane.inputs.items = {InspectorFileItem::make(written(text, length), std::nullopt, ChatOperation::State::draft, true)};
            pane.workbench.apply(pane.inputs);
            endFrame();
            state.ResumeTiming();
        }
        length += 400;
        pane.inputs.items = {InspectorFileItem::make(written(text, length), std::nullopt, ChatOperation::State::draft, true)};
        pane.workbench.apply(pane.inputs);
        endFrame();
    }
    state.SetLabel("ms per frame; goal 4");
}
BENCHMARK(streamedFrameAtLines)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same frame in a run of range(0) earlier steps over 400 files: the
// host asks for the run's file items on every frame, through the builder
// the app uses.
void streamedFrameInRun(benchmark::State& state)
{
    Pane pane;
    QList<ChatOperation> operations;
    for (int i = 0; i < state.range(0); ++i) {
        ChatOperation operation;
        operation.id = QUuid::createUuid();
        operation.state = ChatOperation::State::applied;
        operation.codePreview = OperationCodePreview::makeWrite(
            QStringLiteral("f%1.js").arg(i % 400), QStringLiteral("/tmp/site/m%1/f%2.js").arg(i % 20).arg(i % 400),
            QStringLiteral("export const v = %1;\n").arg(i));
        operations.append(operation);
    }
    pane.inputs.run->operations = operations;
    pane.inputs.selectedPath = QStringLiteral("/tmp/site/app.js");
    const qsizetype base = lines(400).size();
    const QString text = lines(600);
    qsizetype length = base;
    const InspectorItemsBuilder build = inspectoritems::builder();
    ChatOperation current;
    current.id = QUuid::createUuid();
    current.state = ChatOperation::State::draft;
    auto frame = [&] {
        current.codePreview = written(text, length);
        pane.inputs.currentOperation = current;
        pane.inputs.items = build(operations, current, std::nullopt, std::nullopt);
        pane.workbench.apply(pane.inputs);
        endFrame();
    };
    // The first frame folds the whole run and makes a tab per file; the
    // streamed frames after it are timed.
    frame();
    for (auto _ : state) {
        if (length >= base + 4000) {
            state.PauseTiming();
            length = base;
            frame();
            state.ResumeTiming();
        }
        length += 400;
        frame();
    }
    state.SetLabel("ms per frame; goal 4");
}
BENCHMARK(streamedFrameInRun)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
