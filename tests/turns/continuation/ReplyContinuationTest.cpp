/*
 * Drives ReplyContinuation on a real workspace and a fake model server, with the session starter
 * replaced by a recorder. Asking to continue only stores the work and its ids; runStarted then
 * opens a session, runs that work to its end and closes it, so a test can look at the request to
 * start apart from its outcome. Most cases are table rows that change one condition of the seeded
 * conversation. The later part covers resuming a broken task, where the outcome is a submitted
 * message instead of a session, and compares the offer with one computed from all of the
 * conversation's records.
 */
#include "base/Async.h"
#include "base/Errors.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/RunRecords.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"
#include "trace/ChatImageReference.h"
#include "trace/TaskCheckpoint.h"
#include "turns/continuation/ReplyContinuation.h"

#include <QDir>
#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Makes one streamed event in the chat-completions form. Only the last one carries a finish
// reason; without it the stream would have no regular end.
QByteArray chunk(const QString& content, bool last = false)
{
    QJsonObject choice{{"index", 0}, {"delta", QJsonObject{{"content", content}}}};
    if (last)
        choice.insert("finish_reason", "stop");
    return QJsonDocument(QJsonObject{{"model", "test-model"}, {"choices", QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

const QString cutText = QStringLiteral("床前明月光，");

// A selected conversation whose last reply was cut off, a connection to the
// fake provider chosen, and a session starter that records the run it is asked for.
class ContinuationTest : public ::testing::Test {
public:
    // The order of these members matters. They are destroyed in reverse, so the continuation goes
    // before the workspace it refers to, and the workspace before the keychain it was given by
    // address.
    TempHome home;
    InMemoryKeychain keychain;
    FakeModelServer server;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ReplyContinuation> continuation;
    QUuid chatID = QUuid::createUuid();
    QUuid replyID;
    QStringList submitted;
    // Holds what the session starter was handed. The work is moved in and does not run until a
    // test calls runStarted.
    struct Started {
        QUuid conversation;
        QString title;
        QUuid continuingID;
        ReplyContinuation::Work work;
    };
    // Empty means that no session was asked for, which is how the refusing cases are recognised.
    std::optional<Started> started;
    // Read once during SetUp, so a derived fixture has to change it before calling this class's
    // SetUp.
    bool chooseModel = true;

    void SetUp() override
    {
        WorkspaceEnvironment environment = testsupport::workspaceEnvironment(home);
        environment.keychain = &keychain;
        workspace = testsupport::loadedWorkspace(std::move(environment));

        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("test-model")};
        // Saving is a coroutine; blocking here makes sure the connection and its key are in place
        // before a model of it is chosen.
        async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
        // Without this step the connection exists but no model is chosen, which is the state the
        // no_model_chosen row needs.
        if (chooseModel)
            workspace->models().use(ModelChoice{connection, QStringLiteral("test-model")});

        Conversation chat;
        chat.id = chatID;
        chat.title = QStringLiteral("静夜思");
        chat.messages.append(Message::make(true, QStringLiteral("写一首诗")));
        Message reply = Message::make(false, cutText);
        reply.interrupted = true;
        // Set together with the interrupted mark, so that a successful continuation can be seen to
        // clear both.
        reply.extras().deliveryIssue = QStringLiteral("回复中断");
        replyID = reply.id;
        chat.messages.append(reply);
        workspace->modifyHistory([&](History& history) { history.conversations.prepend(chat); });
        workspace->setSelected(chatID);

        ReplyContinuation::Services services;
        // Stands in for sending a message. Resuming a task ends here, so submitted shows the exact
        // text and whether anything was sent at all.
        services.submit = [this](QString text) { return record(std::move(text)); };
        services.startSession = [this](QUuid conversation, QString title, QUuid continuingID,
                                       ReplyContinuation::Work work) {
            started = Started{conversation, title, continuingID, std::move(work)};
        };
        continuation = std::make_unique<ReplyContinuation>(*workspace, std::move(services));
    }

    // The text is taken by value, so the coroutine owns it and does not depend on the caller's
    // string.
    QCoro::Task<bool> record(QString text)
    {
        submitted.append(text);
        co_return true;
    }

    // Looked up anew on each call, so it follows every history change. It is the last message
    // whatever that is: once a test appends one, this no longer returns the cut-off reply.
    const Message& reply() const { return workspace->history().conversation(chatID)->messages.last(); }

    // Runs the started work in a session that carries the continuation id,
    // recording every text the reply shows; the work's error message, or empty.
    QString runStarted(QStringList* shown = nullptr)
    {
        // An ASSERT would not compile in a function that returns a value, so the failure is
        // recorded here and the function leaves by hand before touching the empty optional.
        EXPECT_TRUE(started.has_value());
        if (!started)
            return QStringLiteral("(not started)");
        // The session has to carry the id of the reply being continued, and the work receives this
        // context as its only argument.
        const RunContext context = workspace->sessions().open(started->conversation, QUuid::createUuid(), false,
                                                              false, started->continuingID);
        QMetaObject::Connection watch;
        if (shown) {
            watch = QObject::connect(workspace.get(), &Workspace::historyChanged, [this, shown] {
                // The history can change without touching the reply's text, so repeats in a row
                // are dropped and the list holds the distinct texts in the order they were shown.
                if (shown->isEmpty() || shown->last() != reply().text)
                    shown->append(reply().text);
            });
        }
        QString error;
        try {
            async::runBlocking(started->work(context));
        } catch (const UserFacingError& e) {
            // Only errors meant for the user become a return value. Any other exception leaves the
            // function and fails the test.
            error = e.message();
        }
        // The watcher writes through the caller's pointer, so it must be gone before this returns.
        // With no list given, the connection is a default one and disconnecting it does nothing.
        QObject::disconnect(watch);
        // The session is closed after a failure too, with false as the outcome; left open, it
        // would count as a live run and hide the offer to continue.
        workspace->sessions().close(context, error.isEmpty());
        return error;
    }
};

// The pieces are what the server sends one after another, and the joins work on their sum.
struct StreamRow {
    const char* label;
    QList<QString> pieces;
    QString text;  // the reply after the continuation
    friend void PrintTo(const StreamRow& row, std::ostream* out) { *out << row.label; }
};

class ContinuedReplyTest : public ContinuationTest, public ::testing::WithParamInterface<StreamRow> {};

TEST_P(ContinuedReplyTest, JoinsTheContinuationInPlace)
{
    QList<QByteArray> events;
    for (const QString& piece : GetParam().pieces)
        events.append(chunk(piece));
    // The finish reason comes in an event of its own with empty text, so the end of the stream
    // must not alter the joined reply.
    events.append(chunk(QString(), true));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents(events)));

    ASSERT_EQ(continuation->resumableReplyID(), replyID);
    continuation->continueReply(replyID);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->title, QStringLiteral("静夜思"));
    EXPECT_EQ(started->continuingID, replyID);

    QStringList shown;
    // An empty string means the work ended without an error; the texts shown on the way are
    // checked further down.
    EXPECT_EQ(runStarted(&shown), QString());
    EXPECT_EQ(reply().text, GetParam().text);
    EXPECT_FALSE(reply().interrupted.has_value());
    EXPECT_FALSE(reply().deliveryIssue().has_value());
    // Still the question and the one reply: the continuation grows the old message and adds none.
    EXPECT_EQ(workspace->history().conversation(chatID)->messages.size(), 2);
    // While it streams the reply never shows its beginning twice.
    for (const QString& text : shown)
        EXPECT_TRUE(text.startsWith(cutText) && text.mid(cutText.size()).indexOf(cutText) < 0) << text.toStdString();

    const QJsonObject request = server.requests().first().json();
    // Passes when tools is missing and when it is an empty array; only a filled one fails.
    EXPECT_FALSE(request.contains("tools") && !request.value("tools").toArray().isEmpty());
    const QJsonArray messages = request.value("messages").toArray();
    // The four are the instruction, the user's question, the cut-off reply and the request to go
    // on.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages.at(0).toObject().value("content").toString(), continuationtext::instruction);
    EXPECT_EQ(messages.at(2).toObject(), (QJsonObject{{"role", "assistant"}, {"content", cutText}}));
    EXPECT_EQ(messages.at(3).toObject(), (QJsonObject{{"role", "user"}, {"content", continuationtext::request}}));
}

