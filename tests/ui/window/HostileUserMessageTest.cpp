// A message of the user's own that no bubble can lay out whole (a letter
// under a megabyte of marks, a pasted log of 200,000 characters) sent from
// the composer of the app's window and shown again after a restart: the
// bubble lays out a bounded start of it and "…", while the model gets the
// whole text and the copy button gives it whole; an ordinary message is
// shown as it was written.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/ChatChunk.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/kit/ComposerButton.h"
#include "ui/window/ChatColumn.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The cut field says whether the bubble is expected to show only a start of the text.
struct MessageRow {
    const char* name;
    std::function<QString()> text;
    bool cut;
};

void PrintTo(const MessageRow& row, std::ostream* out)
{
    *out << row.name;
}

// A message widget counts only when it is visible and has its inner text bubble, because
// expectShown reads that bubble without a check.
UserMessageBubble* shownBubble(QMainWindow* window)
{
    for (UserMessageBubble* bubble : window->findChildren<UserMessageBubble*>())
        if (bubble->isVisible() && bubble->bubble())
            return bubble;
    return nullptr;
}

// The last user message's text in the model's request.
QString sentText(const FakeModelServer& server)
{
    // Searched from the newest request and its last message backwards. A request without a
    // messages list yields an empty array and is passed over; if no user message is found, the
    // result is empty.
    for (qsizetype i = server.requests().size() - 1; i >= 0; --i) {
        const QJsonArray messages = server.requests().at(i).json().value(QStringLiteral("messages")).toArray();
        for (qsizetype m = messages.size() - 1; m >= 0; --m) {
            const QJsonObject message = messages.at(m).toObject();
            if (message.value(QStringLiteral("role")).toString() == QLatin1String("user"))
                return message.value(QStringLiteral("content")).toString();
        }
    }
    return {};
}

// Compares what the bubble shows with the whole text, once after sending and once after the
// restart. An uncut message only has to be equal and skips the remaining checks.
void expectShown(UserMessageBubble& bubble, const QString& text, bool cut, const char* when)
{
    const QString shown = bubble.bubble()->text();
    if (!cut) {
        EXPECT_EQ(shown, text) << when << ": an ordinary message changed";
        return;
    }
    // The extra character is the "…". For text with line breaks, dropping it must leave an exact
    // start of the message that ends in a break.
    EXPECT_LE(shown.size(), UserMessageBubble::longestShown + 1) << when;
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << when;
    EXPECT_TRUE(shown.startsWith(text.left(1))) << when;
    // A text of lines is cut after a whole line.
    if (text.contains(u'\n'))
        EXPECT_TRUE(text.startsWith(shown.chopped(1)) && shown.endsWith(QStringLiteral("\n…"))) << when;
    // No character laid out is longer than a shaper takes in stride.
    qsizetype run = 0;
    for (const QChar c : shown) {
        run = c.isMark() ? run + 1 : 0;
        EXPECT_LT(run, 64) << when << ": a letter keeps its endless marks";
        if (run >= 64)
            break;
    }
    // The whole stays in the message: the copy button gives it.
    bubble.copyButton()->click();
    // Compared inside EXPECT_TRUE, so a failure prints a short message and not two texts of up to
    // a million characters.
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == text) << when << ": the copy is not the whole";
}

class HostileUserMessage : public ::testing::TestWithParam<MessageRow> {};

// Follows one message from the composer through the request, the bubble and the stored history.
// Only the bubble may shorten it; at each other place the text has to be whole.
TEST_P(HostileUserMessage, IsShownFromABoundedStartAndSentWhole)
{
    const MessageRow& row = GetParam();
    const QString text = row.text();
    TamselApp::applyAppFont();
    FakeModelServer server;
    server.route("/v1/chat/completions",
                 FakeResponse::eventStream({{"data: " + testsupport::chunk({{"content", QStringLiteral("好的。")}}) + "\n\n", 5},
                                            {"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 5}}));
    InMemoryKeychain keychain;
    AppHome started;
    TamselApp& app = started.start(&keychain);
    Workspace& workspace = app.workspace();
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-test")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("test-model")});
    QMainWindow* window = app.window();
    window->resize(1200, 800);
    uitest::settle();
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column && column->composer());
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(editor, &typed);
    // Shows that the composer took in the whole text before sending, so a later difference must
    // arise after this point.
    ASSERT_TRUE(workspace.draft() == text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    // True once the question and an answer are stored and the turn has ended, so the request has
    // reached the server by the time it is examined.
    auto replied = [&] {
        const std::optional<QUuid> chat = workspace.selected();
        const Conversation* conversation = chat ? workspace.history().conversation(*chat) : nullptr;
        return conversation && conversation->messages.size() >= 2 && !workspace.sessions().shown().isCurrentChatRunning();
    };
    ASSERT_TRUE(pumpUntil(replied, 60000)) << workspace.notice().value_or(QString()).toStdString();
    uitest::settle();
    EXPECT_TRUE(sentText(server) == text) << "the model did not get the whole message";
    UserMessageBubble* bubble = shownBubble(window);
    ASSERT_TRUE(bubble);
    // The widget keeps the full message beside the shortened text it shows, which is where the
    // copy button's whole text can come from.
    EXPECT_TRUE(bubble->message().text.toString() == text) << "the message lost its whole";
    expectShown(*bubble, text, row.cut, "sent");
    // The bubble's right edge, in window coordinates, must stay inside the window; a line of
    // 200,000 letters without a space has nowhere to wrap between words and could push it out.
    EXPECT_LE(bubble->mapTo(window, QPoint(bubble->width(), 0)).x(), window->width());
    // The id is copied out before the app ends, since the second run needs it to select the same
    // chat.
    const std::optional<QUuid> chat = workspace.selected();
    ASSERT_TRUE(chat);
    // Waits until the history is written; the second run has only the stored copy to show.
    async::runBlocking(workspace.flushed());
    started.end();

    // Opened again from the stored history.
    TamselApp& again = started.start(&keychain);
    again.window()->resize(1200, 800);
    again.workspace().setSelected(*chat);
    ASSERT_TRUE(pumpUntil([&] { return shownBubble(again.window()) != nullptr; }, 20000));
    uitest::settle();
    // The first bubble went with its window, so the pointer is set anew before it is used.
    bubble = shownBubble(again.window());
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->message().text.toString() == text) << "the stored message lost its whole";
    expectShown(*bubble, text, row.cut, "reopened");
    // Leaves one picture for each row, such as hostile-user-message-marks.png, to be looked at by
    // eye.
    again.window()->grab().save(uitest::grabFolder() + QStringLiteral("/hostile-user-message-%1.png").arg(row.name));
    async::runBlocking(again.workspace().flushed());
    started.end();
}

// The marks row is a single letter of 1,000,001 characters. The log repeats a line of 60
// characters 3,500 times and loses its last break to trimmed(), which leaves 209,999 and takes the
// check for cutting after a whole line. The row without a space has no line break, so that check
// does not apply to it.
INSTANTIATE_TEST_SUITE_P(
    Messages, HostileUserMessage,
    ::testing::Values(
        MessageRow{"ordinary", [] { return QStringLiteral("帮我整理一下这周的周报，重点写项目进度。"); }, false},
        MessageRow{"marks", [] { return u'a' + QString(1'000'000, QChar(0x0301)); }, true},
        MessageRow{"pasted_log",
                   [] { return QStringLiteral("12:00:01 INFO worker 3 started, pool size 8, queue 120 jobs\n").repeated(3'500).trimmed(); },
                   true},
        MessageRow{"line_without_space", [] { return QString(200'000, u'x'); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
