// Calls answered before they run: each leaves a failed step, in the reply's
// order among the calls that ran, that keeps the text the model was answered
// with; the answers themselves stay as they are.
#include "PhaseFixture.h"

#include "agent/calls/DraftContinuation.h"
#include "agent/calls/ToolCallAdmission.h"
#include "base/Text.h"

#include <QFile>

using namespace callscenario;

namespace {

// A call whose arguments are the raw text given.
QJsonObject rawCall(const QString& id, const QString& name, const QString& arguments)
{
    // The text goes in unparsed, unlike with toolCall, so a test can send cut-off JSON, blanks, or
    // valid JSON that is no object.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}}}};
}

QString toldText(const QString& told)
{
    // Trimmed first and then cut to the step's limit, so an expected text compares equal to what a
    // failed step keeps even when the answer is longer.
    return text::shortened(text::trimmed(told), ChatOperation::failureTextLongest);
}

}  // namespace

// One reply mixes an admitted call with five refused ones: cut-off JSON, blank arguments where a
// path is required, and three names that were not offered. Answers and steps are both compared by
// position, so a step missing or out of order fails the test.
TEST_F(PhaseFixture, EachRefusedCallOfAReplyLeavesAFailedStepInItsPlace)
{
    // Only read_text_file requires an argument, which is what makes call 4, with blank arguments,
    // a case of a missing path.
    const QList<QJsonObject> offered{definition(QStringLiteral("read_text_file"), {QStringLiteral("path")}),
                                     definition(QStringLiteral("build_project"))};
    // Holds both a credential and a line break. The step's detail is expected to hide the first
    // and turn the second into a space, giving one line that ends in rm_all.
    const QString secretName = QStringLiteral("token=sk-abcdefghijklmnop\nrm_all");
    const QString longName = QString(3000, u'x');
    const QString path = folder + QStringLiteral("/a.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("内容");
    file.close();

    AgentRound r = round(offered);
    EXPECT_EQ(runCalls(r, {rawCall(QStringLiteral("1"), QStringLiteral("build_project"), QStringLiteral("[1")),
                           toolCall(QStringLiteral("2"), QStringLiteral("read_text_file"), {{QStringLiteral("path"), path}}),
                           toolCall(QStringLiteral("3"), QStringLiteral("delete_everything"), {}),
                           rawCall(QStringLiteral("4"), QStringLiteral("read_text_file"), QStringLiteral("  \n")),
                           toolCall(QStringLiteral("5"), secretName, {}),
                           toolCall(QStringLiteral("6"), longName, {})}),
              QString());

    // What the model is answered stays as the admission checks word it.
    const auto answers = toolAnswers();
    const QString invalid = admission::invalidArguments(QStringLiteral("build_project"));
    const QString missing = admission::missingArguments({QStringLiteral("path")});
    // Asserted rather than expected, because the indexes below reach up to 5.
    ASSERT_EQ(answers.size(), 6);
    EXPECT_EQ(answers[0].second, invalid);
    EXPECT_TRUE(answers[1].second.contains(QStringLiteral("内容"))) << answers[1].second.toStdString();
    EXPECT_EQ(answers[2].second, admission::notOffered);
    // Two spaces and a line break count as no arguments given, not as malformed ones, so the
    // answer names the missing path.
    EXPECT_EQ(answers[3].second, missing);
    EXPECT_EQ(answers[4].second, admission::notOffered);
    EXPECT_EQ(answers[5].second, admission::notOffered);

    // Checked before the optional is dereferenced on the next line.
    ASSERT_TRUE(run(runID)->operations.has_value());
    const QList<ChatOperation> steps = *run(runID)->operations;
    ASSERT_EQ(steps.size(), 6);
    struct Row {
        const char* name;
        QString detail;
        std::optional<QString> told;  // none: the call ran
    };
    const Row rows[] = {
        {"invalid arguments", QStringLiteral("build_project"), invalid},
        {"admitted", QStringLiteral("read_text_file  ") + path, std::nullopt},
        {"not offered", QStringLiteral("delete_everything"), admission::notOffered},
        {"missing arguments", QStringLiteral("read_text_file"), missing},
        {"a credential in the name", QStringLiteral("[敏感内容已隐藏] rm_all"), admission::notOffered},
        {"a long name", text::shortened(longName, admission::stepNameLongest), admission::notOffered},
    };
    for (int i = 0; i < 6; ++i) {
        const Row& row = rows[i];
        const ChatOperation& step = steps[i];
        EXPECT_EQ(step.detail, row.detail) << row.name;
        EXPECT_TRUE(step.started.has_value()) << row.name;
        // The admitted call has no refusal to compare; it is enough that its step did not fail and
        // carries no failure text.
        if (!row.told) {
            EXPECT_NE(step.state, ChatOperation::State::failed) << row.name;
            EXPECT_FALSE(step.failureText()) << row.name;
            continue;
        }
        EXPECT_EQ(step.state, ChatOperation::State::failed) << row.name;
        EXPECT_EQ(step.resultLabel(), QStringLiteral("失败")) << row.name;
        EXPECT_EQ(step.failureText().value_or(QString()), toldText(*row.told)) << row.name;
        EXPECT_FALSE(step.visualSnapshot()) << row.name;
        // Holds for the 3000-character name too, so the title is bounded apart from the detail,
        // which has its own limit.
        EXPECT_LE(text::graphemeCount(step.title), 40) << row.name;
    }
    // The detail is already compared above; title and hover text are separate ways for the
    // credential to show.
    EXPECT_FALSE(steps[4].title.contains(QStringLiteral("sk-"))) << steps[4].title.toStdString();
    EXPECT_FALSE(steps[4].hoverText().contains(QStringLiteral("sk-")));
    // Six calls were answered but the weight ends at 3, so it is not a plain count of answers.
    EXPECT_EQ(state.settledWeight, 3);
}

// Both calls lack the required path, so both are refused. The reasoning belongs to the first step
// alone; the second must not repeat it.
TEST_F(PhaseFixture, TheReasoningBeforeARefusedCallStaysWithItsStep)
{
    const QList<QJsonObject> offered{definition(QStringLiteral("read_text_file"), {QStringLiteral("path")})};
    // Set before the calls run, since the first refused step is what takes it up.
    workspace->sessions().of(context).setLiveReasoning(QStringLiteral("先读文件"));
    AgentRound r = round(offered);
    EXPECT_EQ(runCalls(r, {toolCall(QStringLiteral("1"), QStringLiteral("read_text_file"), {}),
                           toolCall(QStringLiteral("2"), QStringLiteral("read_text_file"), {})}),
              QString());
    const QList<ChatOperation> steps = *run(runID)->operations;
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].reasoning().value_or(QString()), QStringLiteral("先读文件"));
    EXPECT_FALSE(steps[1].reasoning());
    // A refused call never starts, so no operation may be left as the running one in the session.
    EXPECT_FALSE(workspace->sessions().of(context).runOperation());
}

