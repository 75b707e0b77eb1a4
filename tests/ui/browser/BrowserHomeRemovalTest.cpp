// The in-app browser's web engine keeps its profile in the app's data folder
// and writes there on threads of its own, also as the app's pages close: a
// test's home in which it showed a page is gone for good once the test ends.
#include "../UiTestSupport.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/TamselApp.h"
#include "ui/window/DesktopView.h"
#include "web/Browser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <ostream>

namespace {

struct HomeRow {
    const char* name;
    bool loadPage;  // else the workbench opened beside a chat, its browser on a new tab
    friend void PrintTo(const HomeRow& row, std::ostream* out) { *out << row.name; }
};

class BrowserHomeRemoval : public testing::TestWithParam<HomeRow> {};

TEST_P(BrowserHomeRemoval, LeavesNothingOnceTheHomeWent)
{
    // The engine's profile is made once per process, in the home of the test that first needs it.
    for (const QObject* child : QCoreApplication::instance()->children())
        if (qobject_cast<const QWebEngineProfile*>(child))
            GTEST_SKIP() << "the browser's profile was made by an earlier test of this process";
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QString home;
    {
        AppHome started;
        home = started.home.path();
        History history = History::fallback();
        history.conversations = {uitest::conversation(
            QStringLiteral("航海日志"), {uitest::message(true, QStringLiteral("你好")), uitest::message(false, QStringLiteral("你好！"))})};
        history.selected = history.conversations.first().id;
        started.writeHistory(history);
        TamselApp& app = started.start();
        DesktopView* view = app.view();
        ASSERT_TRUE(view);
        view->window()->resize(1280, 800);
        view->window()->show();
        uitest::settle();
        if (GetParam().loadPage) {
            const QString page = started.home.writeFile(QStringLiteral("page.html"), "<html><body>页面</body></html>");
            Browser& browser = app.turnStack().browser();
            browser.beginTask();
            async::runBlocking(browser.open(QUrl::fromLocalFile(page), true));
            browser.endTask();
        } else {
            view->toggleRightPane();
        }
        uitest::settle();
        ASSERT_TRUE(QFileInfo::exists(home + QStringLiteral("/.local/share"))) << "the home holds the app's data";
        async::runBlocking(app.workspace().flushed());
    }
    // What the engine's threads still do after the app and its home went.
    pumpUntil([] { return false; }, 1500);
    EXPECT_FALSE(QFileInfo::exists(home)) << home.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, BrowserHomeRemoval,
                         testing::Values(HomeRow{"workbench_opened", false}, HomeRow{"page_loaded", true}),
                         [](const testing::TestParamInfo<HomeRow>& info) { return std::string(info.param.name); });

}  // namespace
