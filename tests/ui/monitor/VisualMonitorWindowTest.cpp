/*
 * Drives a whole desktop window to check how a run's visual snapshots appear in it. SetUp stores
 * one frame picture, attaches it to two operations of a completed run, writes that history and
 * opens a DesktopView on the resulting workspace. Each test then adds a running run to the
 * history, opens a session for it and looks up the resulting widgets in the window. A change to
 * the workspace reaches the widgets through settle(), refreshNow() and settle() again, so widgets
 * are read after that sequence.
 */
#include "../UiTestSupport.h"
#include "attachments/ChatImageStore.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/live/TraceVisualCard.h"
#include "ui/monitor/FloatingMonitorHost.h"
#include "ui/monitor/VisualActivityCard.h"
#include "ui/monitor/VisualFrameView.h"
#include "ui/window/ChatColumn.h"
#include "ui/app/TamselApp.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Source = OperationVisualSnapshot::Source;
using uitest::settle;

// A window-like frame: a title strip, text rows and a button.
QImage windowPicture()
{
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(QColor(0xF6, 0xF6, 0xF8));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1280, 64, QColor(0x2E, 0x34, 0x40));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(30);
    painter.setFont(font);
    painter.drawText(QRect(24, 0, 900, 64), Qt::AlignVCenter, QStringLiteral("笔记 — 文本编辑器"));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    // The nine rows start at y = 110 and step by 60, so the last covers 590 to 640 and stays clear
    // of the button at 680.
    for (int i = 0; i < 9; ++i)
        painter.drawText(QRect(60, 110 + i * 60, 1000, 50), Qt::AlignVCenter,
                         QStringLiteral("第 %1 行：今天要整理周报和会议记录").arg(i + 1));
    painter.setBrush(QColor(0x25, 0x63, 0xEB));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRect(980, 680, 240, 80), 14, 14);
    painter.setPen(Qt::white);
    painter.drawText(QRect(980, 680, 240, 80), Qt::AlignCenter, QStringLiteral("确定"));
    return image;
}

class VisualMonitorWindow : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the workspace and the settings below are both made
    // from it.
    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
    // Has to stay above finished, whose initialiser reads chat.id; members are initialised in
    // declaration order.
    Conversation chat = uitest::conversation(QStringLiteral("整理周报"));
    ::Run finished = ::Run::make(chat.id, QStringLiteral("整理周报"), runstatus::completed);
    OperationVisualSnapshot frame;

    void SetUp() override
    {
        TamselApp::applyAppFont();
        const ChatImageStore store(home.appFolder() + QStringLiteral("/chat-images"));
        QDir().mkpath(store.folder());
        frame.source = Source::desktopApp;
        frame.appName = QStringLiteral("文本编辑器");
        frame.bundleID = QStringLiteral("org.gnome.TextEditor");
        frame.headline = QStringLiteral("在「笔记」中按下按钮");
        frame.targetLabel = QStringLiteral("笔记");
        frame.image = store.saveVisualFrame(windowPicture());
        // Cursor positions are fractions of the picture. The button drawn by windowPicture() spans
        // 980 to 1220 across and 680 to 760 down, so its centre (1100, 720) becomes about 0.859
        // and 0.9.
        frame.cursorX = 1100.0 / 1280;
        frame.cursorY = 720.0 / 800;
        frame.cursorPulse = true;
        // A fatal failure here also skips the test body, which would be pointless without a stored
        // picture. TearDown still runs, and resetting the null view does no harm.
        ASSERT_TRUE(frame.image);

        ChatOperation inspect = ChatOperation::tool(QStringLiteral("inspect_window"), QJsonObject());
        inspect.detail = QStringLiteral("inspect_window");
        inspect.state = ChatOperation::State::applied;
        // The inspection shares the stored picture but does not pulse, as nothing was pressed in
        // that step.
        OperationVisualSnapshot looked = frame;
        looked.cursorPulse = false;
        inspect.extras().visualSnapshot = looked;
        ChatOperation press = ChatOperation::tool(QStringLiteral("press_button"), QJsonObject());
        press.detail = QStringLiteral("press_button");
        press.state = ChatOperation::State::applied;
        press.extras().visualSnapshot = frame;
        // The order matters: the first test expects the inspection that precedes the press to get
        // a milestone row of its own.
        finished.operations = QList<ChatOperation>{inspect, press};
        finished.finishedAt = Timestamp::now();
        Message ask = uitest::message(true, QStringLiteral("在文本编辑器里按下确定"));
        Message reply = uitest::message(false, QStringLiteral("已按下「确定」。"));
        // Ties the reply to the finished run, so that the run's operations can be shown with this
        // message.
        reply.runID = finished.id;
        chat.messages = {ask, reply};
        History history = History::fallback();
        history.conversations = {chat};
        history.runs = {finished};
        history.selected = chat.id;
        // The history is written before home.open(), so the workspace starts with this
        // conversation selected and its run already finished.
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings);
        view->resize(1220, 800);
        view->show();
        settle();
        view->refreshNow();
        settle();
    }

    void TearDown() override
    {
        // The window goes first, and the events its removal leaves pending run while the workspace
        // and settings still exist.
        view.reset();
        settle();
    }

    ChatColumn* column() const { return view->findChild<ChatColumn*>(QStringLiteral("ChatColumn")); }
};

