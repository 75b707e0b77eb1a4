// The user steers a run while a card of one of the reply's calls is up, or
// while its first call runs, through the window's own wiring (fake model,
// real tools): the card closes, and every call of the reply is a step in the
// reply's order telling on its header the text the model was sent for it:
// the call behind the card and the calls that never opened after it, while
// the run goes on, once it has finished and after the app started again;
// and the change review lists no file of a call that wrote nothing.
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
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/inspector/WorkbenchReviewPane.h"
#include "ui/kit/PlainText.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/LiveTurnProgressModel.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/ThinkingStepRow.h"
#include "ui/reply/OperationCodeViewer.h"
#include "ui/window/RightPane.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString steeredAway = QStringLiteral("操作尚未执行，用户已补充要求。请按最新要求继续。");

struct Sent {
    const char* name;
    const char* arguments;  // "{folder}" stands for the project folder
    std::optional<ChatOperation::State> state;  // none: the call ran and succeeded
};

struct Reply {
    const char* name;
    Access access;
    QList<Sent> calls;
    const char* card;  // the action of the card the steer comes during; none: it comes while the first call runs
};

void PrintTo(const Reply& row, std::ostream* out)
{
    *out << row.name;
}

FakeResponse calls(const QList<Sent>& sent, const QString& folder)
{
    static int made = 0;
    QJsonArray array;
    for (int i = 0; i < sent.size(); ++i) {
        QString arguments = QString::fromUtf8(sent[i].arguments);
        arguments.replace(QStringLiteral("{folder}"), folder);
        array.append(QJsonObject{{"index", i},
                                 {"id", QStringLiteral("steered_%1").arg(++made)},
                                 {"type", "function"},
                                 {"function", QJsonObject{{"name", QString::fromUtf8(sent[i].name)}, {"arguments", arguments}}}});
    }
    return scriptedcalls::events({{"tool_calls", array}}, "tool_calls");
}

// The tool messages of the first request that answered the calls, in order, and whether it took the steer in.
QStringList toldToModel(const FakeModelServer& server, bool* tookTheSteer = nullptr)
{
    for (const RecordedRequest& request : server.requests()) {
        QStringList told;
        bool steer = false;
        for (const QJsonValue& message : request.json().value(u"messages").toArray()) {
            const QJsonObject object = message.toObject();
            if (object.value(u"role").toString() == u"tool")
                told.append(object.value(u"content").toString());
            if (object.value(u"role").toString() == u"user" && object.value(u"content").toString().contains(u"改成只读 notes.txt"))
                steer = true;
        }
        if (!told.isEmpty()) {
            if (tookTheSteer)
                *tookTheSteer = steer;
            return told;
        }
    }
    return {};
}

// Sets or clears the immutable flag, which keeps root out of a folder too.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

