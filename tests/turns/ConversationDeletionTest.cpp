#include "TurnScenario.h"
#include "store/ChatImageFiles.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "turns/ConversationHooks.h"

#include <QRegularExpression>
#include <QSet>
#include <csignal>

using namespace turntest;

namespace {

// Records what it is asked to remove, and whether the history on disk still
// held the conversation at that moment.
class RecordingImageFiles : public ChatImageFiles {
public:
    void remove(const QList<ChatImageReference>& references) const override
    {
        for (const ChatImageReference& reference : references)
            removed.insert(reference.id);
        ++calls;
        if (onRemove)
            onRemove();
    }
    mutable QSet<QUuid> removed;
    mutable int calls = 0;
    std::function<void()> onRemove;
};

ChatImageReference image(const QString& name)
{
    return ChatImageReference{QUuid::createUuid(), name, ChatImageReference::Format::jpg};
}

bool groupAlive(pid_t group)
{
    return ::kill(-group, 0) == 0;
}

class ConversationDeletion : public TurnScenario {
public:
    void SetUp() override
    {
        TurnScenario::SetUp();
        conversationhooks::install(*turns, runtime->backgroundCommands());
        workspace->setImageFiles(files);
    }

    // A background command of the conversation; its process group.
    pid_t startSleep(const QUuid& conversation)
    {
        const QString started = async::runBlocking(runtime->backgroundCommands().start(
            QStringLiteral("sleep 60"), home.path(), conversation, 300, {}));
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("已启动后台任务 (\\S+)")).match(started);
        EXPECT_TRUE(match.hasMatch()) << started.toStdString();
        const std::optional<pid_t> pid = runtime->backgroundCommands().processId(match.captured(1));
        EXPECT_TRUE(pid.has_value());
        return pid.value_or(0);
    }

    void addImages(const QUuid& conversation, const QList<ChatImageReference>& images)
    {
        workspace->modifyHistory([&](History& history) {
            history.conversation(conversation)->messages.first().extras().images = images;
        });
    }

    std::shared_ptr<RecordingImageFiles> files = std::make_shared<RecordingImageFiles>();
};

// The live run is stopped in its own session, the background command's group
// ends, and only the images no other chat shows are removed after the save.
TEST_F(ConversationDeletion, EndsTheLiveRunAndItsCommandsThenRemovesUnsharedImagesAfterTheSave)
{
    const QUuid branch = newConversation(QStringLiteral("分支"));
    type(QStringLiteral("分支里的话"));
    server.enqueue(answer({QStringLiteral("好")}));
    turns->send();
    ASSERT_TRUE(settle(branch));

    server.enqueue(stalled(QStringLiteral("写到一半")));
    const QUuid doomed = newConversation(QStringLiteral("要删的"));
    type(QStringLiteral("开始长任务"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().streamFrame().streamingText == QStringLiteral("写到一半"); }));
    const QUuid liveRun = latestRun(doomed)->id;
    const pid_t group = startSleep(doomed);
    ASSERT_GT(group, 0);
    ASSERT_TRUE(groupAlive(group));

    const ChatImageReference own = image(QStringLiteral("own.jpg"));
    const ChatImageReference shared = image(QStringLiteral("shared.jpg"));
    addImages(doomed, {own, shared});
    addImages(branch, {shared});
    bool storedWithout = false;
    files->onRemove = [&] { storedWithout = !storedHistory().conversation(doomed); };

    ConversationActions::of(*workspace).deleteConversation(doomed);
    EXPECT_FALSE(workspace->history().conversation(doomed));
    EXPECT_FALSE(workspace->history().run(liveRun)) << "the run record goes with the chat";
    EXPECT_EQ(workspace->selected(), branch) << "the next chat is shown";

    ASSERT_TRUE(pumpUntil([&] { return !turns->isBusy(doomed); }));
    ASSERT_TRUE(pumpUntil([&] { return !groupAlive(group); }, 5000)) << "the sleep's group is ended";
    ASSERT_TRUE(pumpUntil([&] { return files->calls > 0; }));
    EXPECT_TRUE(storedWithout) << "images go only once the history without the chat is on disk";
    EXPECT_EQ(files->removed, QSet<QUuid>{own.id});
    pumpFor(100);
    EXPECT_FALSE(workspace->history().conversation(doomed)) << "the run's clean-up brings nothing back";
    EXPECT_FALSE(workspace->history().run(liveRun));
    EXPECT_FALSE(storedHistory().conversation(doomed));
    EXPECT_TRUE(workspace->sessions().router().find(doomed) == nullptr);
}

// A failed final save keeps every image file; the deletion stays in memory.
TEST_F(ConversationDeletion, AFailedSaveKeepsTheImages)
{
    const QUuid kept = newConversation(QStringLiteral("留下的"));
    const QUuid doomed = newConversation(QStringLiteral("要删的"));
    workspace->modifyHistory([&](History& history) {
        Message message = Message::make(true, QStringLiteral("图"));
        message.extras().images = QList<ChatImageReference>{image(QStringLiteral("own.jpg"))};
        history.conversation(doomed)->messages = {message};
    });
    async::runBlocking(workspace->persist());
    failWrites = true;
    ConversationActions::of(*workspace).deleteConversation(doomed);
    ASSERT_TRUE(pumpUntil([&] { return workspace->notice().has_value(); }));
    pumpFor(100);
    EXPECT_EQ(files->calls, 0);
    EXPECT_FALSE(workspace->history().conversation(doomed));
    EXPECT_EQ(workspace->selected(), kept);
    EXPECT_TRUE(storedHistory().conversation(doomed)) << "the file still has it";
}

}  // namespace
