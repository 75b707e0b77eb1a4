// A giant word pasted into the real composer, sent to the fake model and
// opened again in the revision editor: both editors hold it in pieces (the
// toolkit lays a line out whole at every key) and give the whole text back,
// for the draft, the send, a copy, a line break and an undo; ordinary text
// holds no pieces.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/WorkspaceSessions.h"
#include "support/ChatChunk.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/chat/ChatTranscript.h"
#include "../TestTurnStack.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/window/ChatColumn.h"
#include "agent/AgentRuntime.h"
#include "ui/app/TamselApp.h"

#include <QPushButton>

#include <QClipboard>
#include <QKeyEvent>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

using testsupport::chunk;

// Runs a whole window against a local fake model server, with the API key kept in an in-memory
// keychain, so that a send goes through the real request path and its body can be read back.
class LongPasteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        Conversation seeded = uitest::conversation(QStringLiteral("日志"), {});
        chatID = seeded.id;
        History history = History::fallback();
        history.conversations = {seeded};
        history.selected = chatID;
        home.writeHistory(history);
        // The environment is given a pointer to the keychain, so the key saved below is stored
        // there.
        workspace = std::make_unique<Workspace>(home.environment(&keychain));
        stack = std::make_unique<uitest::TestTurnStack>(*workspace, home.home.defaults());
        async::runBlocking(workspace->load());
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        // The connection must point at the fake server and be saved before a model on it is
        // chosen; the send in the first test then arrives at that server.
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("test-model")};
        async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
        workspace->models().use(ModelChoice{connection, QStringLiteral("test-model")});
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings, stack->services());
        view->resize(1100, 760);
        view->show();
        uitest::settle();
        view->refreshNow();
        uitest::settle();
        // Found by object name once the window has settled. It stays null if the lookup fails,
        // which the first test asserts against before using it.
        column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    }

    void TearDown() override
    {
        // Running turns are cancelled first and given up to five seconds to leave the router. The
        // result of the wait is ignored, so teardown goes on even when one lingers. Background
        // commands are stopped next, and the window goes while the workspace and the turn stack it
        // was built on still exist.
        for (ConversationSession* session : workspace->sessions().router().live())
            if (session->active)
                session->active->cancel();
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(stack->stack().runtime().backgroundCommands().stopAll(std::nullopt));
        view.reset();
        uitest::settle();
    }

    // Puts the whole text in through a single key press with no known key code, so the editor has
    // only the event's text to go by. It works at the caret, for any editor widget.
    void type(QWidget* editor, const QString& text)
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &key);
    }

    // Declared ahead of the workspace, as are the keychain and the server, so that all three
    // outlive it when the fixture is destroyed.
    uitest::WorkspaceHome home;
    InMemoryKeychain keychain;
    FakeModelServer server;
    QUuid chatID;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<uitest::TestTurnStack> stack;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
    ChatColumn* column = nullptr;
};

