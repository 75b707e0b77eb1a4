/*
 * Runs a complete agent turn against a scripted model server to show that a failed page check
 * leads to one repair round and no more. The server's answers are queued in order, the run loop
 * executes the file writes for real, and the check's verdict is then read back from two places:
 * the messages sent to the model and the operations stored with the run.
 */
#include "agent/AgentScenario.h"
#include "studio/StudioAutoCheck.h"

#include <QTemporaryDir>

namespace {

using namespace agenttest;

// A whole turn through the run loop with the automatic check installed.
class AutoCheckTurn : public AgentScenario {
protected:
    void SetUp() override
    {
        // The base sets up first; the runtime it may have made is then replaced by one that
        // carries the check as its verifier.
        AgentScenario::SetUp();
        AgentRuntime::Options options;
        options.approvals = &approvals;
        options.callHooks.verifier = std::make_shared<StudioAutoCheck>(*workspace, StudioAutoCheck::Services{});
        runtime = std::make_unique<AgentRuntime>(*workspace, std::move(options));
    }

    QTemporaryDir folder;
};

TEST_F(AutoCheckTurn, BrokenPageGetsOneRepairRound)
{
    const QString page = folder.path() + QStringLiteral("/index.html");
    // The script has a syntax error for the check to find, and a key-like string on the same line
    // that its report must not repeat.
    server.enqueue(calls({{QStringLiteral("write_text_file"),
                           QJsonObject{{QStringLiteral("path"), page},
                                       {QStringLiteral("content"),
                                        QStringLiteral("<html><body><script>let token = \"sk-abcdefghijklmnopqrstuvwx1234\"; let = ;</script></body></html>")}}}}));
    server.enqueue(answer({QStringLiteral("页面已写好。")}));
    // The page exists by now, so this write asks for replacement explicitly.
    server.enqueue(calls({{QStringLiteral("write_text_file"),
                           QJsonObject{{QStringLiteral("path"), page},
                                       {QStringLiteral("replace_existing"), true},
                                       {QStringLiteral("content"),
                                        QStringLiteral("<html><body><script>let a = 1;</script></body></html>")}}}}));
    server.enqueue(answer({QStringLiteral("已修复。")}));
    say(QStringLiteral("写一个页面"));
    ModelRunRequest r = request();
    r.directory = folder.path();
    const std::exception_ptr error = run(r);
    ASSERT_FALSE(error) << errorText(error).toStdString();

    ASSERT_EQ(server.requests().size(), 4);
    // Requests 0 and 1 are the broken write and the first closing answer, so request 2 is the
    // first that can carry the check's report.
    const QJsonArray repair = messages(server.requests()[2]);
    QString system;
    // The last system message wins, since the report comes after any earlier one.
    for (const QJsonValue& value : repair)
        if (value.toObject().value(u"role").toString() == u"system")
            system = value.toObject().value(u"content").toString();
    EXPECT_TRUE(system.startsWith(QStringLiteral("自动验证未通过。仅返修一次"))) << system.toStdString();
    EXPECT_TRUE(system.contains(QStringLiteral("\n✕ index.html · 脚本 #1 "))) << system.toStdString();
    EXPECT_FALSE(system.contains(QStringLiteral("sk-abcdefghijklmnopqrstuvwx1234")));

    QStringList checks;
    // A missing exit code would read as -1, so the expected 1 and 0 mean that both checks ran to a
    // result: failed, then passed.
    for (const ChatOperation& op : storedRun().operations.value_or(QList<ChatOperation>()))
        if (op.detail == u"auto_verify")
            checks.append(op.title + u'|' + QString::number(op.exitCode.value_or(-1)));
    EXPECT_EQ(checks, QStringList({QStringLiteral("自动验证页面与脚本|1"), QStringLiteral("自动验证页面与脚本|0")}));
}

}  // namespace