class SteeredCallSteps : public ::testing::TestWithParam<Reply> {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        start();
        scriptedcalls::useModelOf(*workspace, server);
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/locked")));
        QFile file(folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("第一行\n");
        file.close();
        if (!setImmutable(folder + QStringLiteral("/locked"), true))
            GTEST_SKIP() << "this file system keeps no immutable folder";
        locked = true;
        workspace->setAccess(GetParam().access);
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
        if (locked)
            setImmutable(folder + QStringLiteral("/locked"), false);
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
        workspace = &app.workspace();
        view = app.view();
    }
    void restart()
    {
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
        start();
        workspace->setSelected(chat);
        view->refreshNow();
        uitest::settle();
    }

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
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }
    QWidget* shownCard() const
    {
        for (QWidget* card : view->findChildren<QWidget*>(QStringLiteral("ApprovalCard")))
            if (card->isVisible())
                return card;
        return nullptr;
    }

    QList<ThinkingStepRow*> finishedSteps()
    {
        for (CompletedThinkingTrace* trace : view->findChildren<CompletedThinkingTrace*>()) {
            if (!trace->isVisible())
                continue;
            QTest::mouseClick(trace->headerButton(), Qt::LeftButton);
            uitest::settle();
            QList<ThinkingStepRow*> steps = trace->findChildren<ThinkingStepRow*>();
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

    InspectorWorkbench* workbench() const
    {
        auto* pane = view->findChild<RightPane*>(QStringLiteral("RightPane"));
        return pane && pane->isVisible() ? qobject_cast<InspectorWorkbench*>(pane->content()) : nullptr;
    }
    // The files the change review lists for the run, by name: in the run's items and in the pane's tabs when shown.
    QStringList reviewed() const
    {
        QStringList names;
        if (const ::Run* run = lastRun())
            for (const InspectorFileItem& item : workspace->sessions().inspectorItems(*run))
                names.append(item.preview.fileName);
        if (InspectorWorkbench* shown = workbench())
            for (const QString& key : shown->reviewPane()->tabKeys())
                names.append(QStringLiteral("tab ") + key.section(u'/', -1));
        return names;
    }

    // The step shows its call and, when the call did not run through, the model's text on its header.
    static void expectStep(ThinkingStepRow* step, const Sent& sent, const QString& told)
    {
        ASSERT_TRUE(step);
        const ChatOperation& operation = step->operation();
        EXPECT_EQ(operation.state.has_value() && *operation.state != ChatOperation::State::applied, sent.state.has_value())
            << sent.name;
        if (!sent.state) {
            EXPECT_FALSE(operation.failureText()) << sent.name;
            return;
        }
        EXPECT_EQ(operation.state, sent.state) << sent.name;
        auto* header = step->findChild<QWidget*>(QStringLiteral("StepHeader"));
        ASSERT_TRUE(header);
        EXPECT_EQ(operation.failureText().value_or(QString()), told) << sent.name;
        EXPECT_EQ(header->toolTip(), plaintext::toolTip(operation.detail + QStringLiteral("\n\n") + told));
        EXPECT_TRUE(header->accessibleDescription().endsWith(told)) << header->accessibleDescription().toStdString();
        EXPECT_EQ(ThinkingStepRow::status(operation),
                  *sent.state == ChatOperation::State::failed ? QStringLiteral("失败") : QStringLiteral("已中断"));
    }
    // The code of a call that wrote nothing unfolds in its step, said as not written,
    // and opens no file in the change review; the number of such steps.
    int unfoldUnwrittenCode(const QList<ThinkingStepRow*>& steps)
    {
        int unwritten = 0;
        for (ThinkingStepRow* step : steps) {
            const ChatOperation& operation = step->operation();
            if (!operation.codePreview || !ChatOperation::changedNothing(operation.state, *operation.codePreview))
                continue;
            ++unwritten;
            EXPECT_TRUE(step->codeButton()) << operation.detail.toStdString();
            if (!step->codeButton())
                continue;
            QTest::mouseClick(step->codeButton(), Qt::LeftButton);
            uitest::settle();
            EXPECT_TRUE(reviewed().isEmpty()) << reviewed().join(u'|').toStdString();
            auto* viewer = step->findChild<OperationCodeViewer*>();
            EXPECT_TRUE(viewer && viewer->isVisible()) << operation.detail.toStdString();
            auto* note = viewer ? viewer->findChild<QLabel*>(QStringLiteral("CodeNotWritten")) : nullptr;
            EXPECT_TRUE(note && note->isVisible() && note->text() == QStringLiteral("未写入"));
            view->grab().save(uitest::grabFolder() + QStringLiteral("/steered-call-unwritten-%1.png").arg(operation.codePreview->fileName));
            QTest::mouseClick(step->codeButton(), Qt::LeftButton);
            uitest::settle();
        }
        return unwritten;
    }
    static void expectSteps(const QList<ThinkingStepRow*>& steps, const QList<Sent>& sent, const QStringList& told)
    {
        ASSERT_EQ(steps.size(), sent.size());
        ASSERT_EQ(told.size(), sent.size());
        for (int i = 0; i < sent.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(expectStep(steps[i], sent[i], told[i])) << "step " << i;
    }

    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
    bool locked = false;
};

TEST_P(SteeredCallSteps, EachCallIsAStepTellingWhatTheModelWasToldLiveFinishedAndAfterARestart)
{
    const Reply& row = GetParam();
    bool release = false;
    server.enqueue(calls(row.calls, folder));
    FakeResponse held = scriptedcalls::answer(QStringLiteral("好的，只读了 notes.txt。"));
    held.pieces.first().after = [&release] { return release; };
    server.enqueue(held);
    // Wide enough that the chat stays beside the workbench a write opens.
    view->window()->resize(1500, 900);
    uitest::settle();
    ASSERT_TRUE(scriptedcalls::send(*view, QStringLiteral("在项目里写几个文件")));

    if (row.card) {
        QWidget* card = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
        ASSERT_TRUE(card) << (lastRun() ? lastRun()->status.toStdString() : "no run");
        const std::optional<Approval> approval = workspace->sessions().shown().approval();
        ASSERT_TRUE(approval);
        EXPECT_EQ(approval->action, QString::fromUtf8(row.card));
    } else {
        // The first call's command waits for the go file, which is made once the steer is in.
        ASSERT_TRUE(pumpUntil([&] { return QFile::exists(folder + QStringLiteral("/waiting")) || ended(); }, 30000));
        ASSERT_FALSE(ended());
    }
    view->grab().save(uitest::grabFolder() + QStringLiteral("/steered-call-%1-card.png").arg(QLatin1String(row.name)));
    if (row.card && QLatin1String(row.card) == QLatin1String("新建文本文件")) {
        // While its card is up the write is offered live, as it is about to be.
        EXPECT_TRUE(reviewed().contains(QStringLiteral("a.txt"))) << reviewed().join(u'|').toStdString();
    }

    ASSERT_TRUE(scriptedcalls::send(*view, QStringLiteral("不用写了，改成只读 notes.txt")));
    if (!row.card) {
        QFile go(folder + QStringLiteral("/go"));
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(pumpUntil([&] { return !toldToModel(server).isEmpty() || ended(); }, 30000));
    bool tookTheSteer = false;
    const QStringList told = toldToModel(server, &tookTheSteer);
    EXPECT_TRUE(tookTheSteer);
    ASSERT_EQ(told.size(), row.calls.size()) << (lastRun() ? lastRun()->status.toStdString() : "no run");
    for (int i = 0; i < row.calls.size(); ++i)
        if (row.calls[i].state)
            EXPECT_EQ(told[i], steeredAway) << i;
    // The card closed with the steer, and nothing was written.
    EXPECT_FALSE(shownCard());
    EXPECT_FALSE(workspace->sessions().shown().approval());
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files) == QStringList{QStringLiteral("notes.txt")});
    EXPECT_TRUE(QDir(folder + QStringLiteral("/locked")).isEmpty());

    const ::Run* run = lastRun();
    ASSERT_TRUE(run && run->operations);
    const QList<ChatOperation> stored = *run->operations;
    ASSERT_EQ(stored.size(), row.calls.size());
    uitest::settle();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/steered-call-%1-live.png").arg(QLatin1String(row.name)));
    for (int i = 0; i < row.calls.size(); ++i) {
        if (!EngineeringSteps::isEngineeringStep(stored[i]))
            continue;
        ThinkingStepRow* live = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (live = liveStep(stored[i].id)) != nullptr; }, 10000)) << "no live step " << i;
        ASSERT_NO_FATAL_FAILURE(expectStep(live, row.calls[i], told[i])) << "live step " << i;
    }
    // No call of the reply wrote, so the change review lists no file of it.
    EXPECT_TRUE(reviewed().isEmpty()) << "live: " << reviewed().join(u'|').toStdString();

    release = true;
    ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    uitest::settle();
    EXPECT_EQ(lastRun()->status, runstatus::completed);
    const QList<ThinkingStepRow*> finished = finishedSteps();
    ASSERT_NO_FATAL_FAILURE(expectSteps(finished, row.calls, told));
    EXPECT_TRUE(reviewed().isEmpty()) << "finished: " << reviewed().join(u'|').toStdString();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/steered-call-%1.png").arg(QLatin1String(row.name)));
    // The write behind the card proposed its code and never wrote it.
    const int unwritten = unfoldUnwrittenCode(finished);
    if (row.card && QLatin1String(row.card) == QLatin1String("新建文本文件"))
        EXPECT_GE(unwritten, 1);

    restart();
    const QList<ThinkingStepRow*> restarted = finishedSteps();
    ASSERT_NO_FATAL_FAILURE(expectSteps(restarted, row.calls, told));
    EXPECT_TRUE(reviewed().isEmpty()) << "after a restart: " << reviewed().join(u'|').toStdString();
    EXPECT_EQ(unfoldUnwrittenCode(restarted), unwritten) << "after a restart";
}

