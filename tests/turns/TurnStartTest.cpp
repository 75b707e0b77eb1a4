/*
 * Checks how a turn begins: what a start changes in the conversation, when it is refused, what the
 * request and the run record contain, and how the composer's draft becomes a queued turn. Most
 * tests walk a table of rows on one shared workspace, so each row makes its own conversation and
 * clears what it left behind. Turns go in through start, startSession or submit, and the results
 * are read back from the workspace history, the live sessions and the fake server's recorded
 * requests.
 */
#include "TurnScenario.h"

#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/RunStatus.h"

#include <QFile>
#include <QJsonObject>

using namespace turntest;

namespace {

// Adds builders for turns and the model choice to the scenario. Its members are public because the
// table rows set up their cases from lambdas that get the fixture by reference.
class TurnStart : public TurnScenario {
public:
    // The text serves as message, request text and title alike, so a test can tell from any of
    // them which turn it sees. Connection, model and preferences stay unset; a test that needs
    // them fills them in.
    QueuedTurn turnFor(const QUuid& conversation, const QString& text)
    {
        QueuedTurn turn;
        turn.conversation = conversation;
        turn.message = Message::make(true, text);
        turn.message.extras().requestText = text;
        turn.title = text;
        return turn;
    }
    ModelChoice choice() const { return ModelChoice{connection, QStringLiteral("test-model")}; }
    QCoro::Task<> nothing(RunContext) { co_return; }
};

// A run body that finishes without doing anything. The run still counts as live when startSession
// returns, which is what the live-run row below relies on.
QCoro::Task<> idle(RunContext)
{
    co_return;
}

TEST_F(TurnStart, OnlyTheFirstMessageOfAPlainChatNamesIt)
{
    struct Row {
        const char* name;
        bool group;
        bool earlierMessage;
        QString title;
    };
    const Row rows[] = {
        {"a new chat takes the turn's title", false, false, QStringLiteral("第一句话")},
        {"a group chat keeps its title", true, false, QStringLiteral("群聊")},
        {"a later message changes nothing", false, true, QStringLiteral("群聊")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QUuid id = newConversation(QStringLiteral("群聊"));
        workspace->modifyHistory([&](History& history) {
            Conversation* chat = history.conversation(id);
            // The member list is set but empty: its presence alone makes this a group chat, and
            // the title "群聊" must survive.
            if (row.group)
                chat->groupMembers = QList<GPTProfile>{};
            if (row.earlierMessage)
                chat->messages.append(Message::make(true, QStringLiteral("早先")));
        });
        // A local answer keeps the model out of it.
        SpecialTurn local;
        // Start gets no model choice here, and without a model or a local answer it would be
        // refused, as the next test shows. This answer is therefore what lets the turn through.
        local.answer = [](const QueuedTurn&, const std::optional<ModelChoice>&) {
            return QList<Message>{Message::make(false, QStringLiteral("本机答复"))};
        };
        turns->addSpecialTurn(local);
        ASSERT_TRUE(async::runBlocking(turns->start(turnFor(id, QStringLiteral("第一句话")), std::nullopt)));
        EXPECT_EQ(chat(id).title, row.title);
        EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("本机答复"));
        // A local answer is complete when start returns, so no session may remain and no settle is
        // needed.
        EXPECT_FALSE(isLive(id));
    }
}

TEST_F(TurnStart, ARefusedOrUnsavedStartLeavesTheHistoryAsItWas)
{
    struct Row {
        const char* name;
        std::function<void(TurnStart&, const QUuid&)> setup;
        bool withChoice;
    };
    const Row rows[] = {
        {"no model and no local answer", [](TurnStart&, const QUuid&) {}, false},
        {"an archived conversation",
         [](TurnStart& t, const QUuid& id) {
             // Only the archived flag changes, so the refusal can't come from a missing model:
             // this row passes one.
             t.workspace->modifyHistory([&](History& history) { history.conversation(id)->archived = true; });
         },
         true},
        {"a conversation with a live run",
         [](TurnStart& t, const QUuid& id) {
             t.turns->startSession(id, QStringLiteral("占位"), false, false, [](RunContext c) { return idle(c); });
             // A failed ASSERT leaves just this lambda, not the test. Without a live run the row
             // would try an ordinary start.
             ASSERT_TRUE(t.isLive(id));
         },
         true},
        {"the save fails", [](TurnStart& t, const QUuid&) { t.failWrites = true; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QUuid id = newConversation(QStringLiteral("原标题"));
        row.setup(*this, id);
        const QueuedTurn turn = turnFor(id, QStringLiteral("新问题"));
        // The turn also sits in the queue, so a start that took it out before being refused or
        // failing to save would show in the comparison below.
        workspace->modifyHistory([&](History& history) { history.queuedTurns = QList<QueuedTurn>{turn}; });
        // A copy taken after the row's setup, so the setup's own changes don't count as
        // differences.
        const History before = workspace->history();
        std::optional<ModelChoice> model;
        if (row.withChoice)
            model = choice();
        EXPECT_FALSE(async::runBlocking(turns->start(turn, model)));
        EXPECT_EQ(chat(id).messages, before.conversation(id)->messages);
        EXPECT_EQ(chat(id).title, QStringLiteral("原标题"));
        EXPECT_EQ(workspace->history().queuedTurns, before.queuedTurns);
        // Writes must work again before the next row changes the history.
        failWrites = false;
        // Rows that never got a run pass at once; the row with the placeholder run waits for it to
        // end, so that it doesn't reach into the next row.
        ASSERT_TRUE(!latestRun(id) || settle(id));
        workspace->setNotice(std::nullopt);
    }
}

// Stored preferences that do not decode (an unknown level, a missing key)
// are read as the default: the turn runs as one without preferences would.
TEST_F(TurnStart, StoredPreferencesThatDoNotDecodeAreReadAsTheDefault)
{
    // Runs one whole turn and returns the request body without its messages, leaving the settings
    // to compare. It uses EXPECT throughout because ASSERT can't be used in a function that
    // returns a value.
    const auto sentBody = [&](std::optional<QJsonObject> preferences) {
        const QUuid id = newConversation();
        QueuedTurn turn = turnFor(id, QStringLiteral("你好"));
        turn.connectionID = connection.id;
        turn.model = QStringLiteral("test-model");
        turn.preferences = preferences;
        server.enqueue(answer({QStringLiteral("你好！")}));
        const qsizetype before = server.requests().size();
        EXPECT_TRUE(async::runBlocking(turns->start(turn, choice())));
        EXPECT_TRUE(settle(id));
        const ::Run* run = latestRun(id);
        EXPECT_TRUE(run && run->status == runstatus::completed) << (run ? run->status.toStdString() : "no run");
        EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("你好！"));
        // The count from before the start tells a new request from an older one. If none arrived,
        // the result is an empty object rather than the previous row's body.
        QJsonObject body = server.requests().size() > before ? server.requests().last().json() : QJsonObject();
        body.remove(QStringLiteral("messages"));
        return body;
    };
    // The body without preferences is the yardstick for the rows. It must not be empty, or rows
    // that sent nothing would match it too.
    const QJsonObject plain = sentBody(std::nullopt);
    ASSERT_FALSE(plain.isEmpty());
    struct Row {
        const char* name;
        QJsonObject stored;
    };
    const Row rows[] = {
        {"unknown_level", QJsonObject{{"effort", "extreme"}, {"fastMode", false}}},
        {"missing_fast_mode", QJsonObject{{"effort", "high"}}},
        {"missing_level", QJsonObject{{"fastMode", true}}},
        {"level_of_another_type", QJsonObject{{"effort", 3}, {"fastMode", false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sentBody(row.stored), plain);
        // No notice counts as an empty string and passes; a notice is allowed as long as it
        // doesn't mention "effort".
        EXPECT_FALSE(workspace->notice().value_or(QString()).contains(QStringLiteral("effort")));
    }
}

TEST_F(TurnStart, TheRunRecordNamesItsRequestAndAPlainTurnSteers)
{
    const QUuid id = newConversation();
    server.enqueue(answer({QStringLiteral("进度如下")}));
    ASSERT_TRUE(async::runBlocking(turns->start(turnFor(id, QStringLiteral("查看任务进度")), choice())));
    ASSERT_TRUE(isLive(id));
    // Steering, frame and the running status have to be read before settle: once the run ends, the
    // router no longer finds the session and this pointer would be null.
    EXPECT_TRUE(workspace->sessions().router().find(id)->steering.accepts);
    const ::Run* run = latestRun(id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, runstatus::running);
    EXPECT_EQ(run->requestID, chat(id).messages.first().id);
    EXPECT_EQ(run->statusQuery, true);
    EXPECT_EQ(workspace->sessions().router().find(id)->frame.activity, QStringLiteral("正在准备…"));
    // The first run has to end here, since a start on a conversation with a live run is refused.
    ASSERT_TRUE(settle(id));

    // A turn that addresses roles does not steer.
    QueuedTurn addressed = turnFor(id, QStringLiteral("请两位看看"));
    addressed.addressedRoles = QList<GPTProfile>{GPTProfile{QUuid::createUuid(), QStringLiteral("甲"), {}, {}, {}},
                                                GPTProfile{QUuid::createUuid(), QStringLiteral("乙"), {}, {}, {}}};
    server.enqueue(answer({QStringLiteral("看过了")}));
    ASSERT_TRUE(async::runBlocking(turns->start(addressed, choice())));
    ASSERT_TRUE(isLive(id));
    EXPECT_FALSE(workspace->sessions().router().find(id)->steering.accepts);
    ASSERT_TRUE(settle(id));
}

TEST_F(TurnStart, ACompletedRunLetsGoOfDeliveredFilesThatAreGone)
{
    const QUuid id = newConversation();
    // This file is really written, while gone.txt below is only named and never created. That is
    // the one difference between the two deliveries.
    const QString kept = home.path() + QStringLiteral("/kept.txt");
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const QUuid reply = QUuid::createUuid();
    QUuid keptID, goneID;
    // The inner coroutine takes all it needs as parameters, which are copied into its frame, and
    // so doesn't depend on the captures of a lambda object that may be gone when it runs. The two
    // id pointers lead to locals of the test, which stay alive until settle has returned.
    auto deliver = [&](RunContext context) -> QCoro::Task<> {
        return [](Workspace* w, RunContext c, QString keptPath, QString gonePath, QUuid message, QUuid* a,
                  QUuid* b) -> QCoro::Task<> {
            for (const QString& path : {keptPath, gonePath}) {
                OutputFile output;
                output.id = QUuid::createUuid();
                output.conversation = c.conversationId;
                output.runID = c.runId;
                output.messageID = message;
                output.url = StoredUrl::fromLocalPath(path);
                w->modifyHistory([&](History& history) { history.files.prepend(output); });
                (path == keptPath ? *a : *b) = output.id;
            }
            co_return;
        }(workspace.get(), context, kept, home.path() + QStringLiteral("/gone.txt"), reply, &keptID, &goneID);
    };
    turns->startSession(id, QStringLiteral("交付"), false, false, deliver);
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(latestRun(id)->status, runstatus::completed);
    // The kept file still points to its reply, while the missing one has lost its message id.
    for (const OutputFile& output : workspace->history().files) {
        if (output.id == keptID) {
            EXPECT_EQ(output.messageID, reply);
        }
        if (output.id == goneID) {
            EXPECT_FALSE(output.messageID);
        }
    }
    // Both records must remain. The loop above would pass silently over a record that had been
    // removed.
    EXPECT_EQ(workspace->history().files.size(), 2);
}

TEST_F(TurnStart, SubmittingMakesTheTurnFromTheComposer)
{
    struct Row {
        const char* name;
        QString draft;
        bool demoShown;
        bool accepted;
        QString title;
        std::optional<QString> command;
    };
    const Row rows[] = {
        {"white space only", QStringLiteral(" \n\t "), false, false, QString(), std::nullopt},
        {"a long first line is cut to 24 characters and an ellipsis",
         QStringLiteral("  一二三四五六七八九十一二三四五六七八九十一二三四五六\n第二行"), false, true,
         QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四…"), std::nullopt},
        {"a first line of 24 characters is kept whole",
         QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四\n第二行"), false, true,
         QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四"), std::nullopt},
        {"a demo chat gets a new conversation", QStringLiteral("你好"), true, true, QStringLiteral("你好"),
         std::nullopt},
        {"a run command", QStringLiteral("/run ls -la"), false, true, QStringLiteral("/run ls -la"),
         QStringLiteral("ls -la")},
        {"no space after the prefix is no command", QStringLiteral("/runls"), false, true, QStringLiteral("/runls"),
         std::nullopt},
        {"the other prefix", QStringLiteral("/运行 make"), false, true, QStringLiteral("/运行 make"),
         QStringLiteral("make")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QUuid shown = newConversation(QStringLiteral("演示"));
        workspace->modifyHistory([&](History& history) {
            history.conversation(shown)->isDemo = row.demoShown;
            history.directory = StoredUrl::fromLocalPath(home.path(), true);
        });
        // Queued behind a held run, so nothing reaches the model.
        workspace->modifyHistory([&](History& history) {
            // Emptying the queue drops the turn of the row before, so that size 1 and first()
            // below mean this row's turn.
            history.queuedTurns = QList<QueuedTurn>{};
        });
        type(row.draft);
        const bool accepted = async::runBlocking(turns->submit(true));
        EXPECT_EQ(accepted, row.accepted);
        if (!accepted) {
            // A refused draft stays in the composer exactly as typed, white space included.
            EXPECT_EQ(workspace->draft(), row.draft);
            continue;
        }
        ASSERT_EQ(workspace->history().queuedTurns->size(), 1);
        const QueuedTurn& turn = workspace->history().queuedTurns->first();
        EXPECT_EQ(turn.title, row.title);
        EXPECT_EQ(turn.command, row.command);
        // The title is shortened but the request is not: it keeps the whole trimmed draft, second
        // line included. A command turn likewise keeps its prefix here, while command holds only
        // "ls -la".
        EXPECT_EQ(turn.message.requestText(), text::trimmed(row.draft));
        EXPECT_EQ(turn.connectionID, connection.id);
        EXPECT_TRUE(workspace->draft().isEmpty());
        // The demo chat itself gets no turn. The new conversation has the default title, becomes
        // the selected one and takes over the directory set above.
        if (row.demoShown) {
            EXPECT_NE(turn.conversation, shown);
            EXPECT_EQ(workspace->selected(), turn.conversation);
            EXPECT_EQ(chat(turn.conversation).title, QStringLiteral("新对话"));
            EXPECT_EQ(chat(turn.conversation).projectFolder, workspace->history().directory);
        } else {
            EXPECT_EQ(turn.conversation, shown);
        }
    }
}

}  // namespace
