// The checks a tool call passes before anything of it runs.
#include "agent/calls/ToolCallAdmission.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Builds one offered tool in the function-calling shape. With no required names the "required" key
// is left out altogether rather than sent as an empty array, which is the form build_project and
// git_status take below.
QJsonObject definition(const QString& name, const QStringList& required = {})
{
    QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")}};
    if (!required.isEmpty())
        parameters.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return {{QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                     {QStringLiteral("description"), QStringLiteral("d")},
                                                     {QStringLiteral("parameters"), parameters}}}};
}

// Malformed JSON yields an empty object here instead of an error, so a typo in a row would be
// checked as a call without id or function. Such a row would still pass if it expects the
// unrecognised-call verdict.
QJsonObject call(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The order must match the alternatives of admission::Verdict, because the table test compares
// these values with verdict.index(): 0 for Admitted, 1 for Answered, 2 for EndsTurn.
enum class Kind { admitted, answered, endsTurn };

}  // namespace

// Runs each row through admission::check against the same three offered tools. The verdict depends
// on the reply as well as on the call: a refusal that is answered beside other calls can end the
// turn when the call stands alone.
TEST(ToolCallAdmissionTest, VerdictsByCallShapeOfferAndArguments)
{
    const QList<QJsonObject> offered{definition(QStringLiteral("read_text_file"), {QStringLiteral("path")}),
                                     definition(QStringLiteral("build_project")),
                                     definition(QStringLiteral("write_text_file"),
                                                {QStringLiteral("path"), QStringLiteral("content")})};
    const QString badRead = admission::invalidArguments(QStringLiteral("read_text_file"));
    const QString badBuild = admission::invalidArguments(QStringLiteral("build_project"));
    // The text is compared for answered and endsTurn rows, projectFailure for answered rows only.
    // In the other rows those fields are fillers.
    struct Row {
        const char* name;
        const char* call;
        // How many calls the reply holds. The same unoffered run_command ends the turn with 1 and
        // is answered with 2, so that the model can go on with the rest.
        int callCount;
        Kind kind;
        QString text;
        bool projectFailure;
    };
    // Two groups do not follow the count. A call without a usable id, function or name ends the
    // turn even among 3 calls, and blank arguments with required names missing are answered even
    // as the only call. Required names are checked only for blank arguments: {"x":1} is admitted
    // for read_text_file although path is absent.
    const Row rows[] = {
        {"admitted with arguments", R"({"id":"a","function":{"name":"read_text_file","arguments":"{\"path\":\"/x\"}"}})", 1, Kind::admitted, {}, false},
        {"an unrelated key passes the required check", R"({"id":"a","function":{"name":"read_text_file","arguments":"{\"x\":1}"}})", 1, Kind::admitted, {}, false},
        {"no id", R"({"function":{"name":"read_text_file","arguments":"{}"}})", 3, Kind::endsTurn, admission::unrecognisedCall, false},
        {"numeric id", R"({"id":5,"function":{"name":"read_text_file","arguments":"{}"}})", 3, Kind::endsTurn, admission::unrecognisedCall, false},
        {"function not an object", R"({"id":"a","function":"read_text_file"})", 2, Kind::endsTurn, admission::unrecognisedCall, false},
        {"name not a string", R"({"id":"a","function":{"name":7,"arguments":"{}"}})", 2, Kind::endsTurn, admission::unrecognisedCall, false},
        {"not offered, only call", R"({"id":"a","function":{"name":"run_command","arguments":"{}"}})", 1, Kind::endsTurn, admission::notOffered, false},
        {"not offered, two calls", R"({"id":"a","function":{"name":"run_command","arguments":"{}"}})", 2, Kind::answered, admission::notOffered, false},
        {"names compare exactly", R"({"id":"a","function":{"name":"Read_text_file","arguments":"{}"}})", 2, Kind::answered, admission::notOffered, false},
        {"array arguments, only call", R"({"id":"a","function":{"name":"read_text_file","arguments":"[]"}})", 1, Kind::endsTurn, badRead, false},
        {"number arguments, two calls", R"({"id":"a","function":{"name":"read_text_file","arguments":"5"}})", 2, Kind::answered, badRead, false},
        {"missing arguments", R"({"id":"a","function":{"name":"read_text_file"}})", 2, Kind::answered, badRead, false},
        {"object arguments not in a string", R"({"id":"a","function":{"name":"read_text_file","arguments":{"path":"/x"}}})", 2, Kind::answered, badRead, false},
        {"broken JSON of a project action records a failure", R"({"id":"a","function":{"name":"build_project","arguments":"{oops"}})", 2, Kind::answered, badBuild, true},
        {"broken JSON of a project action as the only call", R"({"id":"a","function":{"name":"build_project","arguments":"{oops"}})", 1, Kind::endsTurn, badBuild, false},
        {"blank arguments with required names", R"({"id":"a","function":{"name":"write_text_file","arguments":"  \n"}})", 1, Kind::answered, admission::missingArguments({QStringLiteral("path"), QStringLiteral("content")}), false},
        {"empty arguments of a tool without required names", R"({"id":"a","function":{"name":"build_project","arguments":""}})", 1, Kind::admitted, {}, false},
    };
    for (const Row& row : rows) {
        const admission::Verdict verdict = admission::check(call(row.call), offered, row.callCount);
        // A wrong verdict stops the whole table at that row, while the text checks below let the
        // later rows run.
        ASSERT_EQ(int(verdict.index()), int(row.kind)) << row.name;
        if (const auto* answered = std::get_if<admission::Answered>(&verdict)) {
            EXPECT_EQ(answered->text, row.text) << row.name;
            // The rows that expect an answer all carry the id "a"; the answer has to repeat it so
            // the model can match it to its call.
            EXPECT_EQ(answered->id, QStringLiteral("a")) << row.name;
            EXPECT_EQ(answered->projectFailure, row.projectFailure) << row.name;
        }
        if (const auto* ends = std::get_if<admission::EndsTurn>(&verdict)) {
            EXPECT_EQ(ends->text, row.text) << row.name;
        }
    }
}

