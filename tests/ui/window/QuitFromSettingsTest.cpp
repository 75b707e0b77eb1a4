// Quitting while the settings window is open, on a real X display (the
// ui.X11Session test): the settings block the main window and its menu bar,
// yet Ctrl+Q typed in them or in the main window (its menu bar clicked), or
// the menu's quit command, closes them and ends the app. Each row runs in a child process, as the quit ends its process.
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/ChildTestRun.h"
#include "support/EventPump.h"

#include "ui/app/TamselApp.h"
#include "ui/window/SettingsSheet.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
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
    // Before typing, a click on the main window's menu bar gives that blocked window the focus.
    bool focusMainWindow = false;
};

void PrintTo(const QuitRow& row, std::ostream* out)
{
    *out << row.name;
}

class X11LiveQuitFromSettings : public ::testing::TestWithParam<QuitRow> {};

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
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    ASSERT_TRUE(sheet->isModal() || sheet->windowModality() != Qt::NonModal);
    window->grab().save(uitest::grabFolder() + QStringLiteral("/quit-from-settings-") + row.name + QStringLiteral(".png"));

    bool settingsShownAtTheEnd = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { settingsShownAtTheEnd = sheet->isVisible(); });
    if (row.focusMainWindow) {
        QMenuBar* bar = window->menuBar();
        const QPoint free = bar->mapToGlobal(QPoint(bar->width() - 30, bar->height() / 2));
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(free.x()),
                                                     QString::number(free.y()), QStringLiteral("click"),
                                                     QStringLiteral("1")});
        ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 10000))
            << "the window manager gave the main window the focus";
        ASSERT_TRUE(sheet->isVisible());
    }
    if (row.typed)
        QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    else
        quit->trigger();
    // A quit that does not come fails here instead of hanging.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(settingsShownAtTheEnd);
    EXPECT_FALSE(app.settingsSheet().state().isPresented);
    std::fflush(stdout);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST_P(X11LiveQuitFromSettings, ClosesTheSettingsAndEndsTheApp)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager (ui.X11Session)";
    if (qgetenv("TAMSEL_QUIT_SETTINGS_CHILD") == "1") {
        quitFromSettings(GetParam());
        return;
    }
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_QUIT_SETTINGS_CHILD"), QStringLiteral("1"));
    const ChildTestRun::Outcome outcome = child.direct(90000);
    EXPECT_EQ(outcome.status, QProcess::NormalExit) << outcome.output.toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(X11LiveQuits, X11LiveQuitFromSettings,
                         ::testing::Values(QuitRow{"ctrl_q_typed", true}, QuitRow{"menu_command", false},
                                           QuitRow{"ctrl_q_typed_in_the_main_window", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
