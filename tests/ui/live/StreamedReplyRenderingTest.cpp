/*
 * Sends a message through the real window to a local fake model server and checks that a reply
 * streamed in pieces looks like the same text set at once. The fixture stores a chat, loads a
 * workspace, points a connection at the server and shows the window. The test types and sends,
 * follows the live text until it is whole, and keeps its blocks, code sources and picture. It then
 * sets the text afresh in the same view and compares. The server holds back its stop until a
 * shared flag is set, so the live card cannot finish during the comparison.
 */
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/HistoryDocument.h"
#include "store/WorkspaceSessions.h"
#include "support/ChatChunk.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "../TestTurnStack.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ResponseText.h"
#include "ui/window/ChatColumn.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

using testsupport::chunk;

// Markdown of every kind of block, with CJK, emoji (outside the basic plane)
// and a long line, cut into pieces at awkward places: inside a fence, a
// bold span, a list item, a table row, between the two halves of "**".
const QStringList replyPieces = {
    QStringLiteral("## 第一步：读取配置 😀\n\n先看 **load"),
    QStringLiteral("_config** 的写法，它在 `main.py` 里。"),
    QStringLiteral("这一行很长，") + QStringLiteral("超长的说明文字会在窗口里折成好几行，").repeated(6) + QStringLiteral("\n\n```pyt"),
    QStringLiteral("hon\nasync def load_config(path):\n    data = await read(pa"),
    QStringLiteral("th)\n    return parse(data)\n```\n\n- 第一项 🚀\n- 第二"),
    QStringLiteral("项，带 *斜体*\n  - 嵌套的一项\n1. 编号一\n2. 编号二\n\n> 引用的一段"),
    QStringLiteral("话，也是中文。\n\n| 名称 | 说明 |\n|---|---|\n| 甲 | 第一"),
    QStringLiteral("行 |\n| 乙 | 第二行 |\n\n---\n\n```\nplain code 👍\n```\n\n最后一段，带一个"),
    QStringLiteral("[链接](https://example.com/a?b=1) 和 *"),
    QStringLiteral("*粗体收尾**。"),
};

// The pieces 70 ms apart, each a shown step of its own; the stop only once
// the test has looked at the live card with the whole text in it, however
// slow the machine.
FakeResponse pacedAnswer(std::function<bool()> looked)
{
    QList<FakeResponse::Piece> events;
    // The first piece goes out at once and each later one waits 70. Splitting the text never
    // splits a character, since the cuts are between whole strings.
    for (qsizetype i = 0; i < replyPieces.size(); ++i)
        for (FakeResponse::Piece piece : FakeResponse::sseEvents({chunk({{"content", replyPieces.at(i)}})}, false))
            events.append({piece.bytes, i == 0 ? 0 : 70});
    QList<FakeResponse::Piece> stop = FakeResponse::sseEvents({chunk({}, "stop")}, true);
    // The condition sits on the first stop event, and the events after it wait in line behind it.
    stop.first().after = std::move(looked);
    events.append(stop);
    return FakeResponse::eventStream(events);
}

