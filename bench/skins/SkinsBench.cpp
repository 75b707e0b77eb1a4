// One repaint of the window background at 1280 x 800 for each motif's scene
// (the themed skin's picture for the themed motif), and the red-frame
// detection on a 4,000 x 3,000 screenshot.
#include "skins/MarkedSlot.h"
#include "ui/skins/SkinScenery.h"

#include <QApplication>
#include <QBuffer>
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
    const AppSkin skin = motif == SkinMotif::themed ? AppSkin::themed() : AppSkin::generated(design);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        skinscenery::paintBackground(painter, QRectF(frame.rect()), skin, 1.0, false);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(skinmotif::rawValue(motif).toStdString());
}
BENCHMARK(BackgroundRepaint)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// A grey window shot with a red frame drawn round the composer, as a PNG file.
void MarkedSlotDetection(benchmark::State& state)
{
    QImage shot(4000, 3000, QImage::Format_RGB32);
    shot.fill(QColor(236, 236, 238));
    QPainter painter(&shot);
    painter.fillRect(QRect(0, 0, 800, 3000), QColor(246, 240, 230));
    painter.setPen(QPen(QColor(230, 30, 30), 18));
    painter.drawRect(QRect(2600, 2400, 1200, 420));
    painter.end();
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "PNG");
    for (auto _ : state)
        benchmark::DoNotOptimize(markedslot::find(file));
}
BENCHMARK(MarkedSlotDetection)->Unit(benchmark::kMillisecond);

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
