// A failed tool call of each family, through the window's own wiring (fake
// model, real tools): the step tells the user, on its header's tooltip and
// accessible description, the error text the model was given for it, while
// the run goes on, once it has finished and after the app started again.
#include "base/Async.h"
#include "../ScriptedToolCalls.h"
#include "../UiTestSupport.h"

#include "base/Text.h"
#include "mcp/MCPTools.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/AppTurnStack.h"
#include "ui/kit/PlainText.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/ThinkingStepRow.h"

#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The path starts from the test data folder fixed at compile time; cleanPath folds the ".." steps
// away so the server gets a plain path.
QString fakeMCPServer()
{
    return QDir::cleanPath(QStringLiteral(TAMSEL_TEST_DATA "/../../mcp/data/fake-stdio-server.sh"));
}

// One row of the suite: what the user asks, the call the scripted model answers with, and whether
// the failure is also looked for on the live card. A "path" argument is written relative to the
// project folder, and the test puts the folder in front of it.
struct Family {
    const char* name;
    const char* ask;
    const char* tool;  // empty: the MCP server's alpha
    QJsonObject arguments;
    bool engineering;  // shown among the live card's recent steps
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const Family& row, std::ostream* out)
{
    *out << row.name;
}

// The text of the tool message the model was sent for its first call.
std::optional<QString> toldToModel(const FakeModelServer& server)
{
    // The first message with the role "tool" wins. Until a request has carried one the answer is
    // nullopt, which the test's wait reads as "not told yet".
    for (const RecordedRequest& request : server.requests())
        for (const QJsonValue& message : request.json().value(u"messages").toArray())
            if (message.toObject().value(u"role").toString() == u"tool")
                return message.toObject().value(u"content").toString();
    return std::nullopt;
}

// Runs one app against the scripted model server. The stack, workspace and view pointers belong to
// the app that start() last launched, so after started.end() they must not be used until start()
// has filled them again.
class StepFailureText : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        start();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::full);
        // canonicalPath resolves links in the temporary home, so the project folder has one
        // spelling in the history and in the tool arguments.
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The new chat is expected to be selected at once, so its id can be read from selected().
        // The id is kept because lastRun() and restart() find the chat by it.
        ConversationActions::of(*workspace).newChat();
        chat = *workspace->selected();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
            history.directory = StoredUrl::fromLocalPath(folder, true);
        });
        view->refreshNow();
        uitest::settle();
    }
    void TearDown() override
    {
        // A running turn gets up to five seconds to leave the router, and pending writes are
        // flushed before the app goes away. The pointer is null if start() never filled it.
        if (workspace) {
            pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
            async::runBlocking(workspace->flushed());
        }
        started.end();
        uitest::settle();
    }

    void start()
    {
        TamselApp& app = started.start(&keychain);
        stack = &app.turnStack();
        workspace = &app.workspace();
        view = app.view();
    }
    // Ends the app and starts it again on the same fixture. The history must be flushed before the
    // end, since the second app can show only what was stored.
    void restart()
    {
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
        start();
        // The chat is selected by its kept id, so the test does not depend on which chat the new
        // app opens with.
        workspace->setSelected(chat);
        view->refreshNow();
        uitest::settle();
    }

    // Gives the function name the model has to call. The MCP name contains the id of a server
    // saved at run time, so it cannot stand in the table, and this must run before the scripted
    // call is queued.
    QString toolName()
    {
        const Family& row = GetParam();
        if (*row.tool)
            return QString::fromLatin1(row.tool);
        MCPTools& mcp = stack->mcp();
        // isError inside a result is how MCP reports a tool that ran and failed, so the text in
        // content is the error the model should get.
        const QString result = QStringLiteral(
            "\"result\":{\"isError\":true,\"content\":[{\"type\":\"text\",\"text\":\"配额已用完：alpha 今日最多调用 3 次\"}]}");
        const MCPServer saved = async::runBlocking(mcp.saveLocal(std::nullopt, QStringLiteral("Fake"),
                                                                 QUrl::fromLocalFile(fakeMCPServer()),
                                                                 {QStringLiteral("raw"), logs.filePath(QStringLiteral("lines.log")), result}));
        async::runBlocking(mcp.discover(saved.id));
        return MCPTools::functionName(saved.id, QStringLiteral("alpha"));
    }

    // The walk does not stop at the first match, so the chat's last stored run wins. The pointer
    // aims into the history; ask again after pumping events instead of keeping it.
    const ::Run* lastRun() const
    {
        const ::Run* found = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == chat)
                found = &stored;
        return found;
    }
    // An empty router alone would also be true before the run began, so a stored run with a status
    // that is no longer live is needed too.
    bool ended() const
    {
        const ::Run* run = lastRun();
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }

    // The finished trace's step row of the failed call, its trace unfolded.
    ThinkingStepRow* finishedStep()
    {
        // Hidden traces are skipped. Step rows are looked up only after the click on the header
        // and a settle; a trace without a failed step leads on to the next one.
        for (CompletedThinkingTrace* trace : view->findChildren<CompletedThinkingTrace*>()) {
            if (!trace->isVisible())
                continue;
            QTest::mouseClick(trace->headerButton(), Qt::LeftButton);
            uitest::settle();
            for (ThinkingStepRow* step : trace->findChildren<ThinkingStepRow*>())
                if (step->operation().state == ChatOperation::State::failed)
                    return step;
        }
        return nullptr;
    }
    // Clicks nothing and returns nullptr while no failed step is visible, so it can be polled.
    ThinkingStepRow* liveStep() const
    {
        for (LiveTurnProgressView* live : view->findChildren<LiveTurnProgressView*>())
            for (ThinkingStepRow* step : live->stepRows())
                if (step->isVisible() && step->operation().state == ChatOperation::State::failed)
                    return step;
        return nullptr;
    }

    // The header of the step says what the model was told, below the step's technical line.
    static void expectTells(ThinkingStepRow* step, const QString& told)
    {
        // A fatal assertion leaves only this helper, so callers that must stop as well wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(step);
        auto* header = step->findChild<QWidget*>(QStringLiteral("StepHeader"));
        ASSERT_TRUE(header);
        // The step shows a trimmed and shortened form of the model's text, so the expectation is
        // cut by the same limit.
        const QString expected = text::shortened(text::trimmed(told), ChatOperation::failureTextLongest);
        EXPECT_EQ(step->operation().failureText().value_or(QString()), expected);
        EXPECT_EQ(header->toolTip(), plaintext::toolTip(step->operation().detail + QStringLiteral("\n\n") + expected));
        // An error of up to 200 characters must stand whole at the end of the description, as
        // left(200) then returns all of it. Above 1000 characters the ending is not checked.
        EXPECT_TRUE(header->accessibleDescription().endsWith(expected.left(200)) || expected.size() > 1000)
            << header->accessibleDescription().toStdString();
        EXPECT_TRUE(header->accessibleDescription().startsWith(step->operation().detail));
        EXPECT_EQ(ThinkingStepRow::status(step->operation()), QStringLiteral("失败"));
    }

    FakeModelServer server;
    // Belongs to the fixture and not to the app, so both launches see the same entries.
    InMemoryKeychain keychain;
    AppHome started;
    QTemporaryDir logs;
    AppTurnStack* stack = nullptr;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
};

