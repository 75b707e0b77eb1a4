// A reply of one paragraph of 300,000 characters (no line feed, as a faulty
// model sends it), or as much text in paragraphs, streamed by the model server
// into the app's window and then resized, left for another conversation and
// opened again, and scrolled through: no stretch of the main thread's work
// lays out half of the text, it is laid out about once a width the view
// takes, and once settled it stands at the height a whole layout gives, every
// part of it drawn where it is shown, and it selects and copies whole.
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
#include "ui/chat/ChatTranscript.h"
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
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// One row of the suite. length counts UTF-16 units, and name goes into the test's name and the
// saved picture's file name.
struct ParagraphRow {
    const char* name;
    QStringList sentences;
    qsizetype length = 300'000;
    bool paragraphs = false;  // a paragraph every 1,000 characters or so
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParagraphRow; without it a failing row is printed as raw bytes.
void PrintTo(const ParagraphRow& row, std::ostream* out)
{
    *out << row.name;
}

// Whole sentences are appended until the length is reached and the overshoot is cut off, so the
// size is exact but the last sentence may stop midway. For the row named cut, 5,410 sentences of
// 61 characters make 330,010, and the last 10 go. The sentences must hold no line feed, or a row
// meant as one paragraph becomes several.
QString paragraphOf(const ParagraphRow& row)
{
    QString text;
    qsizetype since = 0;
    for (int i = 0; text.size() < row.length; ++i) {
        const QString& sentence = row.sentences[i % row.sentences.size()];
        text += sentence;
        since += sentence.size();
        // A break falls after a whole sentence, so a paragraph runs a little past 1,000
        // characters. since counts the sentences alone, not the break.
        if (row.paragraphs && since >= 1'000) {
            text += QStringLiteral("\n\n");
            since = 0;
        }
    }
    return text.left(row.length);
}

FakeResponse streamed(const QString& reply)
{
    QList<FakeResponse::Piece> pieces;
    // 300,000 characters make 37 content events: 36 of 8,192 and a last one of 5,088, since mid()
    // stops at the end of the text.
    for (qsizetype at = 0; at < reply.size(); at += 8'192)
        pieces.append({"data: " + testsupport::chunk({{"content", reply.mid(at, 8'192)}}) + "\n\n", 5});
    pieces.append({"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 5});
    return FakeResponse::eventStream(pieces);
}

// The most segments of replies laid out between two ticks of a timer that
// fires whenever the main thread is free, and all laid since it began.
class LayoutWatch {
public:
    // Until restart() is called m_last is 0, and the first tick would count layouts done before
    // the watch existed; call restart() before reading.
    LayoutWatch()
    {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            // A tick can't run while the main thread is busy, so all layouts of one uninterrupted
            // stretch fall into one difference. After a restart at 100, ticks that read 103 and
            // 120 give 3 and 17, and m_most becomes 17.
            const qsizetype now = ReplyTextLayout::allSegmentLayouts();
            m_most = std::max(m_most, now - m_last);
            m_last = now;
        });
        m_tick.start();
    }
    void restart()
    {
        m_begin = m_last = ReplyTextLayout::allSegmentLayouts();
        m_most = 0;
    }
    // Work since the last tick isn't in m_most yet, so it is compared here; otherwise a stretch
    // that ended just before the call would be missed.
    qsizetype most() const { return std::max(m_most, ReplyTextLayout::allSegmentLayouts() - m_last); }
    qsizetype all() const { return ReplyTextLayout::allSegmentLayouts() - m_begin; }

private:
    QTimer m_tick;
    qsizetype m_begin = 0;
    qsizetype m_last = 0;
    qsizetype m_most = 0;
};

void pumpFor(int ms)
{
    // A condition that is never true makes the wait last its full time while events are still
    // handled.
    pumpUntil([] { return false; }, ms);
}

// The first row that has text and is visible, or null if there is none. Ask again after the
// conversation changes rather than keep the pointer, as rows may be made anew.
ResponseText* shownReply(QMainWindow* window)
{
    for (AssistantReplyRow* reply : window->findChildren<AssistantReplyRow*>())
        if (reply->replyText() && !reply->replyText()->text().isEmpty() && reply->replyText()->isVisible())
            return reply->replyText();
    return nullptr;
}

void mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    // Qt's buttons argument is the state after the event: a release reports nothing held, while a
    // press or a move in the drag reports the left button.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, w.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

class HugeParagraphReply : public ::testing::TestWithParam<ParagraphRow> {};

TEST_P(HugeParagraphReply, NoTurnLaysItOutWholeAndItStandsSelectsAndCopiesWhole)
{
    const ParagraphRow& row = GetParam();
    const QString reply = paragraphOf(row);
    TamselApp::applyAppFont();
    FakeModelServer server;
    server.route("/v1/chat/completions", streamed(reply));
    // The app gets a pointer to the keychain, so it is declared before the AppHome that runs the
    // app and is destroyed after it.
    InMemoryKeychain keychain;
    AppHome started;
    History history;
    Conversation other;
    other.id = QUuid::createUuid();
    other.title = QStringLiteral("别的对话");
    history.conversations.append(other);
    started.writeHistory(history);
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
    QInputMethodEvent question;
    question.setCommitString(QStringLiteral("写一段话"));
    QApplication::sendEvent(editor, &question);
    LayoutWatch watch;
    watch.restart();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    // The first wait is for streamed text, so a request that failed is reported here with the
    // app's notice instead of after the longer wait for the run's end.
    ASSERT_TRUE(pumpUntil([&] { return !workspace.sessions().streamFrame().streamingText.isEmpty(); }, 20000))
        << workspace.notice().value_or(QString()).toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !workspace.sessions().shown().isCurrentChatRunning(); }, 60000));
    pumpFor(500);
    const std::optional<QUuid> chat = workspace.selected();
    ASSERT_TRUE(chat);
    ResponseText* text = shownReply(window);
    ASSERT_TRUE(text);
    // The unit of the limits below: how many segments the whole reply has. Blocks without a text
    // layout count nothing.
    qsizetype segments = 0;
    for (qsizetype i = 0; i < text->blocks().size(); ++i)
        if (const ReplyTextLayout* block = text->blockText(i))
            segments += block->segmentCount();
    // With few segments a limit of half would mean little. With 17, half rounds down to 8, and a
    // stretch may lay out at most 7.
    ASSERT_GT(segments, 16);
    EXPECT_LT(watch.most(), segments / 2) << "streaming";

    // Four widths, each laid out once (what is in view at a width may be laid before the rest).
    watch.restart();
    // Each width differs from the one before it, starting from 1200, so each resize calls for a
    // new layout; the last returns to the first width.
    for (const int width : {1000, 1300, 1100, 1200}) {
        window->resize(width, window->height());
        pumpFor(400);
    }
    EXPECT_LT(watch.most(), segments / 2) << "resizing";
    // One layout a width, plus half of one as slack for parts laid early: 40 segments allow 180.
    EXPECT_LE(watch.all(), 4 * segments + segments / 2) << "resizing";

    workspace.setSelected(other.id);
    pumpFor(500);
    watch.restart();
    workspace.setSelected(*chat);
    pumpFor(1500);
    EXPECT_LT(watch.most(), segments / 2) << "switching in";

    auto* transcript = window->findChild<ChatTranscript*>();
    ASSERT_TRUE(transcript);
    QScrollBar* bar = transcript->verticalScrollBar();
    watch.restart();
    for (int step = 0; step <= 10; ++step) {
        bar->setValue(bar->maximum() * step / 10);
        pumpFor(50);
    }
    EXPECT_LT(watch.most(), segments / 2) << "scrolling";

    // Settled: laid out whole at the view's width, as tall as one whole layout.
    text = shownReply(window);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->laidWhole());
    const QRect rect = text->blockTextRect(0);
    for (const qsizetype block : {qsizetype(0), text->blocks().size() - 1}) {
        ASSERT_TRUE(text->blockText(block));
        // A fresh layout of the same text, done in one go, gives the height to compare with; a
        // part left at some other height would show up as a difference.
        ReplyTextLayout whole({{text->blockText(block)->text(), 0, {}}}, ReplyTextLayout::Style{});
        EXPECT_EQ(text->blockTextRect(block).height(), whole.layout(text->blockTextRect(block).width())) << block;
    }
    EXPECT_EQ(text->isCut(), reply.size() > ResponseText::shownLimit);

    // Halfway down, the part in view is drawn.
    const int middle = text->mapTo(transcript->widget(), QPoint(0, text->height() / 2)).y();
    bar->setValue(middle - transcript->viewport()->height() / 2);
    pumpFor(200);
    const QImage seen = transcript->viewport()->grab().toImage();
    // This sample near the right edge is taken as the background, so that spot must stay free of
    // text.
    const QRgb background = seen.pixel(seen.width() - 20, seen.height() / 2);
    int inked = 0;
    for (int y = 0; y < seen.height(); y += 2)
        for (int x = 0; x < seen.width(); x += 2)
            inked += seen.pixel(x, y) != background ? 1 : 0;
    // Sampling every second pixel both ways reads a quarter of them, so a 400th of the area is one
    // sample in a hundred: 1,400 of 140,000 at 800 by 700.
    EXPECT_GT(inked, seen.width() * seen.height() / 400);
    seen.save(uitest::grabFolder() + QStringLiteral("/huge-paragraph-") + row.name + QStringLiteral(".png"));

    // A drag from the view's top to its bottom selects a stretch of the paragraph.
    const QPoint from = text->mapFrom(transcript->viewport(), QPoint(rect.left() + 5, 10));
    const QPoint to = text->mapFrom(transcript->viewport(), QPoint(300, transcript->viewport()->height() - 10));
    mouse(*text, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(*text, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(*text, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(*text, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    const QString selected = text->selectedText();
    EXPECT_GT(selected.size(), 1'000);
    for (const QString& part : selected.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(reply.contains(part));

    // The view's copy and the reply's copy give the text given.
    text->setFocus();
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(text, &all);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(text, &copy);
    // Compared line by line without empty ones, so the number of line feeds between paragraphs
    // doesn't matter. The view copies the part it shows; the reply's own button below must give
    // all of it.
    EXPECT_EQ(QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts),
              ResponseText::shownPart(reply).split(u'\n', Qt::SkipEmptyParts));
    auto* actions = window->findChild<ReplyActions*>();
    ASSERT_TRUE(actions);
    const QList<QToolButton*> buttons = actions->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(buttons.isEmpty());
    buttons.first()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reply);
    // Background commands are stopped and pending writes finished before the app and its home
    // folder are torn down.
    async::runBlocking(app.turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
    async::runBlocking(workspace.flushed());
}

// The lambda turns each row's name into a test name, so names must be unique and hold just
// letters, digits or underscores. The row named rtl alternates Arabic and Hebrew, and mixed
// changes direction within a sentence.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, HugeParagraphReply,
    ::testing::Values(
        ParagraphRow{"ltr",
                     {QStringLiteral("The build finished and every unit passed its checks in time. "),
                      QStringLiteral("Nothing else changed in the folder since the last run of the tests. ")}},
        ParagraphRow{"rtl",
                     {QStringLiteral("انتهى البناء واجتازت كل الوحدات فحوصها في الوقت المحدد. "),
                      QStringLiteral("לא השתנה דבר בתיקייה מאז ההרצה האחרונה של הבדיקות. ")}},
        ParagraphRow{"cjk", {QStringLiteral("构建已经完成，每个单元都按时通过了检查。"),
                             QStringLiteral("自上次运行测试以来，文件夹里没有别的改动。")}},
        ParagraphRow{"mixed", {QStringLiteral("The build finished 构建已经完成 انتهى البناء 42 times. "),
                               QStringLiteral("שום דבר לא השתנה nothing changed 没有改动 منذ آخر تشغيل. ")}},
        ParagraphRow{"cut", {QStringLiteral("The build finished and every unit passed its checks in time. ")}, 330'000},
        ParagraphRow{"paragraphs",
                     {QStringLiteral("انتهى البناء واجتازت كل الوحدات فحوصها في الوقت المحدد. "),
                      QStringLiteral("The build finished and every unit passed its checks in time. ")},
                     300'000,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