constexpr auto interrupted = ChatOperation::State::interrupted;

INSTANTIATE_TEST_SUITE_P(
    Replies, SteeredCallSteps,
    ::testing::Values(
        // The write's own approval card: that call and the two after it never run.
        Reply{"AWritesApprovalCard",
              Access::ask,
              {{"write_text_file", R"({"path":"{folder}/a.txt","content":"甲"})", interrupted},
               {"read_text_file", R"({"path":"{folder}/notes.txt"})", interrupted},
               {"write_text_file", R"({"path":"{folder}/b.txt","content":"乙"})", interrupted}},
              "新建文本文件"},
        // The file-access card of a refused write: its failed step tells the model's text, not the refusal.
        Reply{"TheFileAccessCard",
              Access::full,
              {{"read_text_file", R"({"path":"{folder}/notes.txt"})", std::nullopt},
               {"write_text_file", R"({"path":"{folder}/locked/x.txt","content":"丙"})", ChatOperation::State::failed},
               {"read_text_file", R"({"path":"{folder}/notes.txt"})", interrupted}},
              "调整文件访问权限后继续？"},
        // No card: the command runs on to its end, the calls after it never open.
        Reply{"WhileACommandRuns",
              Access::full,
              {{"run_command", R"({"command":"touch waiting; while [ ! -e go ]; do sleep 0.05; done"})", std::nullopt},
               {"read_text_file", R"({"path":"{folder}/notes.txt"})", interrupted},
               {"write_text_file", R"({"path":"{folder}/b.txt","content":"乙"})", interrupted}},
              nullptr}),
    [](const ::testing::TestParamInfo<Reply>& info) { return std::string(info.param.name); });

}  // namespace