// In the second row the streamed text grows from 床前 to 床前明月光， and then to the full line. At 床前
// there is no live text yet, so the reply stays at its old beginning instead of showing 床前明月光，床前.
INSTANTIATE_TEST_SUITE_P(
    Streams, ContinuedReplyTest,
    ::testing::Values(StreamRow{"goes_on", {QStringLiteral("疑是"), QStringLiteral("地上霜。")},
                                QStringLiteral("床前明月光，疑是地上霜。")},
                      StreamRow{"repeats_the_beginning_first",
                                {QStringLiteral("床前"), QStringLiteral("明月光，"), QStringLiteral("疑是地上霜。")},
                                QStringLiteral("床前明月光，疑是地上霜。")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ContinuationTest, AGroupMemberGoesOnInItsOwnVoiceAndModel)
{
    const QUuid memberID = QUuid::createUuid();
    const GPTProfile member{memberID, QStringLiteral("诗人"), {}, {}, {}};
    workspace->modifyHistory([&](History& history) {
        Conversation& chat = *history.conversation(chatID);
        // The speaker is the second member, so it has to be found by the id on the reply; taking
        // the first member would pick the wrong role.
        chat.groupMembers = QList<GPTProfile>{GPTProfile::make(), member};
        chat.messages.last().extras().speakerID = memberID;
    });
    // Copied out here so that the resolver below can keep the connection and change only the model
    // name.
    const ModelChoice chosen = *workspace->models().choice();
    ReplyContinuation::Services services;
    services.startSession = [this](QUuid conversation, QString title, QUuid continuingID, ReplyContinuation::Work work) {
        started = Started{conversation, title, continuingID, std::move(work)};
    };
    // The member stored in the conversation has no instructions. They appear only in what this
    // returns, so the expected system text proves that the current role was asked for and not the
    // stored copy.
    services.roles.current = [](const GPTProfile& role) {
        GPTProfile now = role;
        now.instructions = QStringLiteral("你是") + role.name + QStringLiteral("。");
        return now;
    };
    services.roles.preferredModel = [](const GPTProfile&) { return std::optional<QString>(QStringLiteral("role-model")); };
    services.roles.resolveModel = [chosen](const GPTProfile&) {
        return std::optional<ModelChoice>(ModelChoice{chosen.connection, QStringLiteral("role-model")});
    };
    // The model name is added to the instructions to show which model they were built for: 你是诗人。
    // becomes 你是诗人。role-model.
    services.roles.instructions = [](const GPTProfile& role, const QString& model) {
        return std::optional<QString>(role.instructions + model);
    };
    // Replaces the fixture's continuation, which was built without role services. No submit is
    // given because continuing a reply does not send a message.
    continuation = std::make_unique<ReplyContinuation>(*workspace, std::move(services));
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk(QStringLiteral("疑是地上霜。"), true)})));

    continuation->continueReply(replyID);
    EXPECT_EQ(runStarted(), QString());
    const QJsonObject request = server.requests().first().json();
    // The composer still has test-model chosen, so this shows that the member's own model wins
    // over it.
    EXPECT_EQ(request.value("model").toString(), QStringLiteral("role-model"));
    EXPECT_EQ(request.value("messages").toArray().first().toObject().value("content").toString(),
              QStringLiteral("你是诗人。role-model\n\n") + continuationtext::instruction);
    EXPECT_EQ(reply().text, QStringLiteral("床前明月光，疑是地上霜。"));
}

