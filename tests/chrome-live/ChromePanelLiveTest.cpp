#include "LiveChromium.h"
#include "TurnScenario.h"
#include "platform/ChromeApp.h"
#include "store/RunStatus.h"
#include "support/RawHttpServer.h"
#include "tools/ChromeTabTools.h"
#include "tools/ToolDispatcher.h"
#include "agent/AgentRuntime.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "turns/AgentTurnRequest.h"
#include "turns/ChromePanelSync.h"
#include "turns/TurnLifecycle.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

// The side panel in the real browser: a message typed in the panel becomes a
// turn of the app, the turn's approval shows in the panel and is answered
// there, and the panel keeps the conversation.

namespace {

using namespace turntest;

// The model opens address in Chrome, which asks first in the ask mode.
FakeResponse navigateCall(const QString& address)
{
    const QString arguments = QString::fromUtf8(QJsonDocument(QJsonObject{{"url", address}}).toJson(QJsonDocument::Compact));
    const QJsonArray calls{QJsonObject{
        {"index", 0},
        {"id", "call_0"},
        {"type", "function"},
        {"function", QJsonObject{{"name", "chrome_navigate"}, {"arguments", arguments}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"tool_calls", calls}}), chunk({}, "tool_calls")}));
}

class ChromePanelLive : public TurnScenario {
protected:
    LiveChromium browser;
    RawHttpServer pages;
    std::shared_ptr<ChromeTabPlugin> plugin;
    std::unique_ptr<ChromePanelSync> panel;

    void SetUp() override
    {
        TurnScenario::SetUp();
        if (const std::optional<QString> missing = LiveChromium::unavailable())
            GTEST_SKIP() << "Chromium cannot start here: " << missing->toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        ChromeTabPlugin::Setup setup = ChromeTabPlugin::Setup::standard();
        setup.helper = QStringLiteral(TAMSEL_BIN_DIR "/TamselChromeHost");
        setup.extension = QStringLiteral(TAMSEL_EXTENSION_DIR);
        setup.reveal = {};
        setup.chrome = [] { return chromeapp::program(); };
        setup.launch = {};
        plugin = std::make_shared<ChromeTabPlugin>(setup);
        plugin->prepare();
        if (!browser.start(*setup.extension, plugin->socketPath())) {
            if (browser.why().startsWith(u"chromium exited"))
                GTEST_SKIP() << "Chromium cannot start here: " << browser.why().toStdString();
            FAIL() << browser.why().toStdString();
        }
        // The agent stack again, wired to the panel and the Chrome tools as the app's turn stack does.
        turns.reset();
        AgentRuntime::Options options;
        options.callHooks.panelSession = [this] { return panel ? panel->servedSession() : std::nullopt; };
        runtime = std::make_unique<AgentRuntime>(*workspace, std::move(options));
        runtime->dispatcher().add(std::make_unique<ChromeTabTools>(plugin));
        turns = std::make_unique<TurnLifecycle>(*workspace, agentTurnOf(runtime->runner()));
        pages.route("/page.html", RawHttpServer::response(200, "text/html; charset=utf-8",
                                                          "<!doctype html><meta charset=utf-8><title>面板打开的页</title><p>好</p>"));
        panel = std::make_unique<ChromePanelSync>(*turns, plugin);
    }

    void TearDown() override
    {
        panel.reset();
        TurnScenario::TearDown();
    }

    // Keys typed into the panel page, which has the focus.
    bool press(const QStringList& keys) const
    {
        return browser.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + keys);
    }
};

TEST_F(ChromePanelLive, ATurnStartedInThePanelAndItsApprovalAnsweredThere)
{
    workspace->setAccess(Access::ask);
    server.enqueue(navigateCall(pages.baseUrl() + QStringLiteral("/page.html")));
    server.enqueue(answer({QStringLiteral("页面已打开。")}));
    panel->startPolling();

    const QString origin = QStringLiteral(TAMSEL_CHROME_EXTENSION_ORIGIN);
    browser.open(origin + QStringLiteral("panel.html"));
    ASSERT_TRUE(pumpUntil([&] { return !panel->panelSession().isEmpty(); }, 20000));
    const QString session = panel->panelSession();

    // A message that asks for work (it names an address), so the turn offers its tools.
    const QString typed = QStringLiteral("check https://example.com");
    // The panel's window (titled after the page), then the pointer over it gives it the keyboard;
    // the text box has the focus.
    ASSERT_TRUE(browser.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral("^Tamsel")}));
    pumpUntil([] { return false; }, 800);
    ASSERT_TRUE(browser.xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")}));
    ASSERT_TRUE(browser.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"),
                                 typed}));
    ASSERT_TRUE(press({QStringLiteral("Return")}));

    ASSERT_TRUE(pumpUntil([&] { return panel->panelChat().has_value(); }, 20000)) << browser.output().toStdString();
    const QUuid chat = *panel->panelChat();
    EXPECT_EQ(this->chat(chat).title, QStringLiteral("Chrome · ") + typed.left(20) + u'…');
    EXPECT_EQ(this->chat(chat).messages.first().text, typed);

    // The card waits; the panel shows it (the next syncs carry it) and its allow button answers it.
    ASSERT_TRUE(pumpUntil([&] {
        const ConversationSession* live = workspace->sessions().router().find(chat);
        return live && live->approval && live->approval->action == u"在 Chrome 打开网页";
    }, 20000)) << texts(chat).join(u'|').toStdString() << " / "
                << (server.requests().size() > 1 ? QJsonDocument(server.requests()[1].json().value(QStringLiteral("messages")).toArray().last().toObject()).toJson().toStdString() : std::string());
    // A few polls carry the card to the panel.
    pumpUntil([] { return false; }, 4 * ChromePanelSync::pollIntervalMs);
    browser.capture(qEnvironmentVariable("TAMSEL_PANEL_CAPTURE", QDir::tempPath() + QStringLiteral("/tamsel-panel.png")));
    ASSERT_TRUE(press({QStringLiteral("shift+Tab"), QStringLiteral("space")}));

    ASSERT_TRUE(settle(chat, 30000));
    EXPECT_EQ(latestRun(chat)->status, runstatus::completed);
    EXPECT_EQ(this->chat(chat).messages.last().text, QStringLiteral("页面已打开。"));
    EXPECT_EQ(panel->panelSession(), session);
    // The model was asked twice: the message, then with the page the allowed call opened.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].body.contains("面板打开的页")) << server.requests()[1].body.toStdString();
}

}  // namespace
