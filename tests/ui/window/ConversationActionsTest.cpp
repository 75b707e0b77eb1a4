/*
 * Tests what the conversation commands do to the stored history and to the state around it:
 * selection, draft, files and terminals. Each test seeds a history file, opens a workspace on it
 * and calls ConversationActions, then reads the result back from the workspace. Image files are
 * removed in the background and the terminals run real shells, so those tests wait or close them
 * before they end.
 */
#include "../UiTestSupport.h"

#include "store/ConversationActions.h"

#include "projects/ProjectTerminals.h"
#include "store/WorkspaceTerminals.h"

#include "attachments/ChatImageStore.h"
#include "base/Json.h"
#include "store/ComposerContext.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using uitest::conversation;
using uitest::message;

// Holds a temporary home and the workspace opened on it. A test must open the workspace before it
// uses actions() or find(), as both dereference it.
class ConversationActionsTest : public ::testing::Test {
protected:
    // Writes the history to disk first and then opens the workspace, so the test starts from
    // loaded data, as the app does. Without a second argument no chat is selected.
    void open(QList<Conversation> conversations, std::optional<QUuid> selected = std::nullopt)
    {
        History history = History::fallback();
        history.conversations = std::move(conversations);
        history.selected = selected;
        home.writeHistory(history);
        workspace = home.open();
    }
    ConversationActions& actions() { return ConversationActions::of(*workspace); }
    // The pointer leads into the workspace's current history and is null for an unknown id. Look
    // the chat up again after an action instead of keeping it.
    const Conversation* find(const QUuid& id) const { return workspace->history().conversation(id); }

    // Declared before the workspace, so it is destroyed after it and the folder outlives its user.
    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
};

// Drafts belong to their chat: leaving A puts its text aside, B starts empty, and coming back
// restores A's text. The working folder follows the selection in the same way.
TEST_F(ConversationActionsTest, SelectionParksTheComposerTextPerConversation)
{
    Conversation a = conversation(QStringLiteral("A"));
    Conversation b = conversation(QStringLiteral("B"));
    b.projectFolder = StoredUrl::fromLocalPath(home.home.path(), true);
    open({a, b}, a.id);
    workspace->setDraft(QStringLiteral("写给 A 的草稿"));
    actions().select(b.id);
    EXPECT_EQ(workspace->draft(), QString());
    EXPECT_EQ(workspace->history().directory, b.projectFolder) << "the shown chat's folder becomes the working folder";
    workspace->setDraft(QStringLiteral("B 的"));
    actions().select(a.id);
    EXPECT_EQ(workspace->draft(), QStringLiteral("写给 A 的草稿"));
    // Chat A has no project folder, so B's folder is dropped rather than carried over.
    EXPECT_EQ(workspace->history().directory, std::nullopt);
    actions().select(a.id);
    EXPECT_EQ(workspace->draft(), QStringLiteral("写给 A 的草稿")) << "selecting the shown chat keeps its text";
    // Selecting the chat that is already selected still has an effect when another area is shown:
    // it brings the chat area back.
    workspace->setArea(Area::skins);
    actions().select(a.id);
    EXPECT_EQ(workspace->area(), Area::chat);
}

// The order a, b, c, d matters, with c archived from the start. Archiving b looks past c and lands
// on d; archiving d finds nothing after it, and going back skips c again and lands on b.
TEST_F(ConversationActionsTest, ArchivingUnpinsAndMovesTheSelectionToANeighbour)
{
    Conversation a = conversation(QStringLiteral("A"));
    Conversation b = conversation(QStringLiteral("B"));
    b.pinned = true;
    Conversation c = conversation(QStringLiteral("C"));
    c.archived = true;
    Conversation d = conversation(QStringLiteral("D"));
    open({a, b, c, d}, b.id);
    actions().setArchived(b.id, true);
    EXPECT_EQ(find(b.id)->archived, true);
    EXPECT_EQ(find(b.id)->pinned, false);
    EXPECT_EQ(workspace->selected(), d.id) << "the next chat that is not archived, after the position first";
    actions().setArchived(b.id, false);
    EXPECT_EQ(find(b.id)->archived, false) << "restoring writes false";
    EXPECT_EQ(find(b.id)->pinned, false) << "the pin is not given back";
    EXPECT_EQ(workspace->selected(), d.id);

    actions().setArchived(d.id, true);
    EXPECT_EQ(workspace->selected(), b.id) << "no later chat: the nearest earlier one";
    // Chat a is not selected, so archiving it leaves the selection on b. Archiving b then leaves
    // no candidate in either direction.
    actions().setArchived(a.id, true);
    actions().setArchived(b.id, true);
    EXPECT_EQ(workspace->selected(), std::nullopt) << "every chat archived";
    EXPECT_EQ(workspace->draft(), QString());
}

