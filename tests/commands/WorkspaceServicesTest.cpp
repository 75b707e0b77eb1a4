/*
 * Small lookups behind the workspace are tested on values built in memory, apart from the Git
 * branch, which is read from a real temporary folder. They cover the preview of a waiting turn,
 * which files a run delivered, and which conversations, messages, saved versions, queued turns and
 * runs a request may pick. Lookups that find nothing must say so with an empty result, and the
 * tests check that beside each hit.
 */
#include "commands/ConversationRecordRules.h"
#include "commands/WorkspaceServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// With no names the image list stays unset instead of becoming an empty list, so the rows without
// images test that state.
QueuedTurn queued(const QString& text, const QStringList& imageNames, const QString& title)
{
    QueuedTurn turn;
    turn.message = Message::make(true, text);
    turn.title = title;
    if (!imageNames.isEmpty()) {
        // The list has to be created before the loop, because append works on the list inside the
        // field.
        turn.message.extras().images = QList<ChatImageReference>{};
        for (const QString& name : imageNames)
            turn.message.extras().images->append(ChatImageReference{QUuid::createUuid(), name});
    }
    return turn;
}

TEST(WorkspaceServices, AQueuedTurnPreviewsByItsTextThenImageThenTitle)
{
    struct Row {
        const char* name;
        QueuedTurn turn;
        QString preview;
    };
    // Each row takes away the source that won before it. Text beats the image and the title, the
    // first of two images beats the title, and the title is used when nothing else is left.
    const Row rows[] = {
        {"text", queued(QStringLiteral("问题"), {QStringLiteral("a.png")}, QStringLiteral("标题")), QStringLiteral("问题")},
        {"images only", queued(QString(), {QStringLiteral("a.png"), QStringLiteral("b.png")}, QStringLiteral("标题")),
         QStringLiteral("a.png")},
        {"nothing but a title", queued(QString(), {}, QStringLiteral("标题")), QStringLiteral("标题")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(workspaceservices::queuedTurnPreview(row.turn), row.preview);
    }
}

TEST(WorkspaceServices, InheritedDeliveriesNeverBelongToTheRun)
{
    const QUuid run = QUuid::createUuid();
    // The flag keeps its default here, while notInherited sets it to false outright; both must
    // count as the run's own. The inherited file has the same run id, so the flag alone rules it
    // out.
    OutputFile own;
    own.runID = run;
    OutputFile inherited = own;
    inherited.inheritedDelivery = true;
    OutputFile notInherited = own;
    notInherited.inheritedDelivery = false;
    OutputFile other;
    other.runID = QUuid::createUuid();
    EXPECT_TRUE(workspaceservices::deliveredByRun(own, run));
    EXPECT_TRUE(workspaceservices::deliveredByRun(notInherited, run));
    EXPECT_FALSE(workspaceservices::deliveredByRun(inherited, run));
    EXPECT_FALSE(workspaceservices::deliveredByRun(other, run));
}

TEST(WorkspaceServices, TheBranchComesFromTheNearestRepository)
{
    QTemporaryDir root;
    const QString repo = root.path() + QStringLiteral("/repo");
    QDir().mkpath(repo + QStringLiteral("/.git"));
    // None of these folders has a .git of its own, so the search from c must climb three levels to
    // reach the repository.
    QDir().mkpath(repo + QStringLiteral("/a/b/c"));
    // Rewrites HEAD for each row; Truncate keeps the end of a longer earlier text from staying
    // behind. A failed ASSERT leaves only this lambda, and the test itself goes on.
    auto head = [&](const QByteArray& content) {
        QFile file(repo + QStringLiteral("/.git/HEAD"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    const QUrl nested = QUrl::fromLocalFile(repo + QStringLiteral("/a/b/c"));
    struct Row {
        const char* name;
        QByteArray head;
        std::optional<QString> branch;
    };
    // Everything after refs/heads/ is the name, so feature/x keeps its slash. A detached head
    // holds a commit id and has no branch, and a prefix with nothing after it gives no branch
    // instead of an empty name.
    const Row rows[] = {
        {"a branch with a slash", "ref: refs/heads/feature/x\n", QStringLiteral("feature/x")},
        {"a detached head", "0123456789abcdef0123456789abcdef01234567\n", std::nullopt},
        {"the bare prefix", "ref: refs/heads/", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        head(row.head);
        EXPECT_EQ(workspaceservices::gitBranch(nested), row.branch);
    }
    // No folder, an address that isn't a local file and a folder above the repository all give no
    // branch. The last case relies on the temporary folder not lying inside a repository itself.
    EXPECT_EQ(workspaceservices::gitBranch(std::nullopt), std::nullopt);
    EXPECT_EQ(workspaceservices::gitBranch(QUrl(QStringLiteral("https://example.com/repo"))), std::nullopt);
    EXPECT_EQ(workspaceservices::gitBranch(QUrl::fromLocalFile(root.path())), std::nullopt);
}

TEST(ConversationRecordRules, RecordsArePickedByTheirOwnRules)
{
    History history;
    // The archived flag is left at its default here and set to false on the restored one; both
    // conversations must still take turns.
    Conversation open;
    open.id = QUuid::createUuid();
    Conversation archived;
    archived.id = QUuid::createUuid();
    archived.archived = true;
    Conversation restored;
    restored.id = QUuid::createUuid();
    restored.archived = false;
    const Message question = Message::make(true, QStringLiteral("问"));
    const Message answer = Message::make(false, QStringLiteral("答"));
    open.messages = {question, answer};
    // Both versions hang on the question, and only the second has a tail, so a lookup that ignores
    // the version number would return the wrong one.
    SavedMessageVersion first{question.id, 1, {}};
    SavedMessageVersion second{question.id, 2, {answer}};
    open.savedVersions = QList<SavedMessageVersion>{first, second};
    history.conversations = {open, archived, restored};

    // An archived conversation takes no turn.
    EXPECT_TRUE(recordrules::turnConversation(history, open.id));
    EXPECT_FALSE(recordrules::turnConversation(history, archived.id));
    EXPECT_TRUE(recordrules::turnConversation(history, restored.id));
    // Only the user's own message can be edited and resent.
    ASSERT_TRUE(recordrules::editableMessage(open, question.id));
    EXPECT_EQ(recordrules::editableMessage(open, question.id)->id, question.id);
    EXPECT_FALSE(recordrules::editableMessage(open, answer.id));
    // Saved branches on one anchor are told apart by their version.
    ASSERT_TRUE(recordrules::savedVersion(open, question.id, 2));
    EXPECT_EQ(recordrules::savedVersion(open, question.id, 2)->tail, QList<Message>{answer});
    EXPECT_FALSE(recordrules::savedVersion(open, question.id, 3));

    // Every queued copy of a started turn goes; a removal by id finds the first.
    QueuedTurn copy;
    // Queued turns are found by the id of their message, so putting this turn in the list twice
    // makes two copies of one turn.
    copy.message = question;
    QueuedTurn other;
    other.message = answer;
    // The other turn stands between the copies, so removing both must not skip or take it: two go,
    // one stays.
    history.queuedTurns = QList<QueuedTurn>{copy, other, copy};
    EXPECT_EQ(recordrules::queuedIndex(history, question.id), 0);
    EXPECT_EQ(recordrules::queuedIndex(history, answer.id), 1);
    EXPECT_EQ(recordrules::removeQueuedCopies(history, question.id), 2);
    EXPECT_EQ(history.queuedTurns->size(), 1);
    EXPECT_EQ(recordrules::queuedIndex(history, question.id), std::nullopt);

    // No runs have been stored yet, and the lookup must answer with an empty list.
    EXPECT_TRUE(recordrules::runsOf(history, open.id).isEmpty());
    ::Run run = ::Run::make(open.id, QStringLiteral("任务"), QStringLiteral("已完成"));
    // The second run belongs to another conversation and must be left out. The leading :: is
    // needed because testing::Test has a member called Run, which would hide the type inside a
    // test body.
    history.runs = {run, ::Run::make(archived.id, QStringLiteral("别的"), QStringLiteral("已完成"))};
    EXPECT_EQ(recordrules::runsOf(history, open.id), QList<QUuid>{run.id});
}

}  // namespace
