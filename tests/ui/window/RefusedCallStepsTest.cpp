// Calls the model made that were answered before they ran (a tool not
// offered, arguments that are no JSON object or lack a required name),
// through the window's own wiring (fake model, real tools): each is a failed
// step among the reply's other steps, in the reply's order, telling on its
// header the text the model was sent for it, while the run goes on, once it
// has finished and after the app started again.
#include "base/Async.h"
#include "../ScriptedToolCalls.h"
#include "../UiTestSupport.h"

#include "base/Text.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/InMemoryKeychain.h"
#include "ui/kit/PlainText.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/LiveTurnProgressModel.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/ThinkingStepRow.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// One scripted call. The refused flag picks which half of expectStep applies: a failed step
// carrying the model's text, or a step with no failure at all.
struct Sent {
    const char* name;
    const char* arguments;  // raw; "{path}" stands for the project file's path
    bool refused;
};

struct Reply {
    const char* name;
    QList<Sent> calls;
};

void PrintTo(const Reply& row, std::ostream* out)
{
    *out << row.name;
}

// One streamed reply holding every call of the row, in its order.
FakeResponse calls(const QList<Sent>& sent, const QString& path)
{
    // Counts on across replies, so no two calls made in this process share an id: if one process
    // runs all three rows in order, the second row gets refused_2 and refused_3.
    static int made = 0;
    QJsonArray array;
    for (int i = 0; i < sent.size(); ++i) {
        QString arguments = QString::fromUtf8(sent[i].arguments);
        // Plain text replacement inside the raw JSON, with no escaping. Arguments without the
        // placeholder, such as "" or "{}", go out as they stand.
        arguments.replace(QStringLiteral("{path}"), path);
        // The arguments travel as a string, not as a nested object, which is what lets a row send
        // an empty text or the array ["x"].
        array.append(QJsonObject{{"index", i},
                                 {"id", QStringLiteral("refused_%1").arg(++made)},
                                 {"type", "function"},
                                 {"function", QJsonObject{{"name", QString::fromUtf8(sent[i].name)}, {"arguments", arguments}}}});
    }
    return scriptedcalls::events({{"tool_calls", array}}, "tool_calls");
}

// The tool messages of the first request that answered the calls, in order.
QStringList toldToModel(const FakeModelServer& server)
{
    // The request with the user's question has no tool messages and is passed over. Stopping at
    // the first one that has them keeps the list to this reply's calls, even if later requests
    // repeat or add to them.
    for (const RecordedRequest& request : server.requests()) {
        QStringList told;
        for (const QJsonValue& message : request.json().value(u"messages").toArray())
            if (message.toObject().value(u"role").toString() == u"tool")
                told.append(message.toObject().value(u"content").toString());
        if (!told.isEmpty())
            return told;
    }
    // Empty means that no request has answered the calls yet; the test polls on this.
    return {};
}

// Runs the app twice over the same home and keychain, so what the second start shows can be held
// against what the model was told during the first.
class RefusedCallSteps : public ::testing::TestWithParam<Reply> {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        start();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::full);
        // Canonical, so that symbolic links in the temporary path are resolved before the path
        // goes into the project folder and the calls.
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("第一行\n");
        file.close();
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
        // TearDown also runs after a failed SetUp; the pointer is null until start() has set it.
        // The wait's result is ignored, so a run that hangs costs five seconds and the app is
        // still ended.
        if (workspace) {
            pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
            async::runBlocking(workspace->flushed());
        }
        started.end();
        uitest::settle();
    }

    // Both pointers lead into the app started here, so they have to be taken anew on each start.
    void start()
    {
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
    }
    void restart()
    {
        // The run has to be over and the history flushed before the app ends, since the second
        // start has only the stored history to rebuild the steps from.
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
        start();
        workspace->setSelected(chat);
        view->refreshNow();
        uitest::settle();
    }

    // The last match in stored order, or null. It points into the history, so use it before the
    // event loop runs again. The name needs its leading colons because ::testing::Test has a
    // member called Run.
    const ::Run* lastRun() const
    {
        const ::Run* found = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == chat)
                found = &stored;
        return found;
    }
    bool ended() const
    {
        const ::Run* run = lastRun();
        // A chat without a run counts as not ended, so a wait begun before the run exists does not
        // pass early.
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }

    // The step rows of the finished trace, its trace unfolded, top to bottom.
    QList<ThinkingStepRow*> finishedSteps()
    {
        for (CompletedThinkingTrace* trace : view->findChildren<CompletedThinkingTrace*>()) {
            if (!trace->isVisible())
                continue;
            // Clicks without asking whether the trace is already unfolded, so call this once per
            // started app.
            QTest::mouseClick(trace->headerButton(), Qt::LeftButton);
            uitest::settle();
            QList<ThinkingStepRow*> steps = trace->findChildren<ThinkingStepRow*>();
            // findChildren follows the object tree, not the screen. Mapping each row to the trace
            // makes heights comparable even for rows with different parents.
            std::sort(steps.begin(), steps.end(), [trace](ThinkingStepRow* a, ThinkingStepRow* b) {
                return a->mapTo(trace, QPoint()).y() < b->mapTo(trace, QPoint()).y();
            });
            return steps;
        }
        return {};
    }
    ThinkingStepRow* liveStep(const QUuid& id) const
    {
        for (LiveTurnProgressView* live : view->findChildren<LiveTurnProgressView*>())
            for (ThinkingStepRow* step : live->stepRows())
                if (step->isVisible() && step->operation().id == id)
                    return step;
        return nullptr;
    }

    // Step and call agree: a refused call's step tells what the model was told, on its header too.
    static void expectStep(ThinkingStepRow* step, const Sent& sent, const QString& told)
    {
        ASSERT_TRUE(step);
        const ChatOperation& operation = step->operation();
        EXPECT_TRUE(operation.detail.startsWith(QString::fromUtf8(sent.name))) << operation.detail.toStdString();
        // A call that ran may be in any state but failed, and must carry no failure text.
        if (!sent.refused) {
            EXPECT_NE(operation.state, ChatOperation::State::failed) << sent.name;
            EXPECT_FALSE(operation.failureText()) << sent.name;
            return;
        }
        auto* header = step->findChild<QWidget*>(QStringLiteral("StepHeader"));
        ASSERT_TRUE(header);
        // The model gets the whole message while the step keeps a trimmed and shortened one, so
        // the same cut is made here before comparing.
        const QString expected = text::shortened(text::trimmed(told), ChatOperation::failureTextLongest);
        EXPECT_EQ(operation.failureText().value_or(QString()), expected) << sent.name;
        EXPECT_EQ(header->toolTip(), plaintext::toolTip(operation.detail + QStringLiteral("\n\n") + expected));
        EXPECT_TRUE(header->accessibleDescription().endsWith(expected)) << header->accessibleDescription().toStdString();
        EXPECT_EQ(ThinkingStepRow::status(operation), QStringLiteral("失败"));
    }
    static void expectSteps(const QList<ThinkingStepRow*>& steps, const QList<Sent>& sent, const QStringList& told)
    {
        // Sizes first, as the loop indexes all three lists by the same i. With no visible trace,
        // steps is empty and this fails.
        ASSERT_EQ(steps.size(), sent.size());
        ASSERT_EQ(told.size(), sent.size());
        for (int i = 0; i < sent.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(expectStep(steps[i], sent[i], told[i])) << "step " << i;
    }

    // Members are destroyed in reverse order, so the started app's home goes before the keychain
    // and the server declared above it.
    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
};