// The title is trimmed before it is judged, so one of spaces counts as blank and is refused.
TEST_F(ConversationActionsTest, RenameTrimsAndCutsAndPinStoresAnExplicitFlag)
{
    Conversation a = conversation(QStringLiteral("旧标题"));
    open({a}, a.id);
    actions().rename(a.id, QStringLiteral("  \n新标题\t "));
    EXPECT_EQ(find(a.id)->title, QStringLiteral("新标题"));
    actions().rename(a.id, QStringLiteral("   "));
    EXPECT_EQ(find(a.id)->title, QStringLiteral("新标题")) << "a blank title changes nothing";
    // 250 characters go in and 200 remain.
    actions().rename(a.id, QString(250, QChar(0x6587)));
    EXPECT_EQ(find(a.id)->title.size(), 200);
    // An unknown id must pass without harm; there is nothing to compare afterwards.
    actions().rename(QUuid::createUuid(), QStringLiteral("x"));

    // The flag has three states. It is absent until the first toggle, then true, and false after
    // the second, not absent again.
    EXPECT_FALSE(find(a.id)->pinned.has_value());
    actions().togglePin(a.id);
    EXPECT_EQ(find(a.id)->pinned, true);
    actions().togglePin(a.id);
    EXPECT_EQ(find(a.id)->pinned, false);
}

// The branch takes over the messages but neither the pin nor the saved versions. It goes to the
// front of the list and becomes the selected chat.
TEST_F(ConversationActionsTest, ForkCopiesTheChatAsABranchAtTheFront)
{
    Conversation a = conversation(QStringLiteral("方案"), {message(true, QStringLiteral("问")), message(false, QStringLiteral("答"))});
    a.pinned = true;
    // An empty list is still a value, so the later check tells a branch without the field from one
    // that copied it.
    a.savedVersions = QList<SavedMessageVersion>{};
    open({conversation(QStringLiteral("别的")), a}, a.id);
    actions().fork(a.id);
    const Conversation& branch = workspace->history().conversations.first();
    EXPECT_EQ(branch.title, QStringLiteral("方案 · 分支"));
    EXPECT_EQ(branch.messages, a.messages);
    EXPECT_FALSE(branch.pinned.has_value());
    EXPECT_FALSE(branch.savedVersions.has_value());
    EXPECT_EQ(workspace->selected(), branch.id);
    actions().fork(branch.id);
    EXPECT_EQ(workspace->history().conversations.first().title, QStringLiteral("方案 · 分支 · 分支"));
}

// The chat to delete has one picture of its own and one that the other chat shows too. Both chats
// have a run, which shows that records are removed by their chat and not as a whole.
TEST_F(ConversationActionsTest, DeleteRemovesRunsQueuedTurnsAndImagesNothingElseUses)
{
    const QUuid shared = QUuid::createUuid();
    const QUuid own = QUuid::createUuid();
    auto image = [](const QUuid& id) {
        return ChatImageReference{id, QStringLiteral("截图")};
    };
    Message withImages = message(true, QStringLiteral("看图"));
    withImages.extras().images = QList<ChatImageReference>{image(shared), image(own)};
    Message sharedOnly = message(true, QStringLiteral("同一张图"));
    sharedOnly.extras().images = QList<ChatImageReference>{image(shared)};
    Conversation gone = conversation(QStringLiteral("要删的"), {withImages});
    Conversation kept = conversation(QStringLiteral("留下的"), {sharedOnly});
    History history = History::fallback();
    history.conversations = {kept, gone};
    ::Run run = ::Run::make(gone.id, QStringLiteral("任务"), QStringLiteral("已完成"));
    ::Run other = ::Run::make(kept.id, QStringLiteral("任务"), QStringLiteral("已完成"));
    history.runs = {run, other};
    QueuedTurn turn;
    turn.conversation = gone.id;
    turn.message = message(true, QStringLiteral("排队"));
    history.queuedTurns = QList<QueuedTurn>{turn};
    // A delivered file belongs to the user: its record stays and only the link to the deleted chat
    // is cleared.
    OutputFile file;
    file.id = QUuid::createUuid();
    file.conversation = gone.id;
    file.url = StoredUrl::fromLocalPath(home.home.path() + QStringLiteral("/out.txt"));
    history.files = {file};
    history.selected = gone.id;
    home.writeHistory(history);
    const QString images = home.appFolder() + QStringLiteral("/chat-images/");
    // The files are put where the app keeps them, under the id in the form json::idString gives;
    // any other spelling would not be found.
    home.home.writeFile(QStringLiteral(".local/share/Halvex/chat-images/") + json::idString(shared) + ".png", "a");
    home.home.writeFile(QStringLiteral(".local/share/Halvex/chat-images/") + json::idString(own) + ".png", "b");
    workspace = home.open();
    // Gives the workspace an image store on its own image folder, through which the deletion can
    // reach the two files.
    workspace->setImageFiles(std::make_shared<ChatImageStore>(workspace->composer().imageFolder()));

    actions().deleteConversation(gone.id);
    EXPECT_FALSE(find(gone.id));
    ASSERT_EQ(workspace->history().runs.size(), 1);
    EXPECT_EQ(workspace->history().runs.first().id, other.id);
    EXPECT_TRUE(workspace->history().queuedTurns->isEmpty());
    ASSERT_EQ(workspace->history().files.size(), 1) << "delivered files stay";
    EXPECT_FALSE(workspace->history().files.first().conversation.has_value());
    EXPECT_EQ(workspace->selected(), kept.id) << "no later chat: the earlier one is shown";
    // The files go off the main thread: give a busy machine time.
    for (int i = 0; i < 2000 && QFile::exists(images + json::idString(own) + ".png"); ++i)
        QTest::qWait(5);
    // The loop before this waits up to 2000 times 5 ms, about ten seconds, and stops as soon as
    // the file is gone. The shared picture is checked after that, when the removal has had its
    // chance to run.
    EXPECT_FALSE(QFile::exists(images + json::idString(own) + ".png"));
    EXPECT_TRUE(QFile::exists(images + json::idString(shared) + ".png")) << "another chat still shows it";
    async::runBlocking(workspace->persist());
}