QImage picture(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Owns a whole application around one seeded chat. The members are ordered so that the home,
// keychain and server are made before, and destroyed after, the workspace and window that use
// them.
class StreamedReplyRenderingTest : public ::testing::Test {
protected:
    // The order matters: the history is written before the workspace loads it, and the connection
    // is saved and chosen before the window is made, so the first message already has a model to
    // go to.
    void SetUp() override
    {
        TamselApp::applyAppFont();
        // Two messages are stored from the start; the test counts on that when it waits for four.
        Conversation seeded = uitest::conversation(QStringLiteral("流式显示"), {uitest::message(true, QStringLiteral("你好")),
                                                                            uitest::message(false, QStringLiteral("你好！"))});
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
        // The address comes from the running fake server, so the request stays on this machine.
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

    // Also cleans up after a failed assertion, when the turn may still be waiting for a stop that
    // is held back. Active turns are cancelled, up to 5000 is allowed for the sessions to empty,
    // and background commands are stopped before the window goes.
    void TearDown() override
    {
        for (ConversationSession* session : workspace->sessions().router().live())
            if (session->active)
                session->active->cancel();
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(stack->stack().runtime().backgroundCommands().stopAll(std::nullopt));
        // The window was built from references to the workspace, settings and services, so it goes
        // first.
        view.reset();
    }

    // The live card's reply text, once it shows text.
    ResponseText* liveText() const
    {
        // Called in a polling loop from before the reply starts, when the transcript, card or text
        // may not exist yet; each of these gives null rather than a failure.
        ChatTranscript* transcript = column ? column->transcript() : nullptr;
        if (!transcript || !transcript->runCard() || !transcript->runCard()->card())
            return nullptr;
        return transcript->runCard()->card()->findChild<ResponseText*>();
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

// A reply that came in pieces over the network draws, block for block and
// pixel for pixel, as the same text given to the live card at once; the
// stored reply is the text the server sent.
TEST_F(StreamedReplyRenderingTest, AReplyStreamedInPiecesDrawsAsTheWholeTextDoes)
{
    ASSERT_TRUE(column && column->composer());
    const QString whole = replyPieces.join(QString());
    auto looked = std::make_shared<bool>(false);
    // The answer is queued before the message is sent, so the request finds it ready. The flag is
    // shared because the server belongs to the fixture and can outlive the test's local variables.
    server.enqueue(pacedAnswer([looked] { return *looked; }));
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    // The text is committed as an input method does for Chinese, so no single key presses are
    // needed for it; only Return is sent as a key.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("写一段说明"));
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);

    // The steps the live text went through on the way.
    QStringList steps;
    // Looks at the text on each round of the pump and notes it only when it differs from the last
    // one noted.
    ASSERT_TRUE(pumpUntil([&] {
        ResponseText* text = liveText();
        if (text && (steps.isEmpty() || steps.constLast() != text->text()))
            steps.append(text->text());
        return text && text->text() == whole;
    })) << "the live card shows the whole reply before it ends";
    uitest::settle();
    // Ten pieces are sent, but several may arrive between two looks, so fewer steps are accepted.
    // A reply shown in one go would give only one.
    EXPECT_GE(steps.size(), 4) << "the reply is shown in steps";
    ResponseText* live = liveText();
    ASSERT_TRUE(live && live->streaming());
    // A copy, since the same view is given new text below.
    const QList<ReplyBlock> streamedBlocks = live->blocks();
    const QImage streamed = picture(live);
    QList<QString> cardSources;
    // Blocks that are not code have no card and are skipped, so the list holds the code sources in
    // block order.
    for (qsizetype i = 0; i < streamedBlocks.size(); ++i)
        if (ReplyCodeCard* card = live->codeCard(i))
            cardSources.append(card->source());

    // The same text laid out afresh in the same view.
    live->setText(QString(), true);
    // The empty text set just before leaves no earlier blocks to build on, so this lays out the
    // whole reply from nothing. It still counts as streaming, as the first picture did.
    live->setText(whole, true);
    uitest::settle();
    EXPECT_EQ(live->blocks(), streamedBlocks);
    QList<QString> freshSources;
    for (qsizetype i = 0; i < live->blocks().size(); ++i)
        if (ReplyCodeCard* card = live->codeCard(i))
            freshSources.append(card->source());
    EXPECT_EQ(freshSources, cardSources);
    const QImage fresh = picture(live);
    ASSERT_EQ(fresh.size(), streamed.size());
    // Both pictures are saved only when they differ, to be looked at side by side.
    if (fresh != streamed) {
        streamed.save(uitest::grabFolder() + QStringLiteral("/reply-streamed.png"));
        fresh.save(uitest::grabFolder() + QStringLiteral("/reply-whole.png"));
    }
    EXPECT_TRUE(fresh == streamed) << "the streamed reply draws as the whole text does";
    *looked = true;

    // The flag has just been set, so the stop can now arrive and end the run. Four messages are
    // the two seeded ones, the one sent and the reply.
    ASSERT_TRUE(pumpUntil([&] {
        const Conversation* chat = workspace->history().conversation(chatID);
        return !workspace->sessions().shown().isCurrentChatRunning() && chat && chat->messages.size() == 4;
    }));
    // Index 3 is the reply, the last of the four.
    EXPECT_EQ(workspace->history().conversation(chatID)->messages[3].text, whole);
}

}  // namespace
