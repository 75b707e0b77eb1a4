/*
 * Checks what ends up in a smoke run's report. The table cases pin which parts of a text clean
 * hides, and the encoding test pins the exact bytes of the JSON. The save test follows one Report
 * through refusal, success, a failed run and an unwritable folder. The last test runs three small
 * scenarios in turn over shared result objects to show how runScenario files a pass and two kinds
 * of failure.
 */
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeReport.h"

#include "base/Async.h"
#include "store/Workspace.h"
#include "support/InMemoryKeychain.h"
#include "support/LoadedWorkspace.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace LiveStudioSmoke;

namespace {

struct MaskCase {
    const char* name;
    const char* key;
    const char* text;
    const char* expected;
};

void PrintTo(const MaskCase& row, std::ostream* out) { *out << row.name; }

// The first bearer row fixes the order of work: the key is replaced before the bearer pattern is
// tried, otherwise the word Bearer would vanish with it. A bearer or sk- glued to a preceding
// letter, digit, underscore or Han character is left alone. The sk- pattern needs eight characters
// after the dash: abcdefg has seven and stays, while abcd-efgh_12 has twelve, since dashes and
// underscores count, and is hidden up to the closing bracket.
const MaskCase maskCases[] = {
    {"key_everywhere_even_inside_words", "k3y-SECRET", "a k3y-SECRET b xk3y-SECRETx", "a [已隐藏] b x[已隐藏]x"},
    {"key_is_case_sensitive", "Secret99", "secret99 Secret99", "secret99 [已隐藏]"},
    {"bearer_keeps_scheme_once_key_is_masked", "tok-123", "Authorization: Bearer tok-123", "Authorization: Bearer [已隐藏]"},
    {"bearer_any_case_whole", "", "auth BEARER\t a.b+c/d=e-f_g rest", "auth [已隐藏] rest"},
    {"bearer_glued_to_a_word_stays", "", "xbearer abc 1bearer abc _bearer abc", "xbearer abc 1bearer abc _bearer abc"},
    {"bearer_glued_to_han_stays", "", "令牌bearer abc", "令牌bearer abc"},
    {"secret_key_of_seven_stays", "", "sk-abcdefg.", "sk-abcdefg."},
    {"secret_key_of_eight_masked_with_its_run", "", "(SK-abcd-efgh_12) end", "([已隐藏]) end"},
    {"secret_key_glued_stays", "", "ask-abcdefghij", "ask-abcdefghij"},
    {"empty_key_masks_only_patterns", "", "plain text", "plain text"},
};

class Masking : public testing::TestWithParam<MaskCase> {};

TEST_P(Masking, HidesSecrets)
{
    const MaskCase& row = GetParam();
    EXPECT_EQ(clean(QString::fromUtf8(row.text), QString::fromUtf8(row.key)).toStdString(), std::string(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Report, Masking, testing::ValuesIn(maskCases),
                         [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// The marker text keeps a file that can't be opened from looking like an empty one in a
// comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(Report, FileIsSortedIndentedWithEscapedSlashes)
{
    // The keys go in unsorted and must come out sorted at both levels. QJsonDocument alone writes
    // slashes unescaped and ends indented output with a newline, so the expected text also pins
    // what encodeReport does beyond it.
    const QByteArray bytes = encodeReport(QJsonObject{
        {"zeta", 1}, {"alpha", "a/b"}, {"mid", QJsonObject{{"y", QJsonValue::Null}, {"b", true}}}, {"list", QJsonArray{"x/y"}}});
    const QByteArray expected =
        "{\n"
        "    \"alpha\": \"a\\/b\",\n"
        "    \"list\": [\n"
        "        \"x\\/y\"\n"
        "    ],\n"
        "    \"mid\": {\n"
        "        \"b\": true,\n"
        "        \"y\": null\n"
        "    },\n"
        "    \"zeta\": 1\n"
        "}";
    EXPECT_EQ(bytes.toStdString(), expected.toStdString());
}

TEST(Report, SaveWritesOnlyOnceAcceptedAndAnswersPassed)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.json"));
    QFile::remove(path);
    {
        // The inner block closes the file, so its content is on disk before save is called.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    Report report;
    report.outputDirectory = folder.path();
    report.passed = true;
    // The report has not been accepted yet, so save answers false even though passed is true, and
    // the earlier file must survive.
    EXPECT_FALSE(report.save()) << "a refused folder keeps its files";
    EXPECT_EQ(readFile(path), QByteArray("earlier"));

    report.accepted = true;
    // The stale value in the map contradicts the passed field; the field must win in the written
    // file.
    report.values.insert(QStringLiteral("passed"), false);
    EXPECT_TRUE(report.save());
    EXPECT_TRUE(readFile(path).contains("\"passed\": true"));

    report.passed = false;
    // False here reports the run's verdict, not a write error: the file is still rewritten, as the
    // next line checks.
    EXPECT_FALSE(report.save());
    EXPECT_TRUE(readFile(path).contains("\"passed\": false"));

    report.passed = true;
    report.outputDirectory = folder.filePath(QStringLiteral("missing/deeper"));
    // Capture has to begin before save prints its message, and GetCapturedStdout ends it. The
    // target folder does not exist, and save is expected to fail rather than create it.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(report.save()) << "an unwritten report fails the run";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("写入 report.json 失败。\n"));
}

TEST(Report, ScenarioFailuresAreFiledAndTheRunGoesOn)
{
    QTemporaryDir folder;
    TempHome home;
    InMemoryKeychain keychain;
    WorkspaceEnvironment environment = testsupport::workspaceEnvironment(home);
    environment.keychain = &keychain;
    Workspace workspace(environment);
    QJsonObject report;
    // The scenario bodies below use neither window nor view, so both are null. The context keeps a
    // pointer to report, through which runScenario publishes the results.
    ScenarioContext context{workspace, folder.path(), nullptr, nullptr, {}, &report};
    QJsonObject scenarios;
    bool allPassed = true;

    auto passing = [](ScenarioContext&, QJsonObject& entry) -> QCoro::Task<void> {
        entry.insert(QStringLiteral("totalMs"), 5);
        entry.insert(QStringLiteral("passed"), true);
        co_return;
    };
    async::runBlocking(runScenario(context, QStringLiteral("quick_qa"), passing, scenarios, allPassed));
    EXPECT_TRUE(allPassed);
    EXPECT_EQ(report.value(u"scenarios").toObject().value(u"quick_qa").toObject(),
              (QJsonObject{{"totalMs", 5}, {"passed", true}}));

    auto ownFailure = [](ScenarioContext&, QJsonObject& entry) -> QCoro::Task<void> {
        entry.insert(QStringLiteral("hasSVG"), false);
        // Yielding first makes the throw happen after the coroutine has been suspended and
        // resumed, so the error must travel back through the awaiting task.
        co_await async::yield();
        throw Failure(QStringLiteral("本轮缺少 HTML 落盘回执。"));
    };
    async::runBlocking(runScenario(context, QStringLiteral("pelican"), ownFailure, scenarios, allPassed));
    EXPECT_FALSE(allPassed);
    // The value inserted before the throw stays in the entry, beside the failure's own message.
    EXPECT_EQ(report.value(u"scenarios").toObject().value(u"pelican").toObject(),
              (QJsonObject{{"hasSVG", false}, {"passed", false}, {"error", QStringLiteral("本轮缺少 HTML 落盘回执。")}}));

    auto otherError = [](ScenarioContext&, QJsonObject&) -> QCoro::Task<void> {
        co_await async::yield();
        throw std::runtime_error("disk");
    };
    // An error that is not a Failure is filed under a fixed sentence, so its own text, "disk",
    // does not reach the report.
    async::runBlocking(runScenario(context, QStringLiteral("weather_multiturn"), otherError, scenarios, allPassed));
    const QJsonObject filed = report.value(u"scenarios").toObject();
    EXPECT_EQ(filed.size(), 3) << "every finished scenario stays in the report";
    EXPECT_EQ(filed.value(u"weather_multiturn").toObject().value(u"error").toString(),
              QStringLiteral("实测文件或窗口操作失败。"));
}
