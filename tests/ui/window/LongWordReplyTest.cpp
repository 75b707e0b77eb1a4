// Replies whose words are very long, as models write them (a long unbroken
// word, an image as a base64 address, a character under endless marks),
// streamed by the model server into the app's window: the window answers
// keys while they arrive, every line the text is laid out with has a chance
// to break at most a short way along, and the copy keeps the text whole.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/ChatChunk.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/AssistantReplyRow.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/reply/ReplyActions.h"
#include "ui/reply/ReplyTextLayout.h"
#include "ui/reply/ResponseText.h"
#include "ui/window/ChatColumn.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The reply the server streams and a short name for the test and its picture.
struct LongWordRow {
    const char* name;
    QString reply;
};

// Keeps GoogleTest from printing the row's raw bytes when it lists or reports a case.
void PrintTo(const LongWordRow& row, std::ostream* out)
{
    *out << row.name;
}

QString longWord()
{
    QString word;
    // The piece has 20 letters, so 50,000 rounds give exactly a million characters and the
    // reserved room is never outgrown.
    word.reserve(1'000'000);
    while (word.size() < 1'000'000)
        word += QStringLiteral("supercalifragilistic");
    return QStringLiteral("这个词很长：") + word + QStringLiteral("\n\n说完了。");
}

QString base64Image()
{
    // Left uninitialised because the loop below writes every byte. 150,000 bytes become 200,000
    // base64 characters, four for each three, with no padding.
    QByteArray bytes(150'000, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return QStringLiteral("图片的数据：data:image/png;base64,") + QString::fromLatin1(bytes.toBase64())
        + QStringLiteral("\n\n以上。");
}

// A letter under endless marks, or joiners with nothing to join: one
// character cluster 200,000 code units long.
QString oneCluster(QChar mark)
{
    // The mark is repeated after a single "a", with ordinary text before and after it, so the
    // cluster stands in the middle of a paragraph.
    return QStringLiteral("符号：a") + QString(200'000, mark) + QStringLiteral("\n\n说完了。");
}

// The reply streamed in pieces of 16,384 characters.
FakeResponse streamed(const QString& reply)
{
    QList<FakeResponse::Piece> pieces;
    // The last piece is simply shorter. The million-letter reply has 1,000,012 characters and
    // makes 62 pieces, so the window has to take in growing text many times over. The cuts ignore
    // words and clusters, which can therefore arrive in halves.
    for (qsizetype at = 0; at < reply.size(); at += 16'384)
        pieces.append({"data: " + testsupport::chunk({{"content", reply.mid(at, 16'384)}}) + "\n\n", 5});
    // An empty chunk with the finish reason and then the [DONE] line close the stream in the chat
    // completions format, which lets the turn end.
    pieces.append({"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 5});
    return FakeResponse::eventStream(pieces);
}

// The longest stretch of laid-out text without a chance to break a line.
qsizetype longestUnbroken(const QString& laid)
{
    // The finder starts at 0 and counts the end of the text as a boundary, so the tail is measured
    // too. "ab cd" has boundaries at 3 and 5, stretches of 3 and 2, and the result is 3. An empty
    // text gives 0.
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, laid);
    qsizetype last = 0;
    qsizetype longest = 0;
    for (qsizetype next = lines.toNextBoundary(); next >= 0; next = lines.toNextBoundary()) {
        longest = qMax(longest, next - last);
        last = next;
    }
    return longest;
}

class LongWordReply : public ::testing::TestWithParam<LongWordRow> {};

// Goes through the real path: connection, typed question, streamed reply, stored chat, laid-out
// blocks and the copy button.
TEST_P(LongWordReply, TheWindowAnswersWhileItArrivesAndTheCopyIsWhole)
{
    const LongWordRow& row = GetParam();
    // The font comes first, so that the window is laid out with it from the start.
    TamselApp::applyAppFont();
    FakeModelServer server;
    server.route("/v1/chat/completions", streamed(row.reply));
    // Declared before the app's home, so it is destroyed after the app that was given its address.
    InMemoryKeychain keychain;
    AppHome started;
    TamselApp& app = started.start(&keychain);
    Workspace& workspace = app.workspace();
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    // Waits for the save to finish, because the next line selects a model on this connection and
    // the question is sent through it.
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-test")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("test-model")});
    QMainWindow* window = app.window();
    window->resize(1200, 800);
    uitest::settle();
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column && column->composer());
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    // The Chinese question is committed as an input method would do it, since single key presses
    // do not produce such text.
    QInputMethodEvent question;
    question.setCommitString(QStringLiteral("写点什么"));
    QApplication::sendEvent(editor, &question);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    // Typing may begin only once text is streaming, or the keys would not compete with the reply's
    // layout. If nothing arrives, the workspace's notice is printed as a hint to the reason.
    ASSERT_TRUE(pumpUntil([&] { return !workspace.sessions().streamFrame().streamingText.isEmpty(); }, 20000))
        << workspace.notice().value_or(QString()).toStdString();

    // Keys typed while the reply arrives reach the composer.
    QString typed;
    // At most 20 keys, and each must appear in the composer before the next is sent, so one that
    // is stuck behind a layout shows up as a timeout. A reply that ends sooner just ends the
    // typing.
    while (workspace.sessions().shown().isCurrentChatRunning() && typed.size() < 20) {
        QTest::keyClick(editor, Qt::Key_A);
        typed += u'a';
        ASSERT_TRUE(pumpUntil([&] { return editor->toPlainText() == typed; }, 20000));
    }
    ASSERT_TRUE(pumpUntil([&] { return !workspace.sessions().shown().isCurrentChatRunning(); }, 60000));
    uitest::settle();

    const Conversation* chat = workspace.history().conversation(*workspace.selected());
    // Two messages are the question and the reply; a third would mean that the turn did more than
    // answer.
    ASSERT_TRUE(chat && chat->messages.size() == 2);
    // The stored text is compared with what was sent, so break chances added for the layout may
    // not leak into the history.
    EXPECT_EQ(chat->messages[1].text.toString(), row.reply);
    ResponseText* text = nullptr;
    // Rows without text are passed over, and of those with text the last one wins.
    for (AssistantReplyRow* reply : window->findChildren<AssistantReplyRow*>())
        if (reply->replyText() && !reply->replyText()->text().isEmpty())
            text = reply->replyText();
    ASSERT_TRUE(text);
    qsizetype laidOut = 0;
    for (qsizetype i = 0; i < text->blocks().size(); ++i) {
        // Blocks without a text layout give null and have no lines to check.
        const ReplyTextLayout* layout = text->blockText(i);
        if (!layout)
            continue;
        laidOut += layout->text().size();
        // The one above the limit leaves room for the break character, which counts as part of the
        // stretch it ends.
        EXPECT_LE(longestUnbroken(layout->laidText()), ReplyTextLayout::longestWord + 1) << "block " << i;
    }
    // Without this the loop would pass with nothing laid out. Each reply has over 200,000 code
    // units, so half of that is a cautious lower bound.
    EXPECT_GT(laidOut, 100'000);
    window->grab().save(uitest::grabFolder() + QStringLiteral("/long-word-reply-") + row.name + QStringLiteral(".png"));

    // The copy is the whole reply, without the breaks laid out.
    auto* actions = window->findChild<ReplyActions*>();
    ASSERT_TRUE(actions);
    // Only direct children count, so buttons nested deeper cannot come first. The copy button is
    // expected at the front, and the clipboard check below fails if another takes its place.
    const QList<QToolButton*> buttons = actions->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(buttons.isEmpty());
    buttons.first()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), row.reply);
    // Background commands are stopped and pending writes finished while the app and its home still
    // exist, since both go away at the end of the test.
    async::runBlocking(app.turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
    async::runBlocking(workspace.flushed());
}

// U+0301 is the combining acute accent and U+200D the zero width joiner. Both attach to the letter
// before them, which leaves a line breaker no natural place inside the run.
INSTANTIATE_TEST_SUITE_P(Rows, LongWordReply,
                         ::testing::Values(LongWordRow{"word", longWord()}, LongWordRow{"base64", base64Image()},
                                           LongWordRow{"marks", oneCluster(QChar(0x0301))},
                                           LongWordRow{"joiners", oneCluster(QChar(0x200D))}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
