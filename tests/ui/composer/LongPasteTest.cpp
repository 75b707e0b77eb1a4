// A giant word pasted into the real composer, sent to the fake model and
// opened again in the revision editor: both editors hold the whole text and
// wrap it anywhere (the word-boundary wrap lays such a word out in time by
// the square of its length), and ordinary text keeps the usual wrap.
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
#include "ui/kit/LongLineWrap.h"
#include "ui/window/ChatColumn.h"
#include "agent/AgentRuntime.h"
#include "ui/app/TamselApp.h"

#include <QPushButton>

#include <QClipboard>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

using testsupport::chunk;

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
        workspace = std::make_unique<Workspace>(home.environment(&keychain));
        stack = std::make_unique<uitest::TestTurnStack>(*workspace, home.home.defaults());
        async::runBlocking(workspace->load());
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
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
        column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    }

    void TearDown() override
    {
        for (ConversationSession* session : workspace->sessions().router().live())
            if (session->active)
                session->active->cancel();
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(stack->stack().runtime().backgroundCommands().stopAll(std::nullopt));
        view.reset();
        uitest::settle();
    }

    void type(QWidget* editor, const QString& text)
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &key);
    }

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
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"content", QStringLiteral("收到。")}}), chunk({}, "stop")}, true)));
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    const QString word(200'000, QLatin1Char('a'));
    QApplication::clipboard()->setText(word);
    editor->paste();
    uitest::settle();
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAnywhere);
    type(editor, QStringLiteral(" 看看"));
    ASSERT_EQ(workspace->draft(), word + QStringLiteral(" 看看")) << "the draft holds the whole paste and the keys";

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    ASSERT_TRUE(pumpUntil([&] {
        const Conversation* chat = workspace->history().conversation(chatID);
        return !workspace->sessions().shown().isCurrentChatRunning() && chat && chat->messages.size() == 2;
    }));
    uitest::settle();
    const Message sent = workspace->history().conversation(chatID)->messages[0];
    EXPECT_EQ(sent.text, word + QStringLiteral(" 看看"));
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_TRUE(server.requests().last().body.contains(word.toUtf8())) << "the request carries the whole word";
    EXPECT_TRUE(workspace->draft().isEmpty());
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere)
        << "the emptied composer wraps at word boundaries again";

    QWidget* row = column->transcript()->rowWidget(sent.id);
    ASSERT_TRUE(row);
    auto* bubble = row->findChild<UserMessageBubble*>();
    ASSERT_TRUE(bubble);
    bubble->beginEditing();
    uitest::settle();
    QPlainTextEdit* revision = bubble->revisionEditor();
    ASSERT_TRUE(revision);
    EXPECT_EQ(revision->toPlainText(), sent.text);
    EXPECT_EQ(revision->wordWrapMode(), QTextOption::WrapAnywhere);
    revision->moveCursor(QTextCursor::End);
    type(revision, QStringLiteral("！"));
    EXPECT_EQ(revision->toPlainText(), sent.text + QStringLiteral("！"));
    EXPECT_TRUE(bubble->revisionSendButton()->isEnabled());
    bubble->cancelEditing();
}

// Where the wrap changes: a run without white space past the bound, pasted,
// set or typed; prose of any length and a giant run once removed keep the usual wrap.
TEST_F(LongPasteTest, OnlyAGiantRunWithoutSpacesWrapsAnywhere)
{
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    const qsizetype bound = LongLineWrap::longestRun;
    struct Case {
        const char* name;
        QString draft;
        QTextOption::WrapMode expected;
    };
    const Case cases[] = {
        {"ordinary text", QStringLiteral("帮我看看这段日志 request 5123 done"), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a long paragraph of words", QStringLiteral("the build finished in time ").repeated(4'000),
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a run at the bound", QString(bound, QLatin1Char('x')), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a run past the bound", QString(bound + 1, QLatin1Char('x')), QTextOption::WrapAnywhere},
        {"a giant run among lines", QStringLiteral("第一行\n") + QString(3 * bound, QLatin1Char('y')) + QStringLiteral("\n末行"),
         QTextOption::WrapAnywhere},
        {"the text emptied again", QString(), QTextOption::WrapAtWordBoundaryOrAnywhere},
    };
    for (const Case& c : cases) {
        workspace->setDraft(c.draft);
        uitest::settle();
        EXPECT_EQ(editor->toPlainText(), c.draft) << c.name;
        EXPECT_EQ(editor->wordWrapMode(), c.expected) << c.name;
    }
    workspace->setDraft(QString(bound, QLatin1Char('z')));
    uitest::settle();
    editor->moveCursor(QTextCursor::End);
    type(editor, QStringLiteral("z"));
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAnywhere) << "a run typed past the bound";
    type(editor, QStringLiteral(" "));
    editor->moveCursor(QTextCursor::Start);
    QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(editor, &remove);
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere) << "the run shortened under the bound";
    EXPECT_EQ(workspace->draft(), QString(bound, QLatin1Char('z')) + QLatin1Char(' '));
}

}  // namespace