TEST_F(VisualMonitorWindow, TheFinishedTraceShowsTheCardAndTheLiveRunTheMonitor)
{
    ASSERT_TRUE(column());
    auto* card = view->findChild<VisualActivityCard*>(QStringLiteral("VisualActivityCard"));
    ASSERT_TRUE(card) << "the finished reply's trace has its visual card";
    EXPECT_TRUE(card->thumbnail()->isVisible());
    // The card's limit with a picture is 384.4, so a whole-pixel width may reach 385. At that
    // limit the picture is (384.4 - 26) / 1.6 = 224 high, and a taller card has room for its text
    // as well.
    EXPECT_LE(card->width(), 385);
    EXPECT_GT(card->height(), 224);
    auto* milestone = view->findChild<VisualInspectionMilestoneRow*>(QStringLiteral("VisualInspectionMilestone"));
    ASSERT_TRUE(milestone) << "the inspection before the press is named";
    EXPECT_EQ(milestone->symbol(), "macwindow");

    // A live run of the shown conversation publishes a frame.
    ::Run live = ::Run::make(chat.id, QStringLiteral("整理周报"), runstatus::running);
    // The session opened next uses live.id, so the run is put into the history first, ahead of the
    // finished one.
    workspace->modifyHistory([&](History& history) { history.runs.prepend(live); });
    const RunContext context = workspace->sessions().open(chat.id, live.id, false, false);
    workspace->sessions().of(context).setLiveVisualMonitor(LiveVisualMonitor{chat.id, live.id, frame});
    settle();
    view->refreshNow();
    settle();
    FloatingVisualMonitorView* monitor = column()->monitor()->view();
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isVisible());
    const QRect placed = monitor->geometry();
    EXPECT_EQ(placed.top(), 8);
    // QRect::right() is the last column inside the rectangle, left + width - 1. Subtracting it
    // from the column's own last index, width - 1, gives the true gap of 14.
    EXPECT_EQ(column()->width() - 1 - placed.right(), 14);
    ASSERT_TRUE(monitor->frame()->cursorCentre());
    // The controls stay hidden until the pointer is over the monitor, so hovering comes before the
    // grab to get them into the saved picture.
    monitor->setHovering(true);
    QTest::qWait(250);  // the fade-in
    view->grab().save(uitest::grabFolder() + QStringLiteral("/visual-monitor.png"));
    card->grab().save(uitest::grabFolder() + QStringLiteral("/visual-card.png"));

    // Closing hides it for this run only.
    monitor->controls().at(2)->click();
    settle();
    view->refreshNow();
    settle();
    QTest::qWait(250);
    EXPECT_FALSE(column()->monitor()->view());
    EXPECT_FALSE(workspace->sessions().of(context).liveVisualMonitor());
    // Closing clears the published monitor and leaves the run's id behind. Keeping an id instead
    // of a plain flag is what ties the dismissal to this one run.
    EXPECT_EQ(workspace->sessions().of(context).session().monitor.dismissedRun, std::optional(live.id));
    workspace->sessions().close(context, true);
    settle();
}

// While the run still goes, its reply's place in the transcript shows the
// visual card of what it has done so far, in the live wording.
TEST_F(VisualMonitorWindow, TheLiveRunShowsItsVisualCardWhileItRuns)
{
    ::Run live = ::Run::make(chat.id, QStringLiteral("再按一次"), runstatus::running);
    // Reuses the finished press with its stored picture, but under a fresh id, so the two runs do
    // not hold operations with the same id.
    ChatOperation press = finished.operations->last();
    press.id = QUuid::createUuid();
    live.operations = QList<ChatOperation>{press};
    workspace->modifyHistory([&](History& history) { history.runs.prepend(live); });
    const RunContext context = workspace->sessions().open(chat.id, live.id, false, false);
    settle();
    view->refreshNow();
    settle();
    auto* block = view->findChild<RunProgressBlock*>(QStringLiteral("RunProgressBlock"));
    ASSERT_TRUE(block);
    ASSERT_TRUE(block->visualCard()) << "the live run's card is in the transcript";
    VisualActivityCard* card = block->visualCard()->card();
    ASSERT_TRUE(card);
    QStringList lines;
    // Gathers the text of all labels in the card, so the check does not depend on which label
    // carries the wording or on their order.
    for (const QLabel* label : card->findChildren<QLabel*>())
        lines.append(label->text());
    EXPECT_TRUE(lines.join(QLatin1Char('|')).contains(QStringLiteral("正在操作 "))) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(card->thumbnail()->isVisible());

    // An unchanged frame keeps the same card.
    view->refreshNow();
    settle();
    // Compares addresses: a refresh that built a new card beside or instead of the old one would
    // show up here even if it looked the same.
    EXPECT_EQ(block->visualCard()->card(), card);

    // With its session closed the run's block leaves the transcript, so block and card must not be
    // used after this point.
    workspace->sessions().close(context, true);
    settle();
    view->refreshNow();
    settle();
    EXPECT_FALSE(view->findChild<RunProgressBlock*>(QStringLiteral("RunProgressBlock")));
}

}  // namespace