// The user's images go with the request as data URLs; one that cannot be
// read ends the continuation before anything is asked.
struct ImageRow {
    const char* label;
    // False leaves the image in the message but writes no file for it, so the reference points at
    // nothing.
    bool fileThere;
    QString error;
    friend void PrintTo(const ImageRow& row, std::ostream* out) { *out << row.label; }
};

class ContinuationImageTest : public ContinuationTest, public ::testing::WithParamInterface<ImageRow> {};

TEST_P(ContinuationImageTest, SendsOrRefusesTheImages)
{
    ChatImageReference image;
    image.id = QUuid::createUuid();
    image.name = QStringLiteral("草图.png");
    if (GetParam().fileThere) {
        // Opening a file for writing does not create its folder, so the folder has to be made
        // first.
        QDir().mkpath(workspace->composer().imageFolder());
        QFile file(workspace->composer().imagePath(image));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file object goes out of scope at the end of this block, which flushes and closes it
        // before the continuation reads it.
        file.write("PNG");
    }
    workspace->modifyHistory([&](History& history) {
        history.conversation(chatID)->messages.first().extras().images = QList<ChatImageReference>{image};
    });
    // Queued in both rows. In the missing case an answer was ready, so an empty request list means
    // the continuation stopped by itself.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk(QStringLiteral("疑是地上霜。"), true)})));
    continuation->continueReply(replyID);
    EXPECT_EQ(runStarted(), GetParam().error);
    if (!GetParam().fileThere) {
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(workspace->notice(), continuationtext::failurePrefix + GetParam().error);
        return;
    }
    // Index 1 is the user's question, after the system text. With an image its content is a list
    // of parts and no longer a plain string.
    const QJsonArray parts =
        server.requests().first().json().value("messages").toArray().at(1).toObject().value("content").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).toObject(), (QJsonObject{{"type", "text"}, {"text", "写一首诗"}}));
    // The three bytes PNG encode to UE5H, so the whole address is data:image/png;base64,UE5H.
    EXPECT_EQ(parts.at(1).toObject().value("image_url").toObject().value("url").toString(),
              QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("PNG").toBase64()));
}

