/*
 * Puts a browser and the app on one display and checks the monitor's frame capture against which
 * window is active. The fixture loads a page through the tools, starts the app, and keeps the id
 * of the app's window once that window is active. Both tests make a chrome_read call, then
 * framesAfterTheStep marks its operation as a browser step and starts a capture whose pictures
 * land in a list. With the browser in view one PNG is expected, with it minimized none, and the
 * active window must still be the app's afterwards.
 */
#include "LiveChromeTools.h"
#include "agent/calls/UIAutomationLock.h"
#include "monitor/ChromeFrames.h"
#include "monitor/ChromePreview.h"
#include "support/EventPump.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

// The step thumbnail of the app's monitor beside the real Tamsel window, with
// a window manager on the browser's display: the picture is taken while the
// browser shows the tab, and the browser is never raised or focused for it.

namespace {

using namespace tooltest;

class ChromeThumbnail : public livechrome::Tools {
protected:
    QTemporaryDir appHome;
    QString tamselWindow;

    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
        // GTEST_SKIP and FAIL inside startChrome return only from startChrome, so the outcome has
        // to be asked for here, or setup would go on without a browser.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(browser.manageWindows());
        call(QStringLiteral("chrome_navigate"), {{"url", url("second.html")}});

        // The app in a home of its own, so that it shares nothing with the tools under test.
        QProcessEnvironment environment;
        const QString home = appHome.path();
        for (const char* folder : {"/runtime", "/config", "/data", "/cache"})
            QDir().mkpath(home + QLatin1String(folder));
        // The XDG rules want the runtime directory open to its owner alone (0700), and mkpath
        // leaves the mode to the umask.
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        ASSERT_TRUE(browser.startBeside(QStringLiteral(TAMSEL_BIN_DIR "/Tamsel"), {}, environment));
        // Up to 120 tries with 250 ms between them, so about 30 seconds plus the queries. The id
        // is taken only under the exact name Tamsel, so a browser window that is active meanwhile
        // is passed over.
        for (int attempt = 0; attempt < 120 && tamselWindow.isEmpty(); ++attempt) {
            if (activeName() == u"Tamsel")
                tamselWindow = browser.xdotoolAnswer({QStringLiteral("getactivewindow")}).value_or(QString());
            else
                QThread::msleep(250);
        }
        ASSERT_FALSE(tamselWindow.isEmpty()) << "the Tamsel window never became the active one";
    }

    QString activeName() const
    {
        // xdotool chains the two: getwindowname names the window getactivewindow found. A failed
        // query gives an empty string, which the loop in SetUp takes as not there yet.
        return browser.xdotoolAnswer({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}).value_or(QString());
    }
    QString activeWindow() const { return browser.xdotoolAnswer({QStringLiteral("getactivewindow")}).value_or(QString()); }

    // The frame the monitor stores after the call just made, as the app's run loop asks for it.
    QStringList framesAfterTheStep()
    {
        std::optional<ChatOperation> operation = workspace->sessions().of(context).runOperation();
        EXPECT_TRUE(operation);
        if (!operation)
            return {};
        operation->extras().visualSnapshot = OperationVisualSnapshot{};
        operation->extras().visualSnapshot->source = OperationVisualSnapshot::Source::chrome;
        // The operation held here is a copy, so the snapshot reaches the session only by being set
        // again.
        workspace->sessions().of(context).setRunOperation(*operation);
        workspace->sessions().of(context).session().monitor.latestVisualOperation = operation->id;
        UIAutomationLock lock;
        lock.chromeOwner = runID;
        auto saved = std::make_shared<QStringList>();
        chromeframes::Services services;
        services.reserve = [&lock](CancellationToken token) { return lock.reserve(std::move(token)); };
        services.chromeOwner = [&lock] { return lock.chromeOwner; };
        services.request = chromepreview::screenshot(plugin);
        // Keeps the data URL for the test and answers with a made-up reference in place of a
        // stored picture.
        services.savePicture = [saved](const QString& dataURL) -> QCoro::Task<std::optional<ChatImageReference>> {
            saved->append(dataURL);
            co_return ChatImageReference{QUuid::createUuid(), QStringLiteral("frame"), ChatImageReference::Format::png};
        };
        EXPECT_TRUE(chromeframes::start(*workspace, context, std::move(services)));
        // Ends at the first picture. When none comes, the full frame timeout and 3 seconds more go
        // by and the list comes back empty.
        pumpUntil([&] { return !saved->isEmpty(); }, chromepreview::frameTimeoutMs + 3000);
        return *saved;
    }
};

TEST_F(ChromeThumbnail, TheStepThumbnailLeavesTamselTheActiveWindow)
{
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
    const QStringList frames = framesAfterTheStep();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(frames.front().startsWith(u"data:image/png;base64,"));
    // A raise or focus would have reached the window manager by now.
    QThread::msleep(800);
    EXPECT_EQ(activeWindow().toStdString(), tamselWindow.toStdString()) << activeName().toStdString();
}

TEST_F(ChromeThumbnail, ATabTheBrowserDoesNotShowGetsNoThumbnail)
{
    const QString chromeWindow =
        browser.xdotoolAnswer({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("夹具第二页")}).value_or(QString());
    ASSERT_FALSE(chromeWindow.isEmpty());
    // The search may print several ids, one to a line, and the first is taken.
    ASSERT_TRUE(browser.xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), chromeWindow.section(u'\n', 0, 0)}));
    ASSERT_TRUE(pumpUntil([&] { return activeWindow() == tamselWindow; }, 5000));
    // The page can still be read while minimized, so the empty list below doesn't come from a
    // failed call.
    EXPECT_TRUE(call(QStringLiteral("chrome_read")).contains(u"第二页的正文。"));
    EXPECT_TRUE(framesAfterTheStep().isEmpty());
    QThread::msleep(800);
    EXPECT_EQ(activeWindow().toStdString(), tamselWindow.toStdString()) << activeName().toStdString();
}

}  // namespace
