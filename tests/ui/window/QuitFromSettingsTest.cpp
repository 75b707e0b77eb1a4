// Quitting while the settings window is open, on a real X display: the
// settings block the main window and its menu bar, yet Ctrl+Q typed in them
// (ui.X11Session, with a window manager) or in the main window (ui.X11BareSession:
// with no window manager to hand the focus back to the settings, the main
// window keeps the X focus it is given after its menu bar is clicked), or the
// menu's quit command, closes them and ends the app. Each row runs in a child
// process, as the quit ends its process.
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/ChildTestRun.h"
#include "support/EventPump.h"

#include "ui/app/TamselApp.h"
#include "ui/window/SettingsSheet.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace {

struct QuitRow {
    const char* name;
    bool typed;  // Ctrl+Q typed on the X display, else the menu's quit command
    // Before typing, the main window's menu bar is clicked and that blocked
    // window gets the X focus.
    bool focusMainWindow = false;
};

void PrintTo(const QuitRow& row, std::ostream* out)
{
    *out << row.name;
}

class X11LiveQuitFromSettings : public ::testing::TestWithParam<QuitRow> {};
class X11BareQuitFromSettings : public ::testing::TestWithParam<QuitRow> {};

QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QAction* menuCommand(QMainWindow* window, const QString& text)
{
    for (QAction* action : window->menuBar()->findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

void quitFromSettings(const QuitRow& row)
{
    AppHome started;
    TamselApp& app = started.start();
    QMainWindow* window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QAction* quit = menuCommand(window, QStringLiteral("退出 Tamsel"));
    ASSERT_TRUE(quit);
    ASSERT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QAction* settings = menuCommand(window, QStringLiteral("设置…"));
    ASSERT_TRUE(settings);
    settings->trigger();
    QDialog* sheet = app.settingsSheet().dialog();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    ASSERT_TRUE(sheet->isModal() || sheet->windowModality() != Qt::NonModal);
    window->grab().save(uitest::grabFolder() + QStringLiteral("/quit-from-settings-") + row.name + QStringLiteral(".png"));

    bool settingsShownAtTheEnd = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { settingsShownAtTheEnd = sheet->isVisible(); });
    if (row.focusMainWindow) {
        QMenuBar* bar = window->menuBar();
        const QPoint free = bar->mapToGlobal(QPoint(bar->width() - 30, bar->height() / 2));
        xdotool({QStringLiteral("mousemove"), QString::number(free.x()), QString::number(free.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        // What a window manager does on that click; none is there to move
        // the focus on to the settings.
        const QString mainWindow = QString::number(window->winId());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow});
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window; }, 10000))
            << "the main window became the active window";
        ASSERT_EQ(xdotool({QStringLiteral("getwindowfocus")}), mainWindow) << "the X focus is on the main window";
        ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
        ASSERT_TRUE(sheet->isVisible());
    }
    if (row.typed)
        QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    else
        quit->trigger();
    // A quit that does not come fails here instead of hanging.
    EXPECT_EQ(uitest::execUntilQuit(20000), 0);
    EXPECT_FALSE(settingsShownAtTheEnd);
    EXPECT_FALSE(app.settingsSheet().state().isPresented);
    std::fflush(stdout);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

void quitInAChild(const QuitRow& row)
{
    if (qgetenv("TAMSEL_QUIT_SETTINGS_CHILD") == "1") {
        quitFromSettings(row);
        return;
    }
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_QUIT_SETTINGS_CHILD"), QStringLiteral("1"));
    // The child ends without its destructors: its temporary folders go with this home.
    const QString childTemp = home.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(childTemp));
    child.environment().insert(QStringLiteral("TMPDIR"), childTemp);
    child.environment().insert(QStringLiteral("TAMSEL_TEST_GRABS"), uitest::grabFolder());
    const ChildTestRun::Outcome outcome = child.direct(90000);
    EXPECT_EQ(outcome.status, QProcess::NormalExit) << outcome.output.toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
}

TEST_P(X11LiveQuitFromSettings, ClosesTheSettingsAndEndsTheApp)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager (ui.X11Session)";
    quitInAChild(GetParam());
}

TEST_P(X11BareQuitFromSettings, ClosesTheSettingsAndEndsTheApp)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server without a window manager (ui.X11BareSession)";
    quitInAChild(GetParam());
}

const auto rowName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(X11LiveQuits, X11LiveQuitFromSettings,
                         ::testing::Values(QuitRow{"ctrl_q_typed", true}, QuitRow{"menu_command", false}), rowName);

INSTANTIATE_TEST_SUITE_P(X11BareQuits, X11BareQuitFromSettings,
                         ::testing::Values(QuitRow{"ctrl_q_typed_in_the_main_window", true, true}), rowName);

}  // namespace