INSTANTIATE_TEST_SUITE_P(Images, ContinuationImageTest,
                         ::testing::Values(ImageRow{"readable", true, QString()},
                                           ImageRow{"missing", false, QStringLiteral("无法读取已附加的图片「草图.png」。")}),
                         [](const auto& info) { return std::string(info.param.label); });

// A continuation that fails keeps what the reply reached and its mark.
struct FailureRow {
    const char* label;
    FakeResponse response;
    // The text the reply must hold afterwards, including whatever arrived before the failure.
    QString text;
    QString why;
    friend void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.label; }
};

class FailedContinuationTest : public ContinuationTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailedContinuationTest, KeepsTheReplyAndSaysWhy)
{
    server.enqueue(GetParam().response);
    continuation->continueReply(replyID);
    const QString error = runStarted();
    // The reason is reported twice: bare, as the error that ends the work, and in the notice with
    // the common prefix before it.
    EXPECT_EQ(error, GetParam().why);
    EXPECT_EQ(workspace->notice(), continuationtext::failurePrefix + GetParam().why);
    EXPECT_EQ(reply().text, GetParam().text);
    EXPECT_EQ(reply().interrupted, true);
    // The offer can come back because runStarted has closed the session and the mark is still set,
    // so the user may try again.
    EXPECT_EQ(continuation->resumableReplyID(), replyID);
}

// The stream_cut row sends one complete event with 疑是 and then the start of a second before the
// connection drops. The complete piece is kept, giving 床前明月光，疑是, and the broken event adds
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedContinuationTest,
    ::testing::Values(
        FailureRow{"empty_answer", FakeResponse::eventStream(FakeResponse::sseEvents({chunk(QString(), true)})),
                   cutText, continuationtext::emptyAnswer},
        FailureRow{"stream_cut", FakeResponse::eventStream({{"data: " + chunk(QStringLiteral("疑是")) + "\n\ndata: {\"ch"}},
                                                           FakeResponse::Ending::Cut),
                   QStringLiteral("床前明月光，疑是"), QStringLiteral("模型回复在传输中断开。")}),
    [](const auto& info) { return std::string(info.param.label); });