TEST_P(RefusedCallSteps, EachCallIsAStepInTheReplysOrderTellingWhatTheModelWasToldLiveFinishedAndAfterARestart)
{
    const Reply& row = GetParam();
    bool release = false;
    server.enqueue(calls(row.calls, folder + QStringLiteral("/notes.txt")));
    FakeResponse held = scriptedcalls::answer(QStringLiteral("有几个调用没有执行，原因已写明。"));
    // Until release is set, the answer stops after its first piece, which keeps the run live while
    // the live steps are checked.
    held.pieces.first().after = [&release] { return release; };
    server.enqueue(held);
    // A failed project action's receipt may ask for one more round.
    server.enqueue(scriptedcalls::answer(QStringLiteral("构建参数有误，没有构建。")));
    ASSERT_TRUE(scriptedcalls::send(*view, QStringLiteral("读一下项目里的 notes.txt 再构建")));

    // The model has been told; the run waits for its answer.
    ASSERT_TRUE(pumpUntil([&] { return !toldToModel(server).isEmpty() || ended(); }, 30000));
    const QStringList told = toldToModel(server);
    // The wait above also ends when the run does, so a run that ended without answering the calls
    // fails here with its status.
    ASSERT_EQ(told.size(), row.calls.size()) << (lastRun() ? lastRun()->status.toStdString() : "no run");
    const ::Run* run = lastRun();
    ASSERT_TRUE(run && run->operations);
    // A copy, because the waits below run the event loop and the history may change meanwhile.
    // Index i now names the same call in the row, the stored operations and the told texts.
    const QList<ChatOperation> stored = *run->operations;
    ASSERT_EQ(stored.size(), row.calls.size());
    for (int i = 0; i < row.calls.size(); ++i) {
        // Operations of other kinds are not looked for in the live view; the finished trace below
        // is checked for every call.
        if (!EngineeringSteps::isEngineeringStep(stored[i]))
            continue;
        ThinkingStepRow* live = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (live = liveStep(stored[i].id)) != nullptr; }, 10000)) << "no live step " << i;
        ASSERT_NO_FATAL_FAILURE(expectStep(live, row.calls[i], told[i])) << "live step " << i;
    }

    release = true;
    ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    uitest::settle();
    ASSERT_NO_FATAL_FAILURE(expectSteps(finishedSteps(), row.calls, told));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/refused-call-%1.png").arg(QLatin1String(row.name)));

    // The told texts still come from the first start, so a step whose text was lost or altered in
    // storage fails here.
    restart();
    ASSERT_NO_FATAL_FAILURE(expectSteps(finishedSteps(), row.calls, told));
}

// The refusals differ: "" is no JSON, ["x"] is JSON but no object, {} is an object without the
// path, and delete_everything is not offered. In the last row only step 0 runs, so a refused step
// must not displace or fail the read before it.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedCallSteps,
    ::testing::Values(
        Reply{"MissingArguments", {{"read_text_file", "", true}}},
        Reply{"InvalidArgumentsBeforeARead", {{"build_project", "[\"x\"]", true}, {"read_text_file", "{\"path\":\"{path}\"}", false}}},
        Reply{"AReadBeforeAToolNotOffered",
              {{"read_text_file", "{\"path\":\"{path}\"}", false}, {"delete_everything", "{}", true}, {"read_text_file", "{}", true}}}),
    [](const ::testing::TestParamInfo<Reply>& info) { return std::string(info.param.name); });

}  // namespace
