#pragma once

#include "../UiTestSupport.h"

#include "base/Clock.h"
#include "schedule/ScheduledLibrary.h"
#include "ui/kit/SkinPalette.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace scheduletest {

// A library over a temporary automation.json, in a fixed zone, with the
// clock stopped at a known moment.
class DeskFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 1, 7), QTime(8, 0), QTimeZone("Asia/Shanghai")).toUTC()};
    std::unique_ptr<ScheduledLibrary> library;

    void SetUp() override { open(); }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                widget->close();
        uitest::settle();
    }

    QString path() const { return dir.path() + QStringLiteral("/automation.json"); }
    void open()
    {
        library = std::make_unique<ScheduledLibrary>(path(), [] { return QTimeZone("Asia/Shanghai"); });
    }
    Timestamp now() const { return Timestamp::fromDateTime(clock.now()); }

    // The texts of the visible labels named name under root, in layout order.
    static QStringList labels(QWidget* root, const QString& name)
    {
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>(name))
            if (label->isVisibleTo(root))
                texts.append(label->text());
        return texts;
    }
};

}  // namespace scheduletest
