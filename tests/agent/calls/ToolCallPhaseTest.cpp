// The tool-call phase on rounds the test builds: draft continuation, the
// marks a reply leaves, the side-panel restriction, the Chrome viewport,
// access requests, steering and a declined approval mid-reply.
#include "PhaseFixture.h"

#include "agent/calls/DraftContinuation.h"
#include "agent/calls/ToolAccessRequest.h"
#include "agent/calls/ToolCallAdmission.h"
#include "base/FileError.h"
#include "trace/TaskCheckpoint.h"

#include <QFile>
#include <cerrno>

using namespace callscenario;

namespace {

// A file that cannot be opened reads as empty, so a missing file fails a comparison with expected
// content instead of stopping the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Arguments of one continuation call. With finished false the piece is only added to the draft;
// with true the joined text goes to the save tool.
QJsonObject piece(const QString& filename, const QString& content, bool finished)
{
    return {{QStringLiteral("filename"), filename}, {QStringLiteral("content"), content}, {QStringLiteral("finished"), finished}};
}

}  // namespace

// Continues an interrupted draft over two replies. The first adds pieces without touching the
// disk, the second finishes the draft, and only then does the scripted save tool write the file.
TEST_F(PhaseFixture, DraftPiecesAreKeptThenTheWholeTextIsSaved)
{
    // Stands in for the real save tool. It writes whatever content it is handed, so the file on
    // disk shows exactly which text the phase assembled.
    runtime->dispatcher().add(std::make_unique<ScriptedFamily>(
        ToolPlace::artifactSaves, QStringList{QStringLiteral("save_text")}, [this](ToolCall& call) {
            const QString name = call.arguments().value(QStringLiteral("filename")).toString();
            QFile file(folder + QStringLiteral("/") + name);
            if (!file.open(QIODevice::WriteOnly))
                throw WorkspaceError(QStringLiteral("无法保存"));
            file.write(call.arguments().value(QStringLiteral("content")).toString().toUtf8());
            return QStringLiteral("已保存 ") + name;
        }));
    InterruptedFileDraft draft;
    draft.tool = QStringLiteral("save_text");
    draft.preview.fileName = QStringLiteral("page.html");
    draft.preview.filePath = QStringLiteral("page.html");
    draft.preview.content = QStringLiteral("<html>");
    // The draft is put in the turn's state and in the stored run, since both are checked to be
    // cleared after the save.
    state.resumeDraft = draft;
    workspace->modifyHistory([&](History& history) { history.run(runID)->extras().unfinishedFile = draft; });
    const QList<QJsonObject> offered{draft.definition(), definition(QStringLiteral("save_text"))};

    AgentRound first = round(offered);
    // The first two pieces name the draft's file and are kept. The third names other.html and is
    // refused, but the reply still ends without an error.
    EXPECT_EQ(runCalls(first, {toolCall(QStringLiteral("a"), draftcontinuation::toolName, piece(QStringLiteral("page.html"), QStringLiteral("<body>"), false)),
                               toolCall(QStringLiteral("b"), draftcontinuation::toolName, piece(QStringLiteral("page.html"), QStringLiteral("</body>"), false)),
                               toolCall(QStringLiteral("c"), draftcontinuation::toolName, piece(QStringLiteral("other.html"), QStringLiteral("x"), false))}),
              QString());
    const auto answers = toolAnswers();
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[0].second, draftcontinuation::kept);
    EXPECT_EQ(answers[1].second, draftcontinuation::kept);
    EXPECT_EQ(answers[2].second, draftcontinuation::refused);
    // The stored prefix grows in call order: "<html>", then "<body>", then "</body>". The content
    // "x" of the refused piece must not appear in it.
    EXPECT_EQ(run(runID)->unfinishedFile()->prefix(), QStringLiteral("<html><body></body>"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/page.html")));
    EXPECT_EQ(state.settledWeight, 3);  // the refused piece

    // Marks where the second reply's messages begin, so the three answers of the first reply are
    // not counted again.
    const int before = int(state.modelMessages.size());
    AgentRound second = round(offered);
    // The finishing piece runs save_text with the whole text. The model gets the save tool's own
    // answer, under the id of the continuation call.
    EXPECT_EQ(runCalls(second, {toolCall(QStringLiteral("d"), draftcontinuation::toolName, piece(QStringLiteral("page.html"), QStringLiteral("</html>"), true))}),
              QString());
    EXPECT_EQ(readFile(folder + QStringLiteral("/page.html")), QByteArray("<html><body></body></html>"));
    ASSERT_EQ(toolAnswers(before).size(), 1);
    EXPECT_EQ(toolAnswers(before).first(), (QPair<QString, QString>{QStringLiteral("d"), QStringLiteral("已保存 page.html")}));
    EXPECT_FALSE(state.resumeDraft.has_value());
    EXPECT_FALSE(run(runID)->unfinishedFile().has_value());
    ASSERT_TRUE(run(runID)->operations.has_value());
    // The refused piece and the save are steps; the kept pieces are not.
    ASSERT_EQ(run(runID)->operations->size(), 2);
    // Steps are in call order, so the first is the refused piece and the second the save.
    EXPECT_EQ(run(runID)->operations->first().state, ChatOperation::State::failed);
}

// The state is not reset between rows, so the weight has to be set anew by each reply and not
// added up: the reads-only row must give 0 straight after the failing command gave 3.
TEST_F(PhaseFixture, TheSettledWeightFollowsTheReplysCalls)
{
    const QList<QJsonObject> offered{definition(QStringLiteral("run_command"), {QStringLiteral("command")}),
                                     definition(QStringLiteral("list_directory")),
                                     definition(QStringLiteral("write_text_file"), {QStringLiteral("path"), QStringLiteral("content")})};
    // The shell's true and false do nothing but exit with 0 and 1, which makes the exit status the
    // only difference between the first two rows.
    const QJsonObject passing{{QStringLiteral("command"), QStringLiteral("true")}, {QStringLiteral("cwd"), folder}};
    const QJsonObject failing{{QStringLiteral("command"), QStringLiteral("false")}, {QStringLiteral("cwd"), folder}};
    const QJsonObject listing{{QStringLiteral("path"), folder}};
    const QJsonObject writing{{QStringLiteral("path"), folder + QStringLiteral("/w.txt")}, {QStringLiteral("content"), QStringLiteral("w")}};
    struct Row {
        const char* name;
        QList<QJsonObject> calls;
        int weight;
    };
    // The order within a reply counts. A passing command alone gives 1, but a write after it
    // brings the weight back to 0. A refused call gives 3 even when the call after it succeeds.
    const Row rows[] = {
        {"a passing command", {toolCall("1", "run_command", passing)}, 1},
        {"a failing command", {toolCall("1", "run_command", failing)}, 3},
        {"reads only", {toolCall("1", "list_directory", listing)}, 0},
        {"a passing command, then a write", {toolCall("1", "run_command", passing), toolCall("2", "write_text_file", writing)}, 0},
        {"a refused call beside a successful one", {toolCall("1", "no_such_tool", {}), toolCall("2", "list_directory", listing)}, 3},
    };
    for (const Row& row : rows) {
        AgentRound r = round(offered);
        // The unoffered no_such_tool does not end the turn here because a second call stands
        // beside it.
        EXPECT_EQ(runCalls(r, row.calls), QString()) << row.name;
        EXPECT_EQ(state.settledWeight, row.weight) << row.name;
    }
}

// The request belongs to panel-1 while the hook reports panel-2, and the tool called is a local
// one. It is offered, so the refusal comes from the side-panel rule and not from the offer check.
TEST_F(PhaseFixture, ASidePanelTurnRunsOnlyTheChromeToolsOfItsOwnSession)
{
    request.chromeSession = QStringLiteral("panel-1");
    hooks.panelSession = [] { return std::optional<QString>(QStringLiteral("panel-2")); };
    // The phase is constructed from hooks, so a new one is made once the hook is set.
    phase = std::make_unique<AgentToolCallPhase>(hooks);
    AgentRound r = round({definition(QStringLiteral("list_directory"))});
    // The refusal is a tool answer and not an error: the turn goes on even though this was the
    // only call.
    EXPECT_EQ(runCalls(r, {toolCall("1", "list_directory", {{QStringLiteral("path"), folder}})}), QString());
    ASSERT_EQ(toolAnswers().size(), 1);
    EXPECT_EQ(toolAnswers().first().second, QStringLiteral("此网页侧栏会话仅可使用 Chrome 浏览器工具。"));
    ASSERT_TRUE(run(runID)->operations.has_value());
    EXPECT_EQ(run(runID)->operations->last().state, ChatOperation::State::failed);
    EXPECT_TRUE(run(runID)->steps.contains(QStringLiteral("此网页侧栏会话仅可使用 Chrome 浏览器工具。")));
}

// Takes three screenshots over two replies. After each reply one viewport message may remain, the
// latest, and an older message that carries the viewport label has to go as well.
TEST_F(PhaseFixture, OnlyTheNewestChromeViewportStaysInTheMessages)
{
    UIAutomationLock lock;
    hooks.lock = &lock;
    phase = std::make_unique<AgentToolCallPhase>(hooks);
    int shots = 0;
    runtime->dispatcher().add(std::make_unique<ScriptedFamily>(
        ToolPlace::chromeTabs, QStringList{QStringLiteral("chrome_screenshot")}, [&shots](ToolCall& call) {
            // The image travels through the turn while the returned text is the tool's answer. The
            // counter gives each shot its own URL, ending in 1, 2 and 3, so the test can tell
            // which one was kept.
            call.turn.screenshot = QStringLiteral("data:image/png;base64,%1").arg(++shots);
            return QStringLiteral("已截图");
        }));
    // A viewport message left from before, recognisable only by the label its text starts with. It
    // has one part and no image.
    const QJsonObject stray{{QStringLiteral("role"), QStringLiteral("user")},
                            {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                               {QStringLiteral("text"), QStringLiteral("【Chrome 实时视口画面】旧的")}}}}};
    state.modelMessages.append(stray);
    const QList<QJsonObject> offered{definition(QStringLiteral("chrome_screenshot"))};
    // Lists the messages whose content is an array. Two parts are taken as label and image and
    // give the URL; any other non-empty array gives "stray". Plain text content converts to an
    // empty array and is skipped.
    auto viewports = [this] {
        QStringList urls;
        for (const QJsonValue& value : std::as_const(state.modelMessages)) {
            const QJsonArray parts = value.toObject().value(QStringLiteral("content")).toArray();
            if (parts.size() == 2)
                urls.append(parts[1].toObject().value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).toString());
            else if (!parts.isEmpty())
                urls.append(QStringLiteral("stray"));
        }
        return urls;
    };

    AgentRound first = round(offered, true, true);
    // Both calls are in one reply, so only the second shot may survive, and the old message is
    // gone too.
    EXPECT_EQ(runCalls(first, {toolCall("1", "chrome_screenshot", {}), toolCall("2", "chrome_screenshot", {})}), QString());
    EXPECT_EQ(viewports(), QStringList{QStringLiteral("data:image/png;base64,2")});
    // The viewport comes after the reply's tool messages, as the last message.
    EXPECT_TRUE(state.modelMessages.last().toObject().value(QStringLiteral("content")).isArray());
    EXPECT_TRUE(state.chromeAttached);
    // The run stays recorded as the owner of Chrome after the reply, while the lock itself is no
    // longer held.
    EXPECT_EQ(lock.chromeOwner, runID);
    EXPECT_FALSE(lock.held());

    AgentRound second = round(offered, true, true);
    EXPECT_EQ(runCalls(second, {toolCall("3", "chrome_screenshot", {})}), QString());
    // The viewport of the earlier reply is replaced, not joined by a second one.
    EXPECT_EQ(viewports(), QStringList{QStringLiteral("data:image/png;base64,3")});
    const QJsonArray parts = state.modelMessages.last().toObject().value(QStringLiteral("content")).toArray();
    EXPECT_EQ(parts[0].toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("【Chrome 实时视口画面】图中数字角标对应可交互元素编号（可直接用于 chrome_click / chrome_fill 的 id，也可直接按 x, y 坐标点击）："));
}

