#include "ui/kit/LazyRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// While the user scrolls, no row out of sight is built to be measured between
// two steps; once the scrolling stops, the measuring goes on to the end.
TEST(LazyRows, MeasuringWaitsWhileTheUserScrolls)
{
    constexpr int rows = 3000;
    std::vector<int> built;
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* lazy = new LazyRows(rows, 4, [&built](int index, QWidget* parent) {
        built.push_back(index);
        auto* label = new QLabel(QStringLiteral("row %1 ").arg(index).repeated(1 + index % 7), parent);
        label->setWordWrap(true);
        return label;
    });
    layout->addWidget(lazy);
    area.setWidget(column);
    area.resize(300, 300);
    area.show();
    QApplication::processEvents();
    ASSERT_FALSE(lazy->measured());

    // Into the middle, then down a step at a time.
    QScrollBar* bar = area.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const auto firstInSight = [&] {
        for (int i = 0; i < lazy->count(); ++i)
            if (QWidget* row = lazy->row(i); row && row->mapTo(area.viewport(), QPoint()).y() + row->height() > 0)
                return i;
        return -1;
    };
    ASSERT_GT(firstInSight(), 200);
    // A row built far from the one at the top of the view is built to be measured.
    const auto measuredOnly = [](int index, int shown) { return index < shown - 100 || index > shown + 100; };
    QElapsedTimer step;
    step.start();
    int checked = 0;
    for (int i = 0; i < 12; ++i) {
        built.clear();
        bar->setValue(bar->value() + 60);
        for (int pump = 0; pump < 3; ++pump)
            QApplication::processEvents();
        // Only a step that came soon after the one before says the user still scrolls.
        if (step.restart() > 100)
            continue;
        ++checked;
        const int shown = firstInSight();
        for (int index : built)
            EXPECT_FALSE(measuredOnly(index, shown)) << "row " << index << " was measured between two steps";
    }
    EXPECT_GT(checked, 0);
    EXPECT_FALSE(lazy->measured());

    const int shown = firstInSight();
    built.clear();
    QElapsedTimer waited;
    waited.start();
    while (!lazy->measured() && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(lazy->measured());
    EXPECT_TRUE(std::any_of(built.begin(), built.end(), [&](int index) { return measuredOnly(index, shown); }))
        << "the rows out of sight were measured once the scrolling stopped";
}

}  // namespace
