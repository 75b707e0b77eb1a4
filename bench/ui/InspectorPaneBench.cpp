// A streamed write of a 2,000-line file shown in the inspector workbench:
// the time one frame's update of the pane takes while the file grows.
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/window/WorkbenchHost.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void streamedFrame(benchmark::State& state)
{
    StudioTestRuns tests;
    InspectorWorkbench workbench(tests, nullptr, workbenchhost::rules(), {}, SkinPalette::classic());
    workbench.resize(520, 700);
    workbench.show();
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("const line%1 = %1; // streamed\n").arg(i);
    InspectorWorkbench::Inputs inputs;
    inputs.roots = {QUrl::fromLocalFile(QStringLiteral("/tmp/site"))};
    inputs.run = Run::make(QUuid::createUuid(), {}, {});
    qsizetype length = 1000;
    for (auto _ : state) {
        length = length + 400 > text.size() ? 1000 : length + 400;
        OperationCodePreview preview =
            OperationCodePreview::makeWrite(QStringLiteral("app.js"), QStringLiteral("/tmp/site/app.js"), text.left(length));
        inputs.items = {InspectorFileItem::make(preview, std::nullopt, ChatOperation::State::draft, true)};
        workbench.apply(inputs);
        QCoreApplication::processEvents();
    }
    state.SetLabel("ms per frame");
}

}  // namespace

BENCHMARK(streamedFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
