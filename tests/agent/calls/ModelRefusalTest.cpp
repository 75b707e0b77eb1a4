// A tool's refusal addressed to the model goes back as the tool result and
// nowhere the user reads the run's progress.
#include "CallScenario.h"

#include <QFile>

using namespace callscenario;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace

TEST_F(CallScenario, AnOverwriteWithoutTheFlagIsRefusedToTheModelAloneThenAskedAsAnOverwrite)
{
    const QUuid chat = addConversation();
    const QString path = folder + QStringLiteral("/index.html");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<p>旧</p>\n");
    }
    server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), path}, {QStringLiteral("content"), QStringLiteral("<p>新</p>\n")}}}}));
    server.enqueue(toolReply({{QStringLiteral("w2"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), path},
                                {QStringLiteral("content"), QStringLiteral("<p>新</p>\n")},
                                {QStringLiteral("replace_existing"), true}}}}));
    server.enqueue(textReply(QStringLiteral("已更新页面。")));
    user.answers = {QStringLiteral("yes")};
    // Each change shows the activity before it, so every activity set is seen.
    QStringList activities;
    QObject::connect(&workspace->sessions(), &WorkspaceSessions::aboutToChange, workspace.get(),
                     [&] { activities.append(workspace->sessions().shown().activity()); });

    QUuid runID;
    const TurnResult result = runTurn(chat, QStringLiteral("把 index.html 改成新内容"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();

    // One card, for the write that replaces the file, named as such.
    ASSERT_EQ(user.cards.size(), 1);
    EXPECT_EQ(user.cards[0].action, QStringLiteral("写入文本（允许替换已有内容）"));
    EXPECT_EQ(readFile(path), QByteArray("<p>新</p>\n"));

    // The model heard the refusal as its tool result ...
    ASSERT_GE(server.requests().size(), 2);
    const auto first = toolMessages(1);
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].second.contains(QStringLiteral("replace_existing=true"))) << first[0].second.toStdString();
    // ... and the user read it nowhere.
    const ::Run* record = run(runID);
    ASSERT_NE(record, nullptr);
    for (const QString& step : record->steps)
        EXPECT_FALSE(step.contains(QStringLiteral("replace_existing"))) << step.toStdString();
    for (const QString& activity : std::as_const(activities))
        EXPECT_FALSE(activity.contains(QStringLiteral("replace_existing"))) << activity.toStdString();
}
