/*
 * Deletes one of two stored conversations and checks which image references reach the workspace's
 * image remover, here replaced by a recorder. The history is written to disk before the workspace
 * opens, so the references are found in a loaded file. Removal comes some time after the delete
 * call, so the test runs the event loop until the recorder has been called once, and only then
 * looks at the ids and the stored file.
 */
#include "WorkspaceTestSupport.h"
#include "store/ChatImageFiles.h"
#include "store/ConversationActions.h"

#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

// Records what it is asked to remove.
class RecordingImageFiles : public ChatImageFiles {
public:
    void remove(const QList<ChatImageReference>& references) const override
    {
        for (const ChatImageReference& reference : references)
            removed.insert(reference.id);
        ++calls;
    }
    // Mutable because remove() is const; as a set it ignores order and repeats, so calls is
    // counted apart.
    mutable QSet<QUuid> removed;
    mutable int calls = 0;
};

ChatImageReference image(const QString& name)
{
    return ChatImageReference{QUuid::createUuid(), name, ChatImageReference::Format::jpg};
}

Conversation chat(const QString& title, const QList<ChatImageReference>& images)
{
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = title;
    Message message = Message::make(true, title);
    message.extras().images = images;
    conversation.messages = {message};
    return conversation;
}

// Images of the deleted chat's messages, queued turns and run frames go once
// the history is saved; an image another chat still shows stays.
TEST(ConversationDeleteImages, HandsOverOnlyTheImagesNothingElseRefersTo)
{
    const ChatImageReference own = image(QStringLiteral("own.jpg"));
    const ChatImageReference shared = image(QStringLiteral("shared.jpg"));
    const ChatImageReference queued = image(QStringLiteral("queued.jpg"));
    const ChatImageReference frame = image(QStringLiteral("操作画面.jpg"));
    Conversation gone = chat(QStringLiteral("要删的"), {own, shared});
    Conversation kept = chat(QStringLiteral("留下的"), {shared});

    History history = History::fallback();
    history.conversations = {kept, gone};
    ::Run run = ::Run::make(gone.id, QStringLiteral("任务"), QStringLiteral("已完成"));
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    // The snapshot has to exist before its image can be set through the arrow below.
    operation.extras().visualSnapshot = OperationVisualSnapshot{};
    operation.extras().visualSnapshot->image = frame;
    run.operations = QList<ChatOperation>{operation};
    history.runs = {run};
    QueuedTurn turn;
    turn.conversation = gone.id;
    turn.message = Message::make(true, QStringLiteral("排队"));
    turn.message.extras().images = QList<ChatImageReference>{queued};
    history.queuedTurns = QList<QueuedTurn>{turn};

    WorkspaceHome home;
    home.writeHistory(history);
    std::unique_ptr<Workspace> workspace = home.open();
    auto files = std::make_shared<RecordingImageFiles>();
    workspace->setImageFiles(files);

    ConversationActions::of(*workspace).deleteConversation(gone.id);
    // At most 2000 waits of 5 ms, about ten seconds; if no call comes, the count check fails
    // instead of the test hanging.
    for (int i = 0; i < 2000 && files->calls == 0; ++i)
        QTest::qWait(5);
    EXPECT_EQ(files->calls, 1);
    // Three of the four images: shared is left out because a message of kept still refers to it.
    EXPECT_EQ(files->removed, (QSet<QUuid>{own.id, queued.id, frame.id}));
    EXPECT_FALSE(home.storedHistory().conversation(gone.id)) << "removed only after the save";
}

}  // namespace
