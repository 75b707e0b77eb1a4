/*
 * Checks that a card of a Chrome task is announced on the desktop while the app's window is not
 * active, and how the notice words it. Two tests need a session bus: each runs again in a child
 * process through runChild, where the app sends its Notify calls to a NotificationService living
 * in the same thread. Nothing arrives there until events are pumped, so the expectations on
 * recorded calls follow a wait. The other two tests call ChromeCardAttention::body directly and
 * need neither bus nor app.
 */
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/ChildTestRun.h"
#include "support/EventPump.h"
#include "support/LoadedWorkspace.h"

#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "platform/AppPaths.h"
#include "platform/DesktopNotification.h"
#include "store/ConversationActions.h"
#include "store/WorkspaceSessions.h"
#include "tools/ToolCatalogue.h"
#include "tools/ToolDispatcher.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/ChromeCardAttention.h"
#include "ui/app/TamselApp.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The freedesktop notification service as a desktop runs it: keeps each Notify it is sent.
class NotificationService : public QDBusVirtualObject {
public:
    // Holds the argument lists in order of arrival. The size is also the id of the latest
    // notification, so clearing the list starts the ids at 1 again.
    QList<QVariantList> calls;
    // What it answers GetCapabilities with; nothing: an error.
    std::optional<QStringList> capabilities = QStringList{QStringLiteral("actions"), QStringLiteral("body")};

