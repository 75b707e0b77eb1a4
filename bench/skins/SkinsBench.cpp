// One repaint of the window background of a generated skin at 1280 x 800,
// for each motif's scene.
#include "ui/skins/SkinScenery.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

void BackgroundRepaint(benchmark::State& state)
{
    const SkinMotif motif = skinmotif::allCases().at(state.range(0));
    GeneratedSkin design;
    design.id = QUuid::fromString(QStringLiteral("3A0C5E21-3B4D-4E5F-8A6B-7C8D9E0F1A2B"));
    design.title = QStringLiteral("测试");
    design.primary = 0x24385C;
    design.secondary = 0xE0603A;
    design.motif = motif;
    design.stickers = QStringList{QStringLiteral("🐚"), QStringLiteral("⛵"), QStringLiteral("🌙")};
    const AppSkin skin = AppSkin::generated(design);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        skinscenery::paintBackground(painter, QRectF(frame.rect()), skin, 1.0, false);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(skinmotif::rawValue(motif).toStdString());
}
BENCHMARK(BackgroundRepaint)->DenseRange(1, 7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