TEST_F(LongPasteTest, AGiantWordIsPastedSentAndEditedWhole)
{
    ASSERT_TRUE(column && column->composer());
    // The reply is one content chunk followed by a stop chunk. It has to be queued before Return
    // is pressed, or the request would find no answer waiting.
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", QStringLiteral("收到。")}}), chunk({}, "stop")}, true)));
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    const QString word(200'000, QLatin1Char('a'));
    QApplication::clipboard()->setText(word);
    editor->paste();
    uitest::settle();
    EXPECT_TRUE(editor->holdsPieces());
    // A block's length counts its closing separator, so a piece of exactly splitAbove characters
    // measures splitAbove + 1.
    EXPECT_LE(editor->document()->begin().length(), LongTextEdit::splitAbove + 1);
    // The keys go in at the caret, which the paste left behind the last piece. The draft is read
    // without settling, so it must follow the key press at once.
    type(editor, QStringLiteral(" 看看"));
    ASSERT_EQ(workspace->draft(), word + QStringLiteral(" 看看")) << "the draft holds the whole paste and the keys";
    uitest::settle();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/composer-giant-word.png"));

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    // The turn is over when the chat is idle and holds both the sent message and the reply. Idle
    // alone would not do, since the chat is also idle before the send starts.
    ASSERT_TRUE(pumpUntil([&] {
        const Conversation* chat = workspace->history().conversation(chatID);
        return !workspace->sessions().shown().isCurrentChatRunning() && chat && chat->messages.size() == 2;
    }));
    uitest::settle();
    // A copy, so the id and text remain usable whatever the history does later in the test.
    const Message sent = workspace->history().conversation(chatID)->messages[0];
    EXPECT_EQ(sent.text, word + QStringLiteral(" 看看"));
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_TRUE(server.requests().last().body.contains(word.toUtf8())) << "the request carries the whole word";
    EXPECT_TRUE(workspace->draft().isEmpty());
    EXPECT_FALSE(editor->holdsPieces()) << "the emptied composer holds no pieces";

    // Rows are looked up by message id; the bubble inside is a different widget from the composer,
    // so its editor must split the giant word on its own.
    QWidget* row = column->transcript()->rowWidget(sent.id);
    ASSERT_TRUE(row);
    auto* bubble = row->findChild<UserMessageBubble*>();
    ASSERT_TRUE(bubble);
    bubble->beginEditing();
    uitest::settle();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/revision-giant-word.png"));
    // Fetched only after beginEditing and a settle, and asserted, since the checks below go
    // through this pointer.
    LongTextEdit* revision = bubble->revisionEditor();
    ASSERT_TRUE(revision);
    EXPECT_TRUE(revision->holdsPieces());
    EXPECT_EQ(revision->wholeText(), sent.text);
    // The caret is moved to the end so that the typed mark lands behind the last piece and the
    // expected text is a plain append.
    revision->moveCursor(QTextCursor::End);
    type(revision, QStringLiteral("！"));
    EXPECT_EQ(revision->wholeText(), sent.text + QStringLiteral("！"));
    EXPECT_TRUE(bubble->revisionSendButton()->isEnabled());
    // Leaves the revision unsent; just one reply was queued on the server.
    bubble->cancelEditing();
}

// Which drafts are held in pieces, and that every way of editing one gives
// the text as it stands: keys within a piece and at its edge, a line break,
// a copy across pieces, undo and redo of the paste.
TEST_F(LongPasteTest, ADraftHeldInPiecesEditsAsTheWholeText)
{
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    // The cases are built from the real limit, so they keep testing both sides of it if the
    // constant changes.
    const qsizetype bound = LongTextEdit::splitAbove;
    // The limit applies to a line, not to the draft: 20'000 lines of 28 characters need no pieces,
    // while a single line one character past the bound does. In the pair case bound - 1 letters
    // put the two halves of the first emoji at offsets bound - 1 and bound, on either side of the
    // edge, so the split must shift by one to keep it whole.
    const struct {
        const char* name;
        QString draft;
        bool pieces;
    } cases[] = {
        {"ordinary text", QStringLiteral("帮我看看这段日志 request 5123 done"), false},
        {"many ordinary lines", QStringLiteral("2027-01-01 INFO request done\n").repeated(20'000), false},
        {"a line at the bound", QString(bound, QLatin1Char('x')), false},
        {"a line past the bound", QString(bound + 1, QLatin1Char('x')), true},
        {"a giant line among lines, with CRLF", QStringLiteral("第一行\r\n") + QStringLiteral("{\"a\":1},").repeated(5'000) + QStringLiteral("\n末行"), true},
        {"a pair across a piece edge", QString(bound - 1, QLatin1Char('x')) + QStringLiteral("😀").repeated(3'000), true},
        {"the text emptied again", QString(), false},
    };
    // The rows share one editor and run in order, so the empty last row also shows that pieces
    // from the row before are dropped.
    for (const auto& c : cases) {
        workspace->setDraft(c.draft);
        uitest::settle();
        EXPECT_EQ(editor->holdsPieces(), c.pieces) << c.name;
        // The editor gives CRLF back as a bare line feed. The draft is copied first because
        // replace changes the string it is called on.
        EXPECT_EQ(editor->wholeText(), QString(c.draft).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))) << c.name;
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
            EXPECT_LE(block.length(), bound + 2) << c.name;  // a pair kept whole, and the block end
    }

    const QString word(3 * bound, QLatin1Char('w'));
    workspace->setDraft(word);
    uitest::settle();
    ASSERT_TRUE(editor->holdsPieces());
    // The edge of the first piece: a key there, a Backspace after it (the text loses that key alone).
    QTextCursor cursor = editor->textCursor();
    // Length minus one leaves out the separator, which puts the caret behind the last character of
    // the first piece. With full pieces that is offset bound, so Q is expected between bound and 2
    // × bound letters.
    cursor.setPosition(editor->document()->begin().length() - 1);
    editor->setTextCursor(cursor);
    type(editor, QStringLiteral("Q"));
    EXPECT_EQ(workspace->draft(), QString(bound, QLatin1Char('w')) + QLatin1Char('Q') + QString(2 * bound, QLatin1Char('w')));
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(editor, &back);
    EXPECT_EQ(workspace->draft(), word);
    // Shift+Return breaks the line, whereas the bare Return in the test above sends the message.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    EXPECT_EQ(workspace->draft(), QString(bound, QLatin1Char('w')) + QLatin1Char('\n') + QString(2 * bound, QLatin1Char('w')))
        << "a line break typed in a piece is a real one";
    // The selection now spans both kinds of block boundary: the typed break must be copied as a
    // line feed, and the edges between pieces must leave no trace.
    editor->selectAll();
    editor->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), workspace->draft()) << "the copy is the text, pieces joined";

    workspace->setDraft(QStringLiteral("前言"));
    uitest::settle();
    editor->moveCursor(QTextCursor::End);
    // Set again because the copy above replaced the clipboard's content.
    QApplication::clipboard()->setText(word);
    editor->paste();
    EXPECT_EQ(workspace->draft(), QStringLiteral("前言") + word);
    // One undo has to take back the whole paste, pieces included, and one redo has to bring both
    // back. The draft is read after each without settling.
    editor->undo();
    EXPECT_EQ(workspace->draft(), QStringLiteral("前言"));
    EXPECT_FALSE(editor->holdsPieces());
    editor->redo();
    EXPECT_EQ(workspace->draft(), QStringLiteral("前言") + word);
    EXPECT_TRUE(editor->holdsPieces());
}

}  // namespace