    // Takes the service's name and path on bus.
    bool serveOn(QDBusConnection& bus)
    {
        // The object is registered before the name is taken, so a caller that finds the name finds
        // the object behind it. A failed step stops the chain.
        return bus.isConnected() && bus.registerVirtualObject(desktopnotification::path, this) &&
               bus.registerService(desktopnotification::service);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // False hands the message back to Qt as not handled.
        if (message.interface() != desktopnotification::service)
            return false;
        if (message.member() == u"GetCapabilities") {
            // Wrapped in one QVariant, the string list goes out as a single argument of the reply.
            connection.send(capabilities ? message.createReply(QVariant(*capabilities))
                                         : message.createErrorReply(QDBusError::Failed, QStringLiteral("no")));
            return true;
        }
        if (message.member() != u"Notify")
            return false;
        calls.append(message.arguments());
        // The call is appended before the reply is made, so the first notification gets id 1 and
        // the second id 2, never 0.
        connection.send(message.createReply(QVariantList{uint(calls.size())}));
        return true;
    }
    // The user clicks an action of notification id.
    void invoke(QDBusConnection& bus, uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(desktopnotification::path, desktopnotification::service,
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        bus.send(signal);
    }
};

// A chrome_navigate call of a live run in the ask mode, through the app's own dispatcher; it
// waits on its card until the card is answered.
QCoro::Task<> navigate(TamselApp& app, RunContext context, QUuid conversation, bool* done, QString* error)
{
    ToolRequest request;
    request.name = QStringLiteral("chrome_navigate");
    request.arguments = QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/")}};
    request.mode = Access::ask;
    request.useTools = true;
    request.useBrowser = true;
    request.conversation = conversation;
    ToolListRequest list;
    list.includeBrowser = true;
    const ToolDispatcher& dispatcher = app.turnStack().runtime().dispatcher();
    // The offered names come from the dispatcher's own list, asked for with the browser tools, so
    // the call is made under the names the app really offers.
    request.offered = toolcatalogue::names(dispatcher.toolDefinitions(list));
    ToolTurn turn;
    try {
        // A call that throws a std::exception still sets done, so a wait on it ends, and error
        // holds the reason. Both pointers are written after the card is answered: what they point
        // to has to live until then.
        co_await app.turnStack().runtime().dispatcher().invoke(request, turn, context);
    } catch (const std::exception& failure) {
        *error = QString::fromUtf8(failure.what());
    }
    *done = true;
}

// Raises two cards in turn, the first while the window is not active, the second while it is; the
// single recorded call at the end shows that the second was not announced.
void childBody()
{
    NotificationService service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(service.serveOn(bus));
    AppHome started;
    // A prepared bridge: the Chrome tools are offered.
    for (const QString& manifest : apppaths::chromeManifests()) {
        // Opening a file for writing does not create its folders, and a fresh home may lack them.
        QDir().mkpath(QFileInfo(manifest).absolutePath());
        QFile file(manifest);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    TamselApp& app = started.make();
    Workspace& workspace = app.workspace();
    const QUuid conversation = QUuid::createUuid();
    const RunContext context = testsupport::openedRun(workspace, conversation, QUuid::createUuid(), QStringLiteral("测试"));
    // Reads the run's session anew at each call, so the waits below see a card appear; it is empty
    // while no card is open.
    const auto card = [&] { return workspace.sessions().of(context).session().approval; };

    // Chrome is in front: the app's window is not the active one.
    bool done = false;
    QString error;
    async::launch(navigate(app, context, conversation, &done, &error));
    ASSERT_TRUE(pumpUntil([&] { return card().has_value(); }, 10000)) << error.toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !service.calls.isEmpty(); }, 10000));
    const QVariantList& call = service.calls.front();
    // The positions are those of the freedesktop Notify call: 0 the app's name, 3 the summary, 4
    // the body, 5 the actions.
    ASSERT_EQ(call.size(), 8);
    EXPECT_EQ(call[0].toString(), QStringLiteral("Tamsel"));
    EXPECT_EQ(call[3].toString(), ChromeCardAttention::summary);
    EXPECT_EQ(call[4].toString(),
              QStringLiteral("在 Chrome 打开网页：https://example.com/\n") + ChromeCardAttention::hint);
    // The notification offers its default action; clicked, the window comes to the front at the card's chat.
    const QStringList actions = call[5].toStringList();
    // Actions come as a flat list of key and label pairs, so one action takes two entries.
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions.front(), QStringLiteral("default"));
    QMainWindow* window = app.window();
    // Moves the selection away from the card's chat; otherwise the click below would have nothing
    // to change and the test would prove nothing.
    ConversationActions::of(workspace).newChat();
    ASSERT_NE(workspace.selected(), std::optional<QUuid>(conversation));
    // Another notification's action, or another action of this one, changes nothing.
    service.invoke(bus, uint(service.calls.size()) + 7, QStringLiteral("default"));
    // One Notify has come so far, so size() is 1: the line above used id 8, which was never given
    // out, and this one uses the real id 1 with a different action.
    service.invoke(bus, uint(service.calls.size()), QStringLiteral("dismiss"));
    // The condition never holds, so this pumps events for the whole 300 ms and gives a wrong
    // reaction time to show.
    pumpUntil([] { return false; }, 300);
    EXPECT_NE(workspace.selected(), std::optional<QUuid>(conversation));
    service.invoke(bus, uint(service.calls.size()), QStringLiteral("default"));
    ASSERT_TRUE(pumpUntil([&] { return workspace.selected() == std::optional<QUuid>(conversation); }, 10000));
    EXPECT_TRUE(window->isVisible());
    // The card has to be answered before the test goes on: navigate waits on it and then writes to
    // done and error in this frame.
    workspace.sessions().shownForUser().resolve(false, card()->id);
    ASSERT_TRUE(pumpUntil([&] { return done; }, 10000));

    // With the app's window in front, the card itself is in sight: nothing more is sent.
    window->show();
    window->activateWindow();
    // activateWindow only asks the window system, which may not grant it; this sets Qt's own
    // active window as well.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }, 10000));
    // Still true from the first call; without the reset the last wait would pass at once.
    done = false;
    async::launch(navigate(app, context, conversation, &done, &error));
    ASSERT_TRUE(pumpUntil([&] { return card().has_value(); }, 10000)) << error.toStdString();
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(service.calls.size(), 1);
    workspace.sessions().shownForUser().resolve(false, card()->id);
    ASSERT_TRUE(pumpUntil([&] { return done; }, 10000));
}