// Without a model nothing runs: a role's unavailable preferred model is
// named, and with no preference the connection settings open.
struct NoModelRow {
    const char* label;
    bool chosen;  // the composer has a model
    // The model the role asks for, or none when the role leaves the choice open.
    std::optional<QString> preferred;
    QString notice;
    bool settingsOpen;
    friend void PrintTo(const NoModelRow& row, std::ostream* out) { *out << row.label; }
};

class NoModelTest : public ContinuationTest, public ::testing::WithParamInterface<NoModelRow> {
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which reads the flag while it sets up the connection.
        chooseModel = GetParam().chosen;
        ContinuationTest::SetUp();
    }
};

TEST_P(NoModelTest, StartsNothing)
{
    const NoModelRow& row = GetParam();
    ReplyContinuation::Services services;
    // The arguments are ignored; filling started is enough to show that a session was asked for.
    services.startSession = [this](QUuid, QString, QUuid, ReplyContinuation::Work) { started = Started{}; };
    const std::optional<QString> preferred = row.preferred;
    services.roles.preferredModel = [preferred](const GPTProfile&) { return preferred; };
    // No role model can be resolved in either row, so what differs is whether the role named one
    // and whether the composer has one.
    services.roles.resolveModel = [](const GPTProfile&) { return std::optional<ModelChoice>(); };
    workspace->modifyHistory([&](History& history) {
        // Gives the conversation a role of its own; the reply has no speaker id here, so this
        // profile is the one whose preference counts.
        history.conversation(chatID)->assistantProfile = GPTProfile::make();
    });
    ReplyContinuation voiced(*workspace, std::move(services));
    voiced.continueReply(replyID);
    EXPECT_FALSE(started.has_value());
    // No notice and an empty notice count as the same here, which suits the row that opens the
    // settings instead.
    EXPECT_EQ(workspace->notice().value_or(QString()), row.notice);
    EXPECT_EQ(workspace->showConnections(), row.settingsOpen);
}

// In the first row the composer does have a model, yet it does not stand in for the role's missing
// one: the notice names 好模型 and nothing starts. In the second there is no model at all, so the
// connection settings open without a notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoModelTest,
    ::testing::Values(NoModelRow{"role_model_unavailable", true, QStringLiteral("好模型"),
                                 QStringLiteral("角色偏好模型 好模型 不可用，请在「编辑角色」更改。"), false},
                      NoModelRow{"no_model_chosen", false, std::nullopt, QString(), true}),
    [](const auto& info) { return std::string(info.param.label); });

// The offer disappears with anything in the composer or a live run.
struct OfferRow {
    const char* label;
    // A row changes the finished fixture through this. The lambdas are not members of the fixture,
    // which is why the fields they use are public.
    std::function<void(ContinuationTest&)> arrange;
    bool offered;
    bool starts;  // continueReply does not look at the composer
    friend void PrintTo(const OfferRow& row, std::ostream* out) { *out << row.label; }
};

class ContinuationOfferTest : public ContinuationTest, public ::testing::WithParamInterface<OfferRow> {};

TEST_P(ContinuationOfferTest, OffersOnlyWithAnEmptyComposer)
{
    GetParam().arrange(*this);
    EXPECT_EQ(continuation->resumableReplyID().has_value(), GetParam().offered);
    // Called whether or not the offer was made, so the row also shows which conditions
    // continueReply checks for itself.
    continuation->continueReply(replyID);
    EXPECT_EQ(started.has_value(), GetParam().starts);
}