// The call names other.html while the draft being resumed is page.html. The refusal is answered to
// the model and does not end the turn, yet it still leaves one failed step.
TEST_F(PhaseFixture, ARefusedDraftPieceLeavesAFailedStep)
{
    InterruptedFileDraft draft;
    draft.tool = QStringLiteral("save_text");
    draft.preview.fileName = QStringLiteral("page.html");
    draft.preview.filePath = QStringLiteral("page.html");
    draft.preview.content = QStringLiteral("<html>");
    // Placed in the state before the round is built, and the draft's own definition is what the
    // round offers, so the call is not turned away as a tool that was not offered.
    state.resumeDraft = draft;
    AgentRound r = round({draft.definition()});
    EXPECT_EQ(runCalls(r, {toolCall(QStringLiteral("a"), draftcontinuation::toolName,
                                    {{QStringLiteral("filename"), QStringLiteral("other.html")},
                                     {QStringLiteral("content"), QStringLiteral("x")},
                                     {QStringLiteral("finished"), false}})}),
              QString());
    ASSERT_EQ(toolAnswers().size(), 1);
    EXPECT_EQ(toolAnswers().first().second, draftcontinuation::refused);
    ASSERT_TRUE(run(runID)->operations.has_value());
    // The size is asserted because first() on an empty list is undefined.
    ASSERT_EQ(run(runID)->operations->size(), 1);
    const ChatOperation& step = run(runID)->operations->first();
    EXPECT_EQ(step.detail, draftcontinuation::toolName);
    EXPECT_EQ(step.state, ChatOperation::State::failed);
    EXPECT_EQ(step.failureText().value_or(QString()), draftcontinuation::refused);
}

// The failed step of a described tool is titled from its description instead of its hashed name,
// while the answer to the model still uses the hashed name.
TEST_F(PhaseFixture, ARefusedServerToolsStepNamesItAsItsRunningStepWould)
{
    const QString hashed = QStringLiteral("mcp_fake_alpha_0123456789abcdef0123");
    QJsonObject alpha = definition(hashed);
    QJsonObject function = alpha.value(u"function").toObject();
    function.insert(QStringLiteral("description"), QStringLiteral("Alpha 查询\n第二行"));
    // value() gave a copy of the nested object, so the changed one has to be put back or the
    // description would stay the default.
    alpha.insert(QStringLiteral("function"), function);
    AgentRound r = round({alpha, definition(QStringLiteral("build_project"))});
    // Both 5 and [] are valid JSON but not objects, and they are refused with the same answer as
    // text that does not parse.
    EXPECT_EQ(runCalls(r, {rawCall(QStringLiteral("1"), hashed, QStringLiteral("5")),
                           rawCall(QStringLiteral("2"), QStringLiteral("build_project"), QStringLiteral("[]"))}),
              QString());
    ASSERT_EQ(toolAnswers().size(), 2);
    EXPECT_EQ(toolAnswers()[0].second, admission::invalidArguments(hashed));
    const QList<ChatOperation> steps = *run(runID)->operations;
    ASSERT_EQ(steps.size(), 2);
    // Only the first line of the two-line description reaches the title.
    EXPECT_EQ(steps[0].actionTitle.value_or(QString()), QStringLiteral("调用 Alpha 查询"));
    EXPECT_EQ(steps[0].failureText().value_or(QString()), admission::invalidArguments(hashed));
    EXPECT_EQ(steps[1].detail, QStringLiteral("build_project"));
    EXPECT_EQ(steps[1].failureText().value_or(QString()), admission::invalidArguments(QStringLiteral("build_project")));
}