TEST_P(StepFailureText, TheStepTellsTheErrorTheModelWasGivenLiveFinishedAndAfterARestart)
{
    const Family& row = GetParam();
    const QString name = toolName();
    QJsonObject arguments = row.arguments;
    if (arguments.contains(u"path"))
        arguments.insert(QStringLiteral("path"), folder + arguments.value(u"path").toString());
    bool release = false;
    server.enqueue(scriptedcalls::toolCall(name, arguments));
    FakeResponse held = scriptedcalls::answer(QStringLiteral("没能做成，原因已写明。"));
    // The first piece of the second answer waits for release, which keeps the run live while the
    // live card is examined.
    held.pieces.first().after = [&release] { return release; };
    server.enqueue(held);
    ASSERT_TRUE(scriptedcalls::send(*view, QString::fromUtf8(row.ask)));

    // The model has been told; the run waits for its answer.
    ASSERT_TRUE(pumpUntil([&] { return toldToModel(server).has_value() || ended(); }, 30000));
    // The wait before this also stops when the run ends, so a call that never reached the model
    // fails here with the run's status and the request count.
    const std::optional<QString> told = toldToModel(server);
    ASSERT_TRUE(told) << "the call was not answered: " << (lastRun() ? lastRun()->status.toStdString() : "no run") << " "
                      << server.requests().size();
    ASSERT_FALSE(told->trimmed().isEmpty());
    const ::Run* run = lastRun();
    ASSERT_TRUE(run && run->operations && !run->operations->isEmpty());
    ASSERT_EQ(run->operations->last().state, ChatOperation::State::failed) << told->toStdString();
    // Rows without a recent step on the live card are checked only in the finished trace.
    if (row.engineering) {
        ThinkingStepRow* live = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (live = liveStep()) != nullptr; }, 10000)) << "no live step";
        expectTells(live, *told);
    }
    release = true;
    ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    uitest::settle();
    ASSERT_NO_FATAL_FAILURE(expectTells(finishedStep(), *told));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/step-failure-%1.png").arg(QLatin1String(row.name)));

    // The text was captured before the restart, so the reloaded step is compared with what the
    // model really received.
    restart();
    ASSERT_NO_FATAL_FAILURE(expectTells(finishedStep(), *told));
}

// The last argument names each instance after its row, such as Shell; GoogleTest wants these names
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Families, StepFailureText,
    ::testing::Values(
        Family{"Files", "读一下项目里的 missing.txt", "read_text_file", {{"path", "/missing.txt"}}, true},
        Family{"Shell", "读一下终端里的输出", "read_terminal_output", {}, true},
        Family{"Project", "构建一下这个项目", "build_project", {}, true},
        Family{"MCP", "用 mcp 工具 alpha 试一下", "", {{"x", "1"}}, false},
        Family{"Web", "读一下这个网页 http://127.0.0.1:9/", "fetch_webpage", {{"url", "http://127.0.0.1:9/"}}, false}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