// Both chats open a terminal in the same folder, so the sessions differ by chat alone. Deleting
// one chat must not reach the other's shell.
TEST_F(ConversationActionsTest, DeleteEndsTheChatsTerminalsOnly)
{
    Conversation gone = conversation(QStringLiteral("要删的"));
    Conversation kept = conversation(QStringLiteral("留下的"));
    open({kept, gone});
    ProjectTerminals& terminals = workspaceterminals::of(*workspace);
    // Asking twice must give the same object; otherwise the test would watch other terminals than
    // the deletion closes.
    EXPECT_EQ(&workspaceterminals::of(*workspace), &terminals);
    const QString folder = home.home.path();
    const auto mine = terminals.open(folder, gone.id, QStringLiteral("/bin/sh"), {});
    const auto theirs = terminals.open(folder, kept.id, QStringLiteral("/bin/sh"), {});

    actions().deleteConversation(gone.id);
    EXPECT_EQ(terminals.session(folder, gone.id), nullptr);
    EXPECT_FALSE(terminals.visibleChats().contains(gone.id));
    // The pointer kept from open() outlives the removal from the list, so the ended session can
    // still be asked for its state.
    EXPECT_TRUE(mine->closing());
    EXPECT_EQ(terminals.session(folder, kept.id), theirs);
    EXPECT_FALSE(theirs->closing());
    // Ends the remaining real shell before the temporary home goes.
    terminals.closeAllNow();
    async::runBlocking(workspace->persist());
}

// The toggle hides a shown pane and keeps its shell, shows it again, asks
// for a folder only when the chat has none, and acts only in the chat area.
TEST_F(ConversationActionsTest, ChatTerminalToggleHidesShowsAndAsksForAFolder)
{
    // The toggle takes no shell path, so the variable is set to a plain shell for this test and
    // put back at its end.
    const QByteArray savedShell = qgetenv("SHELL");
    qputenv("SHELL", "/bin/sh");
    Conversation chat = conversation(QStringLiteral("终端"));
    open({chat}, chat.id);
    ProjectTerminals& terminals = workspaceterminals::of(*workspace);
    const QString folder = home.home.path();
    int asked = 0;
    // Stands in for the folder dialog: it counts its calls and gives the chat a folder, as a
    // user's choice would. The count stays at one later because the chat then has that folder.
    actions().hooks().pickFolder = [&]() -> QCoro::Task<> {
        ++asked;
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat.id)->projectFolder = StoredUrl::fromLocalPath(folder, true);
        });
        // This makes the lambda a coroutine. Without it there would be no task for the caller to
        // wait on.
        co_return;
    };

    workspace->setArea(Area::tasks);
    async::runBlocking(actions().toggleChatTerminal(false));
    EXPECT_EQ(asked, 0) << "outside the chat area nothing happens";
    EXPECT_EQ(terminals.session(folder, chat.id), nullptr);

    workspace->setArea(Area::chat);
    async::runBlocking(actions().toggleChatTerminal(false));
    EXPECT_EQ(asked, 1);
    const auto session = terminals.session(folder, chat.id);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(terminals.visibleChats().contains(chat.id));

    // The argument asks to reopen: a pane that is already shown stays, where the plain toggle with
    // false would hide it.
    async::runBlocking(actions().toggleChatTerminal(true));
    EXPECT_TRUE(terminals.visibleChats().contains(chat.id)) << "reopen never hides";
    async::runBlocking(actions().toggleChatTerminal(false));
    EXPECT_FALSE(terminals.visibleChats().contains(chat.id));
    EXPECT_EQ(terminals.session(folder, chat.id), session) << "hiding keeps the shell";
    async::runBlocking(actions().toggleChatTerminal(false));
    EXPECT_TRUE(terminals.visibleChats().contains(chat.id));
    // Comparing the session itself, not just its presence, shows that no second shell was started.
    EXPECT_EQ(terminals.session(folder, chat.id), session) << "the running shell is shown again";
    EXPECT_EQ(asked, 1);

    terminals.closeAllNow();
    qputenv("SHELL", savedShell);
    async::runBlocking(workspace->persist());
}

}  // namespace