// Text, attachment and context chip only take the offer away, and the continuation still starts. A
// live run, a cleared mark and a later user message stop the start as well, because then the reply
// is not one that can be continued now.
INSTANTIATE_TEST_SUITE_P(
    Offers, ContinuationOfferTest,
    ::testing::Values(
        OfferRow{"empty_composer", [](ContinuationTest&) {}, true, true},
        OfferRow{"typed_text", [](ContinuationTest& t) { t.workspace->setDraft(QStringLiteral("x")); }, false, true},
        OfferRow{"attachment",
                 [](ContinuationTest& t) {
                     t.workspace->composer().setAttachments(
                         t.chatID, {Attachment{QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")), QStringLiteral("笔记"), {}}});
                 },
                 false, true},
        OfferRow{"context_chip",
                 [](ContinuationTest& t) { t.workspace->composer().addContextChip(ComposerContextChip::gitDiff()); }, false, true},
        OfferRow{"live_run",
                 [](ContinuationTest& t) { t.workspace->sessions().open(t.chatID, QUuid::createUuid(), false, true); },
                 false, false},
        OfferRow{"reply_no_longer_cut_off",
                 [](ContinuationTest& t) {
                     t.workspace->modifyHistory([&](History& h) { h.conversation(t.chatID)->messages.last().interrupted.reset(); });
                 },
                 false, false},
        OfferRow{"user_spoke_last",
                 [](ContinuationTest& t) {
                     // The reply keeps its mark but is no longer the last message, and that alone
                     // ends both the offer and the start.
                     t.workspace->modifyHistory(
                         [&](History& h) { h.conversation(t.chatID)->messages.append(Message::make(true, "再来")); });
                 },
                 false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Resuming an interrupted task: offered under a reply whose run broke off.
struct ResumeRow {
    const char* label;
    // The HTTP status recorded on the failed run, or none when the run broke off in another way.
    std::optional<qint64> gatewayStatus;
    bool streamBroke;
    bool group;
    bool offered;
    friend void PrintTo(const ResumeRow& row, std::ostream* out) { *out << row.label; }
};

class ResumeTaskTest : public ContinuationTest, public ::testing::WithParamInterface<ResumeRow> {};

TEST_P(ResumeTaskTest, OffersResumeUnderABrokenRun)
{
    const ResumeRow& row = GetParam();
    ::Run run = ::Run::make(chatID, QStringLiteral("静夜思"), QStringLiteral("失败"));
    run.extras().failedGatewayStatus = row.gatewayStatus;
    if (row.streamBroke)
        run.streamInterrupted = true;
    workspace->modifyHistory([&](History& history) {
        Conversation& chat = *history.conversation(chatID);
        // The mark is cleared because a cut-off reply is a matter for continueReply; the task
        // offer looks at the reply's run instead.
        chat.messages.last().interrupted.reset();
        chat.messages.last().runID = run.id;
        // An empty member list is enough to make this a group, since what counts is that the
        // optional is set. The row uses 502, which would be offered outside a group.
        if (row.group)
            chat.groupMembers = QList<GPTProfile>{};
        history.runs.prepend(run);
    });
    const std::optional<QUuid> offered = continuation->resumableTaskReplyID();
    EXPECT_EQ(offered.has_value(), row.offered);
    continuation->resumeTask(replyID);
    // The reply id is passed even where nothing was offered, so resumeTask has to refuse by
    // itself; otherwise the list would hold 继续.
    EXPECT_EQ(submitted, row.offered ? QStringList{QStringLiteral("继续")} : QStringList{});
}

// The statuses 502 and 524 and a broken stream lead to an offer. A 400 does not, although that run
// is marked as failed just the same.
INSTANTIATE_TEST_SUITE_P(Runs, ResumeTaskTest,
                         ::testing::Values(ResumeRow{"gateway_502", 502, false, false, true},
                                           ResumeRow{"gateway_524", 524, false, false, true},
                                           ResumeRow{"rejected_400", 400, false, false, false},
                                           ResumeRow{"stream_broke_off", std::nullopt, true, false, true},
                                           ResumeRow{"group_conversation", 502, false, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The resume offer on longer conversations: only the last turn decides it, and
// the answer is the one the whole conversation's records give.
struct TurnStep {
    // The first three are user messages, the rest replies. A plain reply has no run, while the
    // last three have a failed one: with an unfinished file, with nothing more, or with a gateway
    // status.
    enum class Kind { ask, bareContinue, continueWithImage, reply, draftReply, failedReply, gatewayReply };
    Kind kind;
    int request = -1;  // the step whose message a reply's run answers; -1: the newest ask before it
    // Used on user steps only, where it becomes the message's version; a value of 2 means the
    // question was edited after the run had answered it.
    qint64 requestVersion = 1;
};

struct LongTurnRow {
    const char* label;
    // Each pair has a finished run of its own, so 300 puts 600 messages and 300 runs in front of
    // the steps.
    int filler;  // question and answer pairs before the steps
    QList<TurnStep> steps;
    int offered;  // the step offered, or -1
    friend void PrintTo(const LongTurnRow& row, std::ostream* out) { *out << row.label; }
};

class LongConversationResumeTest : public ContinuationTest, public ::testing::WithParamInterface<LongTurnRow> {};

// What the offer was computed from before it looked at the last turn alone.
std::optional<QUuid> wholeConversationAnswer(const History& history, const Conversation& chat)
{
    // An unfinished file draft is looked for first and may belong to an earlier reply. Only
    // without one does the last message's own run decide, and then a gateway failure or a broken
    // stream is needed.
    const QList<TaskRun> runs = runrecords::taskRuns(history.runs, chat.id);
    if (const auto draft =
            TaskCheckpoint::unfinishedDraft(runrecords::turnMessages(chat.messages), chat.id, std::nullopt, runs))
        return draft->reply.id;
    const Message& last = chat.messages.last();
    if (last.fromUser || last.interrupted.value_or(false) || !last.runID)
        return std::nullopt;
    for (const TaskRun& run : runs) {
        if (run.id == *last.runID)
            return TaskCheckpoint::isGatewayFailure(run) || run.hadInterruptedStream() ? std::optional(last.id)
                                                                                       : std::nullopt;
    }
    // The last reply names a run that is not among this conversation's records, so there is
    // nothing to resume.
    return std::nullopt;
}

TEST_P(LongConversationResumeTest, OffersWhatTheWholeConversationGives)
{
    const LongTurnRow& row = GetParam();
    QList<Message> messages;
    QList<::Run> runs;
    for (int i = 0; i < row.filler; ++i) {
        messages.append(Message::make(true, QStringLiteral("问题 %1").arg(i)));
        Message answer = Message::make(false, QStringLiteral("回答 %1").arg(i));
        ::Run run = ::Run::make(chatID, QStringLiteral("静夜思"), QStringLiteral("完成"));
        // The question is the message appended just above, so this has to be read before the
        // answer is added to the list.
        run.requestID = messages.last().id;
        answer.runID = run.id;
        runs.append(run);
        messages.append(answer);
    }
    // Rows refer to messages by step number, so the ids are kept apart from the filler: step 1 is
    // stepIDs[1] whether 0 or 600 messages come before it.
    QList<QUuid> stepIDs;
    int lastAsk = -1;
    for (const TurnStep& step : row.steps) {
        using Kind = TurnStep::Kind;
        Message message;
        if (step.kind == Kind::ask || step.kind == Kind::bareContinue || step.kind == Kind::continueWithImage) {
            message = Message::make(true, step.kind == Kind::ask ? QStringLiteral("写入 notes.txt")
                                                                 : QStringLiteral("继续"));
            if (step.kind == Kind::continueWithImage)
                message.extras().images = QList<ChatImageReference>{ChatImageReference{}};
            message.extras().version = step.requestVersion;
            // Taken before the id is appended, so the current size is the index this step will
            // get. A 继续 message moves it as well, not only a real question.
            lastAsk = int(stepIDs.size());
        } else {
            message = Message::make(false, QStringLiteral("好的"));
            if (step.kind != Kind::reply) {
                ::Run run = ::Run::make(chatID, QStringLiteral("静夜思"), QStringLiteral("失败"));
                // With no user step before the reply the index is -1, and value then returns a
                // null id where operator[] would be out of bounds.
                run.requestID = stepIDs.value(step.request >= 0 ? step.request : lastAsk);
                if (step.kind == Kind::draftReply) {
                    InterruptedFileDraft draft;
                    draft.tool = QStringLiteral("write_text_file");
                    draft.preview.fileName = QStringLiteral("notes.txt");
                    run.extras().unfinishedFile = draft;
                } else if (step.kind == Kind::gatewayReply) {
                    run.extras().failedGatewayStatus = 502;
                }
                message.runID = run.id;
                runs.append(run);
            }
        }
        stepIDs.append(message.id);
        messages.append(message);
    }
    workspace->modifyHistory([&](History& history) {
        history.conversation(chatID)->messages = messages;
        history.runs = runs + history.runs;
    });

    const std::optional<QUuid> offered = continuation->resumableTaskReplyID();
    // Checked twice: against the step written in the row, and against the answer from the full
    // records, so a mistake shared by both computations still shows up in the row.
    EXPECT_EQ(offered, row.offered >= 0 ? std::optional(stepIDs[row.offered]) : std::nullopt);
    EXPECT_EQ(offered, wholeConversationAnswer(workspace->history(), *workspace->history().conversation(chatID)));
}

using Step = TurnStep;
using StepKind = TurnStep::Kind;
// A bare 继续 is looked through: with ask, draft, 继续 and a failed reply, the draft at step 1 is
// offered. An image on that 继续 makes it a request of its own and ends the search. A draft may
// answer an older question, as step 2 answers step 0, but not once step 0 has version 2. A
// question in last place rules out an offer, even with a draft before it.
INSTANTIATE_TEST_SUITE_P(
    Turns, LongConversationResumeTest,
    ::testing::Values(
        LongTurnRow{"draft_after_long_history", 300, {{StepKind::ask}, {StepKind::draftReply}}, 1},
        LongTurnRow{"gateway_after_long_history", 300, {{StepKind::ask}, {StepKind::gatewayReply}}, 1},
        LongTurnRow{"finished_answer_last", 300, {}, -1},
        LongTurnRow{"question_last", 10, {{StepKind::ask}, {StepKind::draftReply}, {StepKind::ask}}, -1},
        LongTurnRow{"draft_behind_bare_continue", 10,
                    {{StepKind::ask}, {StepKind::draftReply}, {StepKind::bareContinue}, {StepKind::failedReply}}, 1},
        LongTurnRow{"continue_with_image_ends_the_walk", 10,
                    {{StepKind::ask}, {StepKind::draftReply}, {StepKind::continueWithImage}, {StepKind::failedReply}},
                    -1},
        LongTurnRow{"request_before_the_last_ask", 10,
                    {{StepKind::ask}, {StepKind::ask}, {StepKind::draftReply, 0}, {StepKind::bareContinue},
                     {StepKind::failedReply}},
                    2},
        LongTurnRow{"request_edited_since", 10,
                    {{StepKind::ask, -1, 2}, {StepKind::ask}, {StepKind::draftReply, 0}, {StepKind::bareContinue},
                     {StepKind::failedReply}},
                    -1},
        LongTurnRow{"only_bare_continues", 0,
                    {{StepKind::bareContinue}, {StepKind::draftReply}, {StepKind::bareContinue}, {StepKind::failedReply}},
                    1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ContinuationTest, ResumeAfterTheConversationMovedOnDoesNothing)
{
    ::Run run = ::Run::make(chatID, QStringLiteral("静夜思"), QStringLiteral("失败"));
    run.extras().failedGatewayStatus = 503;
    workspace->modifyHistory([&](History& history) {
        Conversation& chat = *history.conversation(chatID);
        chat.messages.last().interrupted.reset();
        chat.messages.last().runID = run.id;
        history.runs.prepend(run);
    });
    // Confirms that the reply could be resumed at first, so the refusal below comes from the added
    // message and not from the setup.
    ASSERT_EQ(continuation->resumableTaskReplyID(), replyID);
    workspace->modifyHistory([&](History& history) {
        // Another reply now stands last, and the id held by the caller is out of date.
        history.conversation(chatID)->messages.append(Message::make(false, QStringLiteral("另一条")));
    });
    // The offer is checked again at the moment of resuming; trusting the earlier answer would send
    // 继续 into a conversation that has gone on.
    continuation->resumeTask(replyID);
    EXPECT_TRUE(submitted.isEmpty());
}

}  // namespace
