// Replies of hostile structure (brackets that never close, a code line of
// 500,000 characters, a table cell of a megabyte) streamed by the model server
// into the app's window, then opened again after a restart: pairing brackets
// looks at each character a bounded number of times, a code line and a table
// cell show their start and "…" within a bounded size, so does a long
// reasoning note unfolded (in characters and in lines), and copying the code or the reply gives the whole
// text.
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
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/ThinkingNoteRow.h"
#include "ui/reply/InlineMarkdown.h"
#include "ui/reply/ReplyActions.h"
#include "ui/reply/ReplyCodeArea.h"
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ReplyTableGrid.h"
#include "ui/reply/ReplyTextLayout.h"
#include "ui/reply/ResponseText.h"
#include "ui/window/ChatColumn.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The texts are functions, so the large strings are built when a row runs and not when the tests
// are registered.
struct HostileRow {
    const char* name;
    std::function<QString()> reply;
    int tallestBlock = 20'000;  // px, any block of the reply
    // Empty means that the model sends no reasoning. Calling an empty std::function throws, so the
    // test checks it first.
    std::function<QString()> reasoning = {};
};

void PrintTo(const HostileRow& row, std::ostream* out)
{
    *out << row.name;
}

// Builds the model's event stream: the reasoning, then the reply, then the end. Each text is cut
// into pieces of at most 16,384 characters; the code_line reply of 240,011 characters makes 15 of
// them, the last one shorter because mid() stops at the end. An empty text makes no piece.
FakeResponse streamed(const QString& reply, const QString& reasoning)
{
    QList<FakeResponse::Piece> pieces;
    for (qsizetype at = 0; at < reasoning.size(); at += 16'384)
        pieces.append({"data: " + testsupport::chunk({{"reasoning_content", reasoning.mid(at, 16'384)}}) + "\n\n", 5});
    for (qsizetype at = 0; at < reply.size(); at += 16'384)
        pieces.append({"data: " + testsupport::chunk({{"content", reply.mid(at, 16'384)}}) + "\n\n", 5});
    // The finish reason and the [DONE] mark close the turn; the test waits for the chat to stop
    // running.
    pieces.append({"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 5});
    return FakeResponse::eventStream(pieces);
}

// Gives the first visible reply that has text, or null, so it also serves as the condition to poll
// while a reopened window fills.
ResponseText* shownReply(QMainWindow* window)
{
    for (AssistantReplyRow* reply : window->findChildren<AssistantReplyRow*>())
        if (reply->replyText() && !reply->replyText()->text().isEmpty() && reply->replyText()->isVisible())
            return reply->replyText();
    return nullptr;
}

// What the shown reply holds within its bounds: no block taller than the
// row allows, every code line laid out within the longest shown one and "…".
void expectBounded(ResponseText& text, const HostileRow& row, const char* when)
{
    const qreal advance = QFontMetricsF(ReplyTextLayout::codeFont()).horizontalAdvance(u'x');
    // Two character widths beyond the longest shown line leave room for "…", and 2 * 14 + 2 adds
    // 30 px around the text.
    const int widest = int((ReplyCodeArea::longestShownLine + 2) * advance) + 2 * 14 + 2;
    for (qsizetype i = 0; i < text.blocks().size(); ++i) {
        EXPECT_LE(text.blockRect(i).height(), row.tallestBlock) << when << " block " << i;
        // Null for a block that is not code; such a block is only checked for its height.
        ReplyCodeCard* card = text.codeCard(i);
        if (!card)
            continue;
        // Unfolded first, because the code area is needed next and the width and the copy are to
        // cover the open card.
        card->setExpanded(true);
        ASSERT_TRUE(card->codeArea());
        EXPECT_LE(card->codeArea()->contentWidth(), widest) << when << " block " << i;
        // Selecting all of the code and copying it gives every line whole.
        QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        // sendEvent delivers the key before it returns, so the clipboard can be read straight
        // after the copy without pumping events.
        QApplication::sendEvent(card->codeArea(), &all);
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(card->codeArea(), &copy);
        // Compared with the block's own text, not with what is drawn: cutting a line for display
        // must not reach the clipboard.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text.blocks()[i].text) << when << " block " << i;
    }
}

class HostileReply : public ::testing::TestWithParam<HostileRow> {};

// Runs the app twice over one home. The first run receives the reply over HTTP, the second reads
// it from the stored history, and both must meet the same bounds.
TEST_P(HostileReply, StaysWithinItsBoundsAndCopiesWhole)
{
    const HostileRow& row = GetParam();
    const QString reply = row.reply();
    TamselApp::applyAppFont();
    FakeModelServer server;
    const QString reasoning = row.reasoning ? row.reasoning() : QString();
    // The route stands before the question is sent, since the request follows the Enter key.
    server.route("/v1/chat/completions", streamed(reply, reasoning));
    InMemoryKeychain keychain;
    // The home and the keychain live through both runs, which is how the second start finds the
    // chat and the connection of the first.
    AppHome started;
    TamselApp& app = started.start(&keychain);
    Workspace& workspace = app.workspace();
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    // Saving is asynchronous; blocking here makes sure the connection is stored before its model
    // is selected and used.
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-test")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("test-model")});
    QMainWindow* window = app.window();
    window->resize(1200, 800);
    uitest::settle();
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column && column->composer());
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    // Text committed through the input method arrives in one event, the way Chinese text is
    // entered.
    QInputMethodEvent question;
    question.setCommitString(QStringLiteral("写"));
    QApplication::sendEvent(editor, &question);
    // Both counters are running totals over the process, so only their growth from here on is
    // judged. If 100,000 characters are parsed, at most 200,016 steps are allowed, while pairing
    // that rescans the rest for each bracket would need billions.
    const qsizetype stepsBefore = InlineMarkdown::bracketSteps();
    const qsizetype parsedBefore = InlineMarkdown::parsedLength();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    // Done means that the question and at least one answer are stored and the chat no longer runs.
    // The conversation is looked up anew at each poll, so no pointer into the history is held
    // while it changes.
    auto replied = [&] {
        const std::optional<QUuid> chat = workspace.selected();
        const Conversation* conversation = chat ? workspace.history().conversation(*chat) : nullptr;
        return conversation && conversation->messages.size() >= 2 && !workspace.sessions().shown().isCurrentChatRunning();
    };
    ASSERT_TRUE(pumpUntil(replied, 120000)) << workspace.notice().value_or(QString()).toStdString();
    uitest::settle();
    // Each parse pairs brackets in one pass and finds parentheses in another.
    EXPECT_LE(InlineMarkdown::bracketSteps() - stepsBefore, 2 * (InlineMarkdown::parsedLength() - parsedBefore) + 16);

    ResponseText* text = shownReply(window);
    ASSERT_TRUE(text);
    expectBounded(*text, row, "streamed");
    auto* actions = window->findChild<ReplyActions*>();
    ASSERT_TRUE(actions);
    // Direct children only, so buttons inside nested widgets cannot take the first place. The
    // first button has to be the one that copies the reply, as the clipboard check after the click
    // relies on it.
    const QList<QToolButton*> buttons = actions->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(buttons.isEmpty());
    buttons.first()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reply);
    // The trace unfolded and each reasoning note in it: a bounded start shown.
    for (CompletedThinkingTrace* trace : window->findChildren<CompletedThinkingTrace*>())
        trace->setExpanded(true);
    uitest::settle();
    // Must end up true only for a short reasoning, such as the 13 characters of
    // reasoning_ordinary. Without reasoning, or from 1,000 characters on, no label may hold the
    // whole.
    bool shownWhole = false;
    for (ThinkingNoteRow* note : window->findChildren<ThinkingNoteRow*>()) {
        // Whether the note is unfolded is asked again before each click, so once one button has
        // opened it no further button is pressed.
        for (QPushButton* button : note->findChildren<QPushButton*>())
            if (button->isVisible() && !note->expanded())
                button->click();
        uitest::settle();
        for (QLabel* label : note->findChildren<QLabel*>()) {
            // The one extra character is the "…" after the cut. The next check bounds the line
            // breaks as well, because many short lines grow tall long before they reach the
            // character limit.
            EXPECT_LE(label->text().size(), ThinkingNoteRow::longestShown + 1);
            EXPECT_LE(label->text().count(u'\n'), ThinkingNoteRow::mostLinesShown);
            shownWhole = shownWhole || (!reasoning.isEmpty() && label->text() == reasoning.trimmed());
        }
    }
    // A short note is shown as it was written.
    EXPECT_EQ(shownWhole, !reasoning.isEmpty() && reasoning.size() < 1'000);
    const std::optional<QUuid> chat = workspace.selected();
    ASSERT_TRUE(chat);
    // Background commands are stopped and the history is written out before the app ends;
    // otherwise the second run could read an older state.
    async::runBlocking(app.turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
    async::runBlocking(workspace.flushed());
    started.end();

    // Opened again from the stored history.
    TamselApp& again = started.start(&keychain);
    again.window()->resize(1200, 800);
    again.workspace().setSelected(*chat);
    ASSERT_TRUE(pumpUntil([&] { return shownReply(again.window()) != nullptr; }, 20000));
    uitest::settle();
    // The earlier pointer belonged to the window of the first run and must not be used any more,
    // so the reply is looked up again.
    text = shownReply(again.window());
    ASSERT_TRUE(text);
    // The stored text has to be whole even where the window shows only its start.
    EXPECT_EQ(text->text(), reply);
    expectBounded(*text, row, "reopened");
    async::runBlocking(again.workspace().flushed());
    started.end();
}

QString lines(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("line %1\n").arg(i);
    return out;
}

// The cell goes into the first body row unescaped, so it must hold no "|" and no line break, or
// the table would change its shape.
QString table(const QString& cell)
{
    return QStringLiteral("| a | b |\n|---|---|\n| ") + cell + QStringLiteral(" | 2 |\n| 3 | 4 |\n");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HostileReply,
    ::testing::Values(
        HostileRow{"ordinary",
                   [] {
                       // Holds a heading, a link, inline code, a code block and a table in their
                       // usual form, so the bounds are also checked on a reply that should need no
                       // cutting.
                       return QStringLiteral("# 结果\n\n见 [说明](https://example.com/a) 和 `make`。\n\n```cpp\nint main() {}\n```\n\n")
                              + table(QStringLiteral("构建通过"));
                   }},
        HostileRow{"brackets_never_closed",
                   [] { return QString(100'000, u'[') + QStringLiteral(" x\n\n") + QStringLiteral("[a](").repeated(20'000); }},
        HostileRow{"brackets_nested", [] { return QString(50'000, u'[') + u'x' + QStringLiteral("](").repeated(50'000); }},
        HostileRow{"code_line", [] { return QStringLiteral("```js\n") + QStringLiteral("a=1;").repeated(60'000) + QStringLiteral("\n```\n"); }},
        HostileRow{"code_lines_unclosed",
                   [] { return QStringLiteral("```\n") + (QString(20'000, u'x') + u'\n').repeated(10); }},
        HostileRow{"table_cell", [] { return table(QStringLiteral("word ").repeated(60'000)); }, 5'000},
        HostileRow{"reasoning_ordinary", [] { return QStringLiteral("好的。"); }, 20'000,
                   [] { return QStringLiteral("先读文件，再比较两种写法。"); }},
        HostileRow{"reasoning_long", [] { return QStringLiteral("好的。"); }, 20'000,
                   [] { return QStringLiteral("The build finished and every unit passed.\n").repeated(12'000); }},
        HostileRow{"reasoning_marks", [] { return QStringLiteral("好的。"); }, 20'000,
                   [] { return u'a' + QString(100'000, QChar(0x0301)); }},
        HostileRow{"reasoning_many_lines", [] { return QStringLiteral("好的。"); }, 20'000, [] { return lines(100'000); }},
        HostileRow{"prose_word", [] { return QStringLiteral("见 ") + QString(200'000, u'a') + QStringLiteral(" 完。"); },
                   60'000},
        HostileRow{"code_line_1mb", [] { return QStringLiteral("```\n") + QString(1'000'000, u'a') + QStringLiteral("\n```\n"); }},
        HostileRow{"code_many_lines", [] { return QStringLiteral("```\n") + lines(100'000) + QStringLiteral("```\n"); },
                   600'000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct TitleRow {
    const char* name;
    std::function<QString()> title;
};

void PrintTo(const TitleRow& row, std::ostream* out)
{
    *out << row.name;
}

class HostileTitle : public ::testing::TestWithParam<TitleRow> {};

// A stored conversation's title is shown in the header and the sidebar from
// a bounded start of it: a letter under endless marks or a title of a
// megabyte is never shaped whole.
TEST_P(HostileTitle, IsShownFromABoundedStart)
{
    const QString title = GetParam().title();
    TamselApp::applyAppFont();
    AppHome started;
    History history;
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = title;
    history.conversations.append(chat);
    history.selected = chat.id;
    // The chat is written to storage before the app starts, so the title comes from a stored
    // history and no model is involved. Selecting the chat is what brings its title into the
    // header.
    started.writeHistory(history);
    TamselApp& app = started.start();
    app.window()->resize(1200, 800);
    uitest::settle();
    auto* header = app.window()->findChild<QLabel*>(QStringLiteral("HeaderTitle"));
    ASSERT_TRUE(header);
    // Short titles must appear unchanged; longer ones must be cut to at most 1,100 characters,
    // keep their first letter and end in "…".
    if (title.size() < 100) {
        EXPECT_EQ(header->text(), title);
    } else {
        EXPECT_LE(header->text().size(), 1'100);
        EXPECT_TRUE(header->text().startsWith(title.left(1)));
        EXPECT_TRUE(header->text().endsWith(QChar(0x2026)));
    }
    started.end();
}

// The first title is 200,001 characters that form a single letter, the second a long run without a
// space, and the third has 4 characters and takes the unchanged branch.
INSTANTIATE_TEST_SUITE_P(
    Titles, HostileTitle,
    ::testing::Values(TitleRow{"marks", [] { return u'a' + QString(200'000, QChar(0x0301)); }},
                      TitleRow{"address", [] { return QStringLiteral("https://example.com/") + QString(1'000'000, u'a'); }},
                      TitleRow{"ordinary", [] { return QStringLiteral("周报整理"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
