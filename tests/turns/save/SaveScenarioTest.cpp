/*
 * Runs one whole turn against a scripted model server, from the typed request to the closing
 * answer, with a file saved in between. The fixture adds the save tools to the running dispatcher
 * and gives them a Downloads folder inside the temporary home. The test queues two replies, sends,
 * waits for the turn to settle, and then checks the disk, the second request and the history.
 */
#include "../TurnScenario.h"

#include "tools/ToolDispatcher.h"
#include "turns/save/SaveToolFamily.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace {

using namespace turntest;

// The arguments go as JSON text inside the call's own JSON, so they are serialized to a string
// first. The call comes in one chunk and the finish reason in the next.
FakeResponse saveCall(const QJsonObject& arguments)
{
    const QString text = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    const QJsonArray calls{QJsonObject{{"index", 0},
                                       {"id", "call_0"},
                                       {"type", "function"},
                                       {"function", QJsonObject{{"name", "save_text"}, {"arguments", text}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"tool_calls", calls}}), chunk({}, "tool_calls")}));
}

// The agent stack with the save tools, full access, and a Downloads folder.
class SaveScenario : public TurnScenario {
protected:
    QString downloads;

    void SetUp() override
    {
        TurnScenario::SetUp();
        // Links are resolved here because the test compares whole paths as text.
        downloads = QDir(home.path()).canonicalPath() + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        ModelFileSaver::Services services;
        services.downloadsFolder = [this] { return std::optional(downloads); };
        runtime->dispatcher().add(std::make_unique<SaveToolFamily>(runtime->host(), std::move(services)));
    }
};

TEST_F(SaveScenario, ASavedPageIsDeliveredWithItsReceipt)
{
    const QUuid id = newConversation();
    // The asked name is taken beforehand, so the save has to move on to page-2.html and leave
    // these bytes alone.
    QFile taken(downloads + QStringLiteral("/page.html"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("mine");
    taken.close();

    server.enqueue(saveCall(QJsonObject{{"filename", "page.html"}, {"content", "<p>新页面</p>"}}));
    server.enqueue(answer({QStringLiteral("页面已保存。")}));
    type(QStringLiteral("做一个网页，保存为 下载/page.html"));
    turns->send();
    ASSERT_TRUE(settle(id));

    // The first request is answered by the tool call; the second carries the tool's result back
    // and gets the closing answer.
    ASSERT_EQ(server.requests().size(), 2);
    const QString written = downloads + QStringLiteral("/page-2.html");
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("<p>新页面</p>"));
    QFile mine(downloads + QStringLiteral("/page.html"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");

    const QJsonArray second = server.requests().at(1).json().value("messages").toArray();
    const QJsonObject result = second.last().toObject();
    EXPECT_EQ(result.value("role").toString(), QStringLiteral("tool"));
    EXPECT_EQ(result.value("content").toString(), QStringLiteral("已新建文件 page-2.html\n位置：") + written);

    const ::Run* run = latestRun(id);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->steps.contains(QStringLiteral("已保存 page-2.html")));
    ASSERT_FALSE(workspace->history().files.isEmpty());
    EXPECT_EQ(workspace->history().files.first().url.localPath(), written);
    EXPECT_EQ(workspace->history().files.first().runID, run->id);
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("页面已保存。"));
}

}  // namespace
