/*
 * Runs a table of messages through the turn classifier in its two steps: classify() settles what a
 * message is, such as a steer or a local action, and check() then takes that result and gives
 * either a refusal or nothing. The rows share one workspace and one classifier, so each row first
 * sets the connection, the local recognizer and the conversation's role again before it asks.
 * Several rows differ in a single flag, which shows which check comes first when more than one
 * could apply.
 */
#include "base/Async.h"
#include "TurnScenario.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"

using namespace turntest;

namespace {

class Classifying : public TurnScenario {};

TEST_F(Classifying, RecognitionDecidesSteeringAndTheChecksRefuseInOrder)
{
    // Made once, so that the role has the same id in whichever row uses it.
    const QString roleID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    struct Row {
        const char* name;
        QString text;
        bool extras;
        bool queue;
        bool dual;
        bool tools;
        bool partner;
        bool model;
        bool canSteer;
        bool localRecognized;
        bool rolePreference;
        bool steering;
        // Three outcomes: nullopt lets the message through, an empty text is a refusal without
        // words, and any other text must match the notice exactly.
        std::optional<QString> notice;  // empty text: the connection settings open
    };
    const QString noB = QStringLiteral("请选择可用的 B 稿模型。");
    // The order shows in pairs of rows. With no model, the clock question passes as a local
    // action, but as a dual draft it is refused with the B draft notice, so the dual check comes
    // before that exemption. Likewise a steer gets by without a model, yet a steer to a role whose
    // preferred model is gone is still refused.
    const Row rows[] = {
        {"a plain follow-up steers", QStringLiteral("再短一点"), false, false, false, true, false, true, true, false,
         false, true, std::nullopt},
        {"queueing never steers", QStringLiteral("再短一点"), false, true, false, true, false, true, true, false, false,
         false, std::nullopt},
        {"a command never steers", QStringLiteral("/run ls"), false, false, false, true, false, true, true, false,
         false, false, std::nullopt},
        {"a dual draft without tools", QStringLiteral("探索"), false, false, true, false, true, true, true, false,
         false, false, QStringLiteral("双稿探索需要启用内置工具。请直接描述要探索的任务。")},
        {"a dual draft without a partner", QStringLiteral("探索"), false, false, true, true, false, true, true, false,
         false, false, noB},
        {"a dual draft without a model refuses even a local action", QStringLiteral("现在几点"), false, false, true,
         true, true, false, true, true, false, false, noB},
        {"a command with attachments", QStringLiteral("/run cat a.txt"), true, false, false, true, false, true, true,
         false, false, false, QStringLiteral("直接运行命令时请在命令中指定文件路径，或移除附件后重试。")},
        {"no model opens the connection settings", QStringLiteral("你好"), false, false, false, true, false, false,
         false, false, false, false, QString()},
        {"no model, but a steering message", QStringLiteral("你好"), false, false, false, true, false, false, true,
         false, false, true, std::nullopt},
        {"no model, but a local action", QStringLiteral("现在几点"), false, false, false, true, false, false, false,
         true, false, false, std::nullopt},
        {"a local action with a file attached goes to the model", QStringLiteral("现在几点"), true, false, false,
         true, false, false, false, true, false, false, QString()},
        {"a role whose preferred model is gone", QStringLiteral("你好"), false, false, false, true, false, true, true,
         false, true, true,
         QStringLiteral("「助手」的偏好模型 gone-model 不可用。请在「编辑角色」重新选择，或切换到「跟随默认」。")},
    };
    TurnClassifier& classifier = turns->classifier();
    // The stage below is added once and reads this variable by reference, so each row can switch
    // recognition on or off without adding another stage.
    bool recognizeLocal = false;
    classifier.add(TurnClassifier::Stage::localAction, [&](const TurnText& text, TurnClassification& result) {
        if (recognizeLocal && text.text == QStringLiteral("现在几点"))
            result.localAction = QJsonObject{{"kind", "clock"}};
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The connection is saved again or removed in every row, since the row before may have
        // left it either way.
        if (row.model)
            async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
        else
            async::runBlocking(workspace->connections().remove(connection));
        workspace->models().refreshChoice();
        // Checks the setup itself: with the wrong model state the expectations below would say
        // nothing about the classifier.
        ASSERT_EQ(workspace->models().choice().has_value(), row.model);
        recognizeLocal = row.localRecognized;

        Conversation shown;
        // This conversation is a local that never enters the history. The text holds only a
        // pointer to it, so it must live until check() has returned.
        shown.id = QUuid::createUuid();
        // The role points at the saved connection but at another model, so the row has a usable
        // default choice and is refused all the same.
        if (row.rolePreference)
            shown.assistantProfile = GPTProfile{QUuid::fromString(roleID), QStringLiteral("助手"), {}, {},
                                                RoleModelPreference{connection.id, QStringLiteral("gone-model")}};
        TurnText text;
        text.text = row.text;
        text.hasExtras = row.extras;
        // One flag of the row sets both fields, so a row with extras counts as having exactly one
        // file.
        text.attachedFiles = row.extras ? 1 : 0;
        text.queue = row.queue;
        text.dual = row.dual;
        text.conversation = &shown;
        const TurnClassification result = classifier.classify(text, row.canSteer);
        EXPECT_EQ(result.steering, row.steering);
        const auto refusal = classifier.check(text, result, row.tools, row.partner);
        EXPECT_EQ(refusal.has_value(), row.notice.has_value());
        // The expectation above does not end the test when it fails, so both sides are tested
        // before they are dereferenced.
        if (refusal && row.notice) {
            EXPECT_EQ(refusal->notice, *row.notice);
        }
    }
}

}  // namespace