// Spells the texts out in full, since the table above takes its expected texts from these same
// functions and would not notice a changed wording.
TEST(ToolCallAdmissionTest, TheRefusalTextsReadAsTheModelSeesThem)
{
    EXPECT_EQ(admission::invalidArguments(QStringLiteral("git_diff")),
              QStringLiteral("模型给 git_diff 的工具参数不是有效的 JSON 对象，此操作未执行。请使用 JSON 对象重试。"));
    // Several missing names are joined with the Chinese enumeration comma, in the order given.
    EXPECT_EQ(admission::missingArguments({QStringLiteral("path"), QStringLiteral("content")}),
              QStringLiteral("缺少工具参数 path、content，此操作未执行。请补全参数重试。"));
}

// Blank arguments count as an empty object when the tool requires nothing.
TEST(ToolCallAdmissionTest, BlankArgumentsRunWithAnEmptyObject)
{
    const QList<QJsonObject> offered{definition(QStringLiteral("git_status"))};
    // The JSON escape becomes a real tab, so the arguments are a space and a tab: blank, but not
    // empty.
    const auto verdict = admission::check(call(R"({"id":"c1","function":{"name":"git_status","arguments":" \t"}})"), offered, 1);
    const auto* admitted = std::get_if<admission::Admitted>(&verdict);
    // Must be an ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(admitted, nullptr);
    EXPECT_TRUE(admitted->arguments.isEmpty());
    // The raw text is replaced too, so what is passed on is valid JSON and not the original
    // whitespace.
    EXPECT_EQ(admitted->rawArguments, QStringLiteral("{}"));
    EXPECT_EQ(admitted->id, QStringLiteral("c1"));
}