// Each row sends an access request followed by a write_text_file that was not offered. The row
// tells whether a card opens, whether the turn ends and whether the tools are granted.
TEST_F(PhaseFixture, AccessRequestsByTheUsersAnswer)
{
    // Delivers the user's message while a card is open; the scripted answer "steer" stands for
    // this.
    user.steer = [this] {
        Message steer;
        steer.id = QUuid::createUuid();
        steer.fromUser = true;
        steer.text = QStringLiteral("算了");
        workspace->sessions().deliverSteer(chat, steer);
    };
    // A row has either an error, when the turn ends, or a toolAnswer, when it goes on. The empty
    // one of the two marks which case it is.
    struct Row {
        const char* name;
        QString scope;
        QString answer;  // empty: no card
        QString error;
        QString toolAnswer;
        bool granted;
    };
    // An unknown scope ends the turn without asking the user, and so does a decline after its
    // card. A steer during the card lets the turn go on, but grants nothing.
    const Row rows[] = {
        {"allowed", QStringLiteral("tools"), QStringLiteral("yes"), {}, toolaccess::granted(toolaccess::Scope::tools), true},
        {"steered while the card is up", QStringLiteral("tools"), QStringLiteral("steer"), {}, toolaccess::redirected, false},
        {"declined", QStringLiteral("tools"), QStringLiteral("no"), QStringLiteral("你已拒绝「允许本次使用内置工具？」，任务已停止。"), {}, false},
        {"an unknown scope", QStringLiteral("desktop"), {}, toolaccess::invalid, {}, false},
    };
    for (const Row& row : rows) {
        // Clears what the row before left behind: its grant and messages, the steering message
        // still queued and the card. Without this the steered row would disturb the declined one.
        state = AgentTurnState();
        workspace->sessions().of(context).session().steering.take();
        user.cards.clear();
        if (!row.answer.isEmpty())
            user.answers = {row.answer};
        // Only the access request is offered, which is why the second call is refused even in the
        // row that grants the tools.
        AgentRound r = round({roundplan::accessRequestDefinition({QStringLiteral("tools"), QStringLiteral("browser")})}, false);
        const QString error = runCalls(r, {toolCall("1", toolaccess::toolName, {{QStringLiteral("scope"), row.scope}}),
                                           toolCall("2", "write_text_file", {{QStringLiteral("path"), folder + QStringLiteral("/x")}})});
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(user.cards.size(), row.answer.isEmpty() ? 0 : 1) << row.name;
        EXPECT_EQ(state.turnToolsGrant, row.granted) << row.name;
        // The grant is marked unused because no tool has run under it yet.
        EXPECT_EQ(state.accessGrantUnused, row.granted) << row.name;
        if (!row.toolAnswer.isEmpty()) {
            const auto answers = toolAnswers();
            ASSERT_EQ(answers.size(), 2) << row.name;
            EXPECT_EQ(answers[0].second, row.toolAnswer) << row.name;
            // The granted tools are offered from the next request on, not in this reply.
            EXPECT_EQ(answers[1].second, admission::notOffered) << row.name;
        }
    }
    // Checked once after the loop: the write must not have happened in any row.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/x")));
}

