// The loop's own writes from a reply's code fence: the save of a fence
// round's file and the overwrite of a delivered file that a gateway sent as a
// fence, with what each leaves behind when it fails.
#include "AgentScenario.h"

#include "agent/calls/FailureExits.h"
#include "base/StoredUrl.h"

#include <QFile>

using namespace agenttest;

namespace {

const QString artifactRequest = QStringLiteral("帮我做一个会动的SVG小猫网页");

// redirected stands for a steering message that arrives during the write, cancelled for the stop,
// declined for a refused approval and failed for an ordinary error.
enum class Failure { redirected, cancelled, declined, failed };

// How a failing write ends.
struct ExitCase {
    const char* name;
    Failure failure;
    ChatOperation::State operation;  // the write's record as stored
    bool goesOn;                     // the turn goes on with the steering round
    QString error;                   // the turn's error text, when it ends
    friend void PrintTo(const ExitCase& row, std::ostream* out) { *out << row.name; }
};

// Serves both suites built on ExitCase; gtest appends the returned name to the test's name.
std::string caseName(const ::testing::TestParamInfo<ExitCase>& info)
{
    return info.param.name;
}

// Throws the row's error the way the user's action would cause it.
std::function<void()> failing(Failure failure, Workspace* workspace, QUuid conversation, CancellationToken stop)
{
    // Captures by value, because the function runs after failing has returned. The workspace is
    // captured as a pointer and has to outlive the fake that holds the function.
    return [=] {
        switch (failure) {
        case Failure::redirected:
            // The steering message is delivered before the throw, so it is already waiting when
            // the loop handles TurnRedirected.
            workspace->sessions().deliverSteer(conversation, Message::make(true, QStringLiteral("先别做了，说说思路")));
            throw TurnRedirected();
        case Failure::cancelled:
            // The token is cancelled as well as the exception thrown, so code that checks the
            // token and code that catches Cancelled see the same stop.
            stop.cancel();
            throw Cancelled();
        case Failure::declined:
            throw ApprovalDeclined(QStringLiteral("替换文件"));
        case Failure::failed:
            throw WorkspaceError(QStringLiteral("磁盘已满。"));
        }
    };
}

// Tells whether the turn ended with the error type that belongs to the row. A redirect that ends a
// turn is expected as a WorkspaceError, not as TurnRedirected; rows that go on are not checked
// here.
bool endedAs(Failure failure, const std::exception_ptr& error)
{
    switch (failure) {
    case Failure::cancelled:
        return errorIs<Cancelled>(error);
    case Failure::declined:
        return errorIs<ApprovalDeclined>(error);
    case Failure::redirected:
    case Failure::failed:
        return errorIs<WorkspaceError>(error);
    }
    return false;
}

}  // namespace

// --- the save of a fence round's file ------------------------------------------

struct SavedCase {
    const char* name;
    const char* reply;
    const char* writtenName;  // the name the save made unique, or ""
    const char* delivered;
    friend void PrintTo(const SavedCase& row, std::ostream* out) { *out << row.name; }
};

// Covers saves that succeed: what the user reads depends on whether the reply has prose beside its
// fence.
class FenceSaveTest : public AgentScenario, public ::testing::WithParamInterface<SavedCase> {};

TEST_P(FenceSaveTest, DeliversTheProseOrNamesTheFileWritten)
{
    auto family = std::make_unique<FakeSaves>(home.path());
    family->writtenName = QString::fromUtf8(GetParam().writtenName);
    // The dispatcher takes ownership of the family, so a plain pointer is kept to read the saves
    // after the run.
    FakeSaves* saves = family.get();
    runtime->dispatcher().add(std::move(family));
    say(artifactRequest);
    server.enqueue(answer({QString::fromUtf8(GetParam().reply)}));

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    // One request and one save: the file is written from the reply itself, without asking the
    // model again.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(saves->saved.size(), 1);
    EXPECT_EQ(chat().messages.last().text, QString::fromUtf8(GetParam().delivered));
    // The record must exist before its size is read, and the size before first() is used, hence
    // the ASSERT forms.
    ASSERT_TRUE(storedRun().operations);
    ASSERT_EQ(storedRun().operations->size(), 1);
    EXPECT_EQ(storedRun().operations->first().state, ChatOperation::State::applied);
    EXPECT_TRUE(storedRun().operations->first().started.has_value());
}