// A tab's title that holds markup is shown by the desktop as written: a
// service that reads markup is sent it escaped, any other as it is.
void markupChildBody()
{
    NotificationService service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(service.serveOn(bus));
    AppHome started;
    TamselApp& app = started.make();
    Workspace& workspace = app.workspace();
    const RunContext context =
        testsupport::openedRun(workspace, QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("测试"));
    // Built by hand and passed straight to cardShown, so no tool call waits on this card and
    // nobody has to answer it.
    Approval card;
    card.action = QStringLiteral("读取当前 Chrome 网页");
    card.target = QStringLiteral("<b>x</b> & <img src=\"/dev/zero\">");
    struct Row {
        const char* name;
        std::optional<QStringList> capabilities;
        QString shown;
    };
    const QString escaped = QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=&quot;/dev/zero&quot;&gt;");
    // The second and third rows expect the same text: a service that answers GetCapabilities with
    // an error is treated as one that does not read markup.
    const Row rows[] = {
        {"readsMarkup", QStringList{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")},
         escaped},
        {"plainBodies", QStringList{QStringLiteral("actions"), QStringLiteral("body")}, card.target},
        {"noCapabilities", std::nullopt, card.target},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The wait below counts to two, so calls of an earlier row must not be left in the list.
        service.calls.clear();
        service.capabilities = row.capabilities;
        // A new object for each row, made after the capabilities are set, cannot carry over what
        // the service answered in the row before.
        ChromeCardAttention attention(workspace, nullptr, {});
        // No events are pumped between these two calls, so the second may come while the answer on
        // capabilities is still pending; both have to be sent, with the same body.
        attention.cardShown(context, card);
        attention.cardShown(context, card);
        ASSERT_TRUE(pumpUntil([&] { return service.calls.size() == 2; }, 10000));
        for (const QVariantList& call : service.calls)
            EXPECT_EQ(call[4].toString().toStdString(),
                      (QStringLiteral("读取当前 Chrome 网页：") + row.shown + u'\n' + ChromeCardAttention::hint).toStdString());
    }
}

void runChild(const char* body)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "dbus-run-session is missing";
    QTemporaryDir home;
    const ChildTestRun child(home.path(), QStringLiteral("TAMSEL_ATTENTION_CHILD"), QString::fromLatin1(body));
    const ChildTestRun::Outcome outcome = child.underSessionBus(false, 120000);
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    // The exit code alone is not enough: gtest also returns 0 when its filter matches nothing or
    // the test is skipped, and then reports 0 tests passed.
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

// A card of a Chrome task tells the desktop while another window covers the app.
TEST(ChromeCardAttention, ACardOfAChromeTaskIsAnnouncedWhileTheAppIsCovered)
{
    // Set in the child, which runs the body here; without this branch the child would start a
    // child of its own.
    if (qgetenv("TAMSEL_ATTENTION_CHILD") == "notify") {
        childBody();
        return;
    }
    runChild("notify");
}

TEST(ChromeCardAttention, MarkupInTheTargetIsShownAsWritten)
{
    if (qgetenv("TAMSEL_ATTENTION_CHILD") == "markup") {
        markupChildBody();
        return;
    }
    runChild("markup");
}

// The login hand-off's card has its own buttons, and its notification names them.
TEST(ChromeCardAttention, TheLoginHandOffNamesItsOwnButtons)
{
    // The flag decides the ending: this card sets loginHandoff, the one below leaves it at its
    // default.
    Approval login;
    login.action = QStringLiteral("请在 Chrome 中完成登录或验证");
    login.loginHandoff = true;
    EXPECT_TRUE(ChromeCardAttention::body(login).endsWith(u"在对话中选择「停止任务」或「已完成，继续」。"));
    Approval card;
    card.action = QStringLiteral("读取当前 Chrome 网页");
    EXPECT_TRUE(ChromeCardAttention::body(card).endsWith(u"在对话中选择「允许」或「拒绝」。"));
}

// The notice names the card's action and target tab whole, or cut to 120
// characters and marked with "…".
TEST(ChromeCardAttention, TheNoticeMarksWhereItCutsTheTabsName)
{
    // action comes last with a default, so a row may leave it out; longReason alone gives its own.
    struct Row {
        const char* name;
        QString target;
        QString named;
        QString action = QStringLiteral("读取当前 Chrome 网页");
    };
    // 21 characters and 120 more make 141, so the cut keeps the first 21 and 99 of the rest.
    const QString address = QStringLiteral("https://shop.example/") + QString(120, u'a');
    const QString reason = QStringLiteral("请登录") + QString(10'000, u'录');
    // The limit holds for action and target separately: 120 characters stay whole, 121 lose one
    // and gain the mark. With an empty target the colon goes too.
    const Row rows[] = {
        {"none", QString(), QStringLiteral("读取当前 Chrome 网页\n")},
        {"shortTitle", QStringLiteral("购物车"), QStringLiteral("读取当前 Chrome 网页：购物车\n")},
        {"titleOf120", QString(120, u'页'), QStringLiteral("读取当前 Chrome 网页：") + QString(120, u'页') + u'\n'},
        {"titleOf121", QString(121, u'页'), QStringLiteral("读取当前 Chrome 网页：") + QString(120, u'页') + QStringLiteral("…\n")},
        {"longAddress", address, QStringLiteral("读取当前 Chrome 网页：") + address.left(120) + QStringLiteral("…\n")},
        {"longReason", QStringLiteral("购物车"), reason.left(120) + QStringLiteral("…：购物车\n"), reason},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Approval card;
        card.action = row.action;
        card.target = row.target;
        // The hint follows in the body, so only its start is compared; the newline ending each
        // expected text catches a missing or an extra mark.
        EXPECT_TRUE(ChromeCardAttention::body(card).startsWith(row.named)) << ChromeCardAttention::body(card).toStdString();
    }
}

}  // namespace