// The same three writes are sent twice, first steered and then declined, both while the first card
// is up. A steer answers all three calls and keeps the turn alive; a decline ends it.
TEST_F(PhaseFixture, ASteerOrADeclineDuringAReplyStopsItsLaterCalls)
{
    // In this mode a write asks first, which gives the test a card to steer or decline.
    workspace->setAccess(Access::ask);
    user.steer = [this] {
        Message steer;
        steer.id = QUuid::createUuid();
        steer.fromUser = true;
        steer.text = QStringLiteral("换个文件名");
        workspace->sessions().deliverSteer(chat, steer);
    };
    const QList<QJsonObject> offered{definition(QStringLiteral("write_text_file"), {QStringLiteral("path"), QStringLiteral("content")})};
    // Writes to a.txt, b.txt and c.txt under the ids a, b and c, so answers, steps and files can
    // be matched by letter.
    auto writes = [this] {
        QList<QJsonObject> calls;
        for (const char* name : {"a", "b", "c"})
            calls.append(toolCall(QString::fromLatin1(name), "write_text_file",
                                  {{QStringLiteral("path"), folder + QStringLiteral("/") + QString::fromLatin1(name) + QStringLiteral(".txt")},
                                   {QStringLiteral("content"), QStringLiteral("x")}}));
        return calls;
    };

    // Steered while the first call's card is up: none of the three runs, each is answered.
    user.answers = {QStringLiteral("steer")};
    AgentRound steered = round(offered);
    EXPECT_EQ(runCalls(steered, writes()), QString());
    const auto answers = toolAnswers();
    ASSERT_EQ(answers.size(), 3);
    for (const auto& answer : answers)
        EXPECT_EQ(answer.second, QStringLiteral("操作尚未执行，用户已补充要求。请按最新要求继续。"));
    // The second and third calls must not open cards of their own after the steer.
    EXPECT_EQ(user.cards.size(), 1);
    // Each call is an interrupted step telling what the model was told: the
    // first behind its card, the two that never opened after it, in order.
    ASSERT_TRUE(run(runID)->operations.has_value());
    const QList<ChatOperation> steps = *run(runID)->operations;
    ASSERT_EQ(steps.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(steps[i].state, ChatOperation::State::interrupted) << i;
        EXPECT_EQ(steps[i].failureText().value_or(QString()), answers[i].second) << i;
        // For i = 1 this looks for "b.txt", which proves that the steps keep the order of the
        // calls.
        EXPECT_TRUE(steps[i].detail.contains(QStringLiteral("abc").mid(i, 1) + QStringLiteral(".txt"))) << steps[i].detail.toStdString();
    }
    // Only the call whose card was opened leaves a checkpoint, still awaiting an answer.
    EXPECT_EQ(run(runID)->checkpoints()->size(), 1);
    EXPECT_EQ(run(runID)->checkpoints()->first().outcome, TaskCheckpoint::Outcome::awaiting);

    // Declined: the turn ends at once, without tool messages for the calls.
    workspace->sessions().of(context).session().steering.take();
    // A new state has no messages, so the check for no tool answers below sees this reply alone.
    // The run itself is kept, and with it the earlier checkpoint, hence last() below.
    state = AgentTurnState();
    user.answers = {QStringLiteral("no")};
    AgentRound declined = round(offered);
    EXPECT_TRUE(runCalls(declined, writes()).startsWith(QStringLiteral("你已拒绝")));
    EXPECT_TRUE(toolAnswers().isEmpty());
    EXPECT_EQ(run(runID)->checkpoints()->last().outcome, TaskCheckpoint::Outcome::declined);
    // Covers both halves, since they would write the same three files.
    for (const char* name : {"a", "b", "c"})
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/") + QString::fromLatin1(name) + QStringLiteral(".txt")));
}