// Prose around the fence becomes the answer with the fence removed. Without prose the answer names
// the file, and the third row shows that the name comes from the save: cat 2.html, although the
// fence said cat.html.
INSTANTIATE_TEST_SUITE_P(
    Saves, FenceSaveTest,
    ::testing::Values(
        SavedCase{"prose_is_the_answer", "用 CSS 让小猫摆尾。\n```html cat.html\n<html>猫</html>\n```", "",
                  "用 CSS 让小猫摆尾。"},
        SavedCase{"no_prose_names_the_file", "```html cat.html\n<html>猫</html>\n```", "", "已为你生成 `cat.html`。"},
        SavedCase{"no_prose_names_the_unique_file", "```html cat.html\n<html>猫</html>\n```", "cat 2.html",
                  "已为你生成 `cat 2.html`。"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers saves that fail, where a row either ends the turn or goes on to a second request.
class FenceSaveExitTest : public AgentScenario, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(FenceSaveExitTest, AFailedSaveLeavesItsRecordAndEndsOrGoesOn)
{
    const ExitCase& row = GetParam();
    auto family = std::make_unique<FakeSaves>(home.path());
    family->failure = failing(row.failure, workspace.get(), conversation, stop);
    runtime->dispatcher().add(std::move(family));
    say(artifactRequest);
    server.enqueue(answer({QStringLiteral("画好了。\n```html cat.html\n<html>猫</html>\n```")}));
    // Queued for every row but used just by the redirected one; the request counts below tell the
    // two outcomes apart.
    server.enqueue(answer({QStringLiteral("思路是先画轮廓再加动画。")}));

    const auto error = run(request());
    ASSERT_TRUE(storedRun().operations);
    ASSERT_EQ(storedRun().operations->size(), 1);
    EXPECT_EQ(storedRun().operations->first().state, row.operation);
    // Whatever the exit, the session must be left without a fence draft, a current operation or a
    // responding model, or the next turn would start with leftovers of this one.
    EXPECT_FALSE(workspace->sessions().of(context).session().drafts.directArtifactFence);
    EXPECT_FALSE(workspace->sessions().of(context).runOperation());
    EXPECT_FALSE(workspace->sessions().of(context).session().modelRequest.respondingModel);
    if (row.goesOn) {
        ASSERT_FALSE(error) << errorText(error).toStdString();
        ASSERT_EQ(server.requests().size(), 2);
        // The next request ends with the steering message; nothing tells of the save.
        const QJsonArray sent = messages(server.requests().at(1));
        EXPECT_EQ(sent.last().toObject().value("content").toString(), QStringLiteral("先别做了，说说思路"));
        // The whole request is searched as JSON text, so a trace of the save in an earlier message
        // would be found too.
        EXPECT_FALSE(QJsonDocument(sent).toJson().contains("save_text"));
        EXPECT_EQ(chat().messages.last().text, QStringLiteral("思路是先画轮廓再加动画。"));
    } else {
        ASSERT_TRUE(error);
        EXPECT_TRUE(endedAs(row.failure, error)) << errorText(error).toStdString();
        // An empty error in the row means that the type alone is checked; of these rows, only the
        // disk failure states its text.
        if (!row.error.isEmpty()) {
            EXPECT_EQ(errorText(error), row.error);
        }
        EXPECT_EQ(server.requests().size(), 1);
        // The prose 画好了。 came before the failed save, and it must not stay in the chat as if the
        // file had been delivered.
        EXPECT_TRUE(chat().messages.last().fromUser);
    }
}

// A redirect or a stop leaves the save interrupted, while a refusal or an error leaves it failed.
// Only the redirect goes on, because it brings a new message to answer.
INSTANTIATE_TEST_SUITE_P(
    Exits, FenceSaveExitTest,
    ::testing::Values(ExitCase{"redirected_goes_on", Failure::redirected, ChatOperation::State::interrupted, true, {}},
                      ExitCase{"stopped_ends", Failure::cancelled, ChatOperation::State::interrupted, false, {}},
                      ExitCase{"declined_ends", Failure::declined, ChatOperation::State::failed, false, {}},
                      ExitCase{"failed_ends", Failure::failed, ChatOperation::State::failed, false,
                               QStringLiteral("磁盘已满。")}),
    caseName);

// --- the overwrite of a delivered file -------------------------------------------

namespace {

// Takes write_text_file before the local file tools: writes the file, or
// fails as the row says.
class FakeWrites : public ToolFamily {
public:
    // Left empty for a write that succeeds; otherwise it throws and so decides how the write ends.
    std::function<void()> failure;
    QStringList written;

    ToolPlace place() const override { return ToolPlace::project; }
    bool handles(const QString& name) const override { return name == u"write_text_file"; }
    // Offers no schema, so the family handles calls without adding a tool definition of its own to
    // the request.
    QList<SlottedSchema> definitions(const ToolListRequest&) const override { return {}; }
    QCoro::Task<QString> perform(ToolCall& call) override
    {
        // Runs before anything is recorded, so a failing write leaves written empty and does not
        // touch the operation. The state checked afterwards was therefore not set by this fake.
        if (failure)
            failure();
        written.append(call.arguments().value("path").toString());
        // The operation is changed in a local value and handed back through setRunOperation, which
        // is what makes the applied state reach the run.
        if (std::optional<ChatOperation> operation = call.host.runOperation(call.context)) {
            operation->state = ChatOperation::State::applied;
            call.host.setRunOperation(call.context, operation);
        }
        co_return QStringLiteral("已写入");
    }
};

}  // namespace

// Starts from a conversation that already owns a delivered cat.html, and a user message that asks
// for a change to it.
class GatewayOverwriteTest : public AgentScenario {
protected:
    QString delivered;
    FakeWrites* writes = nullptr;

    void SetUp() override
    {
        AgentScenario::SetUp();
        delivered = home.writeFile(QStringLiteral("out/cat.html"), "<html>红猫</html>\n");
        OutputFile file;
        file.id = QUuid::createUuid();
        file.conversation = conversation;
        file.url = StoredUrl::fromLocalPath(delivered);
        // The history entry ties the file on disk to this conversation; its URL is built from the
        // same path that the tests expect to be written.
        workspace->modifyHistory([&](History& history) { history.files.append(file); });
        auto family = std::make_unique<FakeWrites>();
        writes = family.get();
        runtime->dispatcher().add(std::move(family));
        say(QStringLiteral("把 cat.html 里的猫改成蓝色"));
    }
};

TEST_F(GatewayOverwriteTest, AFencedFileReplacesTheDeliveredOneAndIsDeliveredAsAnUpdate)
{
    server.enqueue(answer({QStringLiteral("```html cat.html\n<html>蓝猫</html>\n```")}));

    const auto error = run(request());
    ASSERT_FALSE(error) << errorText(error).toStdString();
    // The fence gives just cat.html, yet the write must go to the full path of the delivered file,
    // and exactly once.
    EXPECT_EQ(writes->written, QStringList{delivered});
    // The text says updated, where the save of a new file says generated.
    EXPECT_EQ(chat().messages.last().text, QStringLiteral("已更新 `cat.html`。"));
    ASSERT_TRUE(storedRun().operations);
    EXPECT_EQ(storedRun().operations->last().state, ChatOperation::State::applied);
}

// Reuses the delivered file and the fake from the base fixture, and adds the failing rows.
class GatewayOverwriteExitTest : public GatewayOverwriteTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(GatewayOverwriteExitTest, AFailedOverwriteEndsTheTurnWithItsRecordFailed)
{
    const ExitCase& row = GetParam();
    // SetUp has already handed the fake to the dispatcher, so the failure is set through the kept
    // pointer, before the run starts.
    writes->failure = failing(row.failure, workspace.get(), conversation, stop);
    server.enqueue(answer({QStringLiteral("```html cat.html\n<html>蓝猫</html>\n```")}));
    // Its text says that no second request should happen. With an answer ready, a wrong second
    // round would show up in the request count below.
    server.enqueue(answer({QStringLiteral("不该有第二次请求。")}));

    const auto error = run(request());
    ASSERT_TRUE(error);
    EXPECT_TRUE(endedAs(row.failure, error)) << errorText(error).toStdString();
    if (!row.error.isEmpty()) {
        EXPECT_EQ(errorText(error), row.error);
    }
    EXPECT_EQ(server.requests().size(), 1);
    ASSERT_TRUE(storedRun().operations);
    ASSERT_EQ(storedRun().operations->size(), 1);
    // In this suite every row expects failed, also for the redirect and the stop, which a fence
    // save records as interrupted.
    EXPECT_EQ(storedRun().operations->first().state, row.operation);
    EXPECT_FALSE(workspace->sessions().of(context).runOperation());
    // No assistant message is added, so the chat does not claim an update that never took place.
    EXPECT_TRUE(chat().messages.last().fromUser);
}

// A redirect has no text of its own: it ends the turn as a readable failure.
INSTANTIATE_TEST_SUITE_P(
    Exits, GatewayOverwriteExitTest,
    ::testing::Values(ExitCase{"redirected_ends_readably", Failure::redirected, ChatOperation::State::failed, false,
                               failureexits::redirectedWrite},
                      ExitCase{"stopped_ends", Failure::cancelled, ChatOperation::State::failed, false, {}},
                      ExitCase{"declined_ends", Failure::declined, ChatOperation::State::failed, false, {}},
                      ExitCase{"failed_ends", Failure::failed, ChatOperation::State::failed, false,
                               QStringLiteral("磁盘已满。")}),
    caseName);