// The first call fails for lack of file access and the user steers while its card is up; the
// second is a draft piece that would otherwise be kept. Both must still get a tool message.
TEST_F(PhaseFixture, EveryCallOfASteeredReplyKeepsItsToolMessage)
{
    InterruptedFileDraft draft;
    draft.tool = QStringLiteral("save_text");
    draft.preview.fileName = QStringLiteral("page.html");
    draft.preview.filePath = QStringLiteral("page.html");
    draft.preview.content = QStringLiteral("<html>");
    state.resumeDraft = draft;
    runtime->dispatcher().add(std::make_unique<ScriptedFamily>(ToolPlace::webLookup, QStringList{QStringLiteral("read_text_file")},
                                                               [](ToolCall& call) -> QString {
        // EACCES is what makes the phase treat the failure as denied file access and open the
        // card.
        throw FileError(QStringLiteral("打开"), call.arguments().value(QStringLiteral("path")).toString(), EACCES);
    }));
    user.steer = [this] {
        Message steer;
        steer.id = QUuid::createUuid();
        steer.fromUser = true;
        steer.text = QStringLiteral("先别读了");
        workspace->sessions().deliverSteer(chat, steer);
    };
    user.answers = {QStringLiteral("steer")};  // steered while the file-access card is up
    AgentRound r = round({definition(QStringLiteral("read_text_file")), draft.definition()});
    EXPECT_EQ(runCalls(r, {toolCall("1", "read_text_file", {{QStringLiteral("path"), folder + QStringLiteral("/x")}}),
                           toolCall("2", draftcontinuation::toolName, piece(QStringLiteral("page.html"), QStringLiteral("<p>"), false))}),
              QString());
    const auto answers = toolAnswers();
    ASSERT_EQ(answers.size(), 2);
    for (const auto& answer : answers)
        EXPECT_EQ(answer.second, QStringLiteral("操作尚未执行，用户已补充要求。请按最新要求继续。"));
    // The piece "<p>" was answered but not added to the draft.
    EXPECT_EQ(state.resumeDraft->prefix(), QStringLiteral("<html>"));
    // The refused read failed and the piece never ran; both steps tell what the model was told, not the refusal.
    ASSERT_TRUE(run(runID)->operations.has_value());
    const QList<ChatOperation> steps = *run(runID)->operations;
    ASSERT_EQ(steps.size(), 2);
    // The read had started and thrown, so its step is failed and not interrupted; its failure text
    // is still the steering answer.
    EXPECT_EQ(steps[0].state, ChatOperation::State::failed);
    EXPECT_EQ(steps[1].state, ChatOperation::State::interrupted);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(steps[i].failureText().value_or(QString()), answers[i].second) << i;
}
