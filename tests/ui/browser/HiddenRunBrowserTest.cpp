// A run that drives the in-app browser while the user looks at another
// conversation: its frames are the pages it acted on, and its browser pane
// does not open over the conversation on screen.
#include "base/Async.h"
#include "../UiTestSupport.h"
#include "EngineFixture.h"

#include "attachments/ChatImageStore.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/HistoryDocument.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "support/RawHttpServer.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// Compact form puts the whole object on one line, so it fits in one server-sent event and also in
// the argument string of a tool call.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Wraps a delta in the streamed chat completion shape. It sends no finish_reason, so the stream
// needs a finish() event after it.
QByteArray choice(const QJsonObject& delta)
{
    return compact(QJsonObject{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}});
}

// The closing event has an empty delta and carries the reason: "tool_calls" asks the client to run
// the call and come back, "stop" ends the turn.
QByteArray finish(const char* reason)
{
    return compact(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", reason}}}}});
}

// One tool call, sent after delayMs.
FakeResponse toolCall(const QString& name, const QJsonObject& arguments, int delayMs)
{
    // The counter is static, so ids keep rising through the process: the first row of the suite
    // gets call_1 and call_2, and a second row in the same process gets call_3 and call_4. No two
    // calls share an id.
    static int calls = 0;
    // The format carries a function's arguments as a string of JSON, not as a nested object, hence
    // the second pass through compact().
    const QJsonObject call{{"index", 0},
                           {"id", QStringLiteral("call_%1").arg(++calls)},
                           {"type", "function"},
                           {"function", QJsonObject{{"name", name}, {"arguments", QString::fromUtf8(compact(arguments))}}}};
    QList<FakeResponse::Piece> pieces =
        FakeResponse::sseEvents({choice({{"tool_calls", QJsonArray{call}}}), finish("tool_calls")});
    // The delay sits on the first piece, so the call itself is held back and not just the closing
    // event.
    pieces[0].delayMs = delayMs;
    return FakeResponse::eventStream(pieces);
}

// With no tool call and the reason "stop", this reply is what lets the run end.
FakeResponse answer(const QString& text)
{
    return FakeResponse::eventStream(FakeResponse::sseEvents({choice({{"content", text}}), finish("stop")}));
}

// A page in one colour but for a white strip on the left (a frame of one
// colour alone is taken for a blank capture and not kept).
QByteArray colouredPage(const QByteArray& title, const QByteArray& colour)
{
    // The strip covers the left 30 percent, so the centre at 50 percent lies in the colour that
    // middle() samples. The title is both the document title and the text in the strip.
    return RawHttpServer::response(
        200, "text/html; charset=utf-8",
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
            "</title></head><body style=\"margin:0\"><div style=\"position:fixed;inset:0;background:" + colour +
            "\"></div><div style=\"position:fixed;left:0;top:0;bottom:0;width:30%;background:#fff\"><p>" + title +
            "</p></div></body></html>");
}

// The page's #d00000 is 208, 0, 0 and passes; white fails on green and blue. The gap between the
// limits and the page colours leaves room for small shifts when the frame is scaled or encoded.
bool reddish(const QColor& c)
{
    return c.red() > 150 && c.green() < 80 && c.blue() < 80;
}

// The page's #00b000 is 0, 176, 0 and passes; the red page and white both fail.
bool greenish(const QColor& c)
{
    return c.green() > 120 && c.red() < 80 && c.blue() < 80;
}

// The name becomes the test's suffix and part of the picture file names, so it may hold letters,
// digits and underscores but no spaces.
struct PaneRow {
    const char* name;
    bool docked;  // the user has the browser pane open in the conversation on screen
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const PaneRow& row, std::ostream* out)
{
    *out << row.name;
}

class HiddenRunBrowser : public ::testing::TestWithParam<PaneRow> {
protected:
    void SetUp() override
    {
        // Chromium reads these flags when the engine starts, so they must be set before the app
        // runs. Flags already in the environment win.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        enginetest::keepHttpCacheInMemory();
        TamselApp::applyAppFont();
        pages.route("/red", colouredPage("红色页面", "#d00000"));
        pages.route("/green", colouredPage("绿色页面", "#00b000"));
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("test-model")};
        // Saving is asynchronous; blocking here makes sure the connection and its key are stored
        // before the model choice refers to them.
        async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
        workspace->models().use(ModelChoice{connection, QStringLiteral("test-model")});
        // Nothing in this test answers a permission card, so a run that stopped to ask would sit
        // until the wait for its end times out.
        workspace->setAccess(Access::full);
        app.window()->resize(1400, 860);
        uitest::settle();
    }
    void TearDown() override
    {
        // The app is taken down in order: the run leaves the router, pending writes are flushed,
        // then the app ends. The wait's result is ignored, so a stuck run delays the teardown by 5
        // seconds but does not block it.
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
    }

    // A failed assertion here returns from send() alone, not from the test. The test notices
    // through its next wait, which finds no run for the conversation.
    void send(const QString& text)
    {
        auto* column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
        ASSERT_TRUE(column && column->composer());
        ComposerEditor* editor = column->composer()->editor();
        editor->setFocus();
        // The text arrives as one input method commit, the way Chinese text is typed, and the
        // plain Return key that follows sends it.
        QInputMethodEvent committed;
        committed.setCommitString(text);
        QApplication::sendEvent(editor, &committed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor, &enter);
    }
    // The run's browser steps with their stored pictures, in order.
    QList<OperationVisualSnapshot> browserFrames(const History& history, const QUuid& chat) const
    {
        // Frames come in the order of the runs and, within a run, of its operations, so the red
        // page is expected at 0 and the green one at 1. Operations without a browser snapshot are
        // skipped, and so are runs of other conversations.
        QList<OperationVisualSnapshot> frames;
        for (const ::Run& run : history.runs) {
            if (run.conversation != chat || !run.operations)
                continue;
            for (const ChatOperation& operation : *run.operations)
                if (operation.visualSnapshot() &&
                    operation.visualSnapshot()->source == OperationVisualSnapshot::Source::browser)
                    frames.append(*operation.visualSnapshot());
        }
        return frames;
    }
    QImage picture(const OperationVisualSnapshot& frame) const
    {
        // A frame without a picture and a file that cannot be loaded both give a null image, so
        // one isNull() check covers the two cases.
        if (!frame.image)
            return QImage();
        return QImage(ChatImageStore(workspace->composer().imageFolder()).path(*frame.image));
    }
    // Needs a non-null image; the test asserts that before it samples a colour.
    static QColor middle(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    // Members are destroyed in reverse order, so the app holder goes before the keychain and the
    // servers that the app was given or talks to.
    FakeModelServer server;
    RawHttpServer pages;
    InMemoryKeychain keychain;
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
};

TEST_P(HiddenRunBrowser, FramesShowThePagesActedOnAndThePaneStaysInItsConversation)
{
    const PaneRow& row = GetParam();
    ConversationActions::of(*workspace).newChat();
    const QUuid other = *workspace->selected();
    ConversationActions::of(*workspace).newChat();
    const QUuid chat = *workspace->selected();
    // Were both ids the same, the run would belong to the conversation on screen and the test
    // would prove nothing about a hidden one.
    ASSERT_NE(chat, other);
    view->refreshNow();
    uitest::settle();

    // The calls come after the user has gone to the other conversation.
    server.enqueue(toolCall(QStringLiteral("open_page"), {{"url", pages.baseUrl() + QStringLiteral("/red")}}, 600));
    server.enqueue(toolCall(QStringLiteral("open_page"), {{"url", pages.baseUrl() + QStringLiteral("/green")}}, 300));
    server.enqueue(answer(QStringLiteral("两个页面都打开了。")));
    send(QStringLiteral("用内置浏览器依次打开这两个网页：") + pages.baseUrl() + QStringLiteral("/red 和 ") + pages.baseUrl() +
         QStringLiteral("/green"));
    // The switch waits until the router holds a run for this conversation, so the message has
    // surely been taken there. On a timeout the workspace's notice is printed as the likely cause.
    ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().router().find(chat) != nullptr; }, 10000))
        << workspace->notice().value_or(QString()).toStdString();
    ConversationActions::of(*workspace).select(other);
    view->refreshNow();
    uitest::settle();
    // The pane is docked after the switch, so it counts as the user's choice in the conversation
    // now on screen.
    if (row.docked) {
        view->setBrowserDocked(true);
        view->refreshNow();
        uitest::settle();
    }

    bool docked = row.docked;
    bool shownElsewhere = false;
    ASSERT_TRUE(pumpUntil([&] {
        // The value remembers any departure seen while pumping. In the closed row it starts false
        // and turns true for good once the pane is seen open; in the open row it starts true and
        // turns false for good once the pane is seen closed. A pane that opened and shut again
        // between two steps is therefore still reported.
        docked = row.docked ? docked && view->state().browserDocked : docked || view->state().browserDocked;
        shownElsewhere = shownElsewhere || workspace->selected() != other;
        const ::Run* run = nullptr;
        // There is no break, so the last matching run in the list is the one looked at.
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == chat)
                run = &stored;
        // Both conditions are needed: the router must have let go of the run, and the stored run
        // must have a final status.
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }, 60000));
    EXPECT_FALSE(shownElsewhere);
    // The pane is as the user left it: closed, or open by the user's own choice.
    EXPECT_EQ(docked, row.docked) << "the run's browser pane opened over the conversation on screen";
    view->refreshNow();
    uitest::settle();
    const QString name = QString::fromUtf8(row.name);
    started.app().window()->grab().save(uitest::grabFolder() + QStringLiteral("/hidden-run-browser-") + name +
                                        QStringLiteral(".png"));

    // What the file keeps: each step's frame is its own page. A frame is stored a moment after its step
    // ended, once its picture is encoded.
    pumpUntil([&] {
        // The result is not asserted; if the pictures do not come in time, the checks on the
        // stored file below fail and say which is absent.
        const QList<OperationVisualSnapshot> shown = browserFrames(workspace->history(), chat);
        return shown.size() == 2 && shown.at(0).image && shown.at(1).image;
    }, 10000);
    // Without this flush the file could lag behind the history in memory, and the decode below
    // would read an older state.
    async::runBlocking(workspace->flushed());
    QFile file(started.historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const History stored = historydocument::decode(file.readAll());
    const QList<OperationVisualSnapshot> frames = browserFrames(stored, chat);
    ASSERT_EQ(frames.size(), 2);
    const QImage red = picture(frames.at(0));
    const QImage green = picture(frames.at(1));
    // Tells the two failures apart in a message: "no picture" means the frame has no image
    // reference, a path means the file behind it did not load.
    const auto where = [&](const OperationVisualSnapshot& frame) {
        return frame.image ? ChatImageStore(workspace->composer().imageFolder()).path(*frame.image).toStdString()
                           : std::string("no picture");
    };
    ASSERT_FALSE(red.isNull()) << where(frames.at(0));
    ASSERT_FALSE(green.isNull()) << where(frames.at(1));
    red.save(uitest::grabFolder() + QStringLiteral("/hidden-run-browser-") + name + QStringLiteral("-frame-1.png"));
    green.save(uitest::grabFolder() + QStringLiteral("/hidden-run-browser-") + name + QStringLiteral("-frame-2.png"));
    EXPECT_TRUE(reddish(middle(red))) << middle(red).name().toStdString();
    EXPECT_TRUE(greenish(middle(green))) << middle(green).name().toStdString();
    // Joining the two texts lets the check pass when the page's title stands in either the target
    // label or the headline.
    const QString label = frames.at(1).targetLabel.value_or(QString()) + u'|' + frames.at(1).headline;
    EXPECT_TRUE(label.contains(QStringLiteral("绿色页面"))) << label.toStdString();

    // Back in its own conversation, the finished run's trace shows them.
    ConversationActions::of(*workspace).select(chat);
    view->refreshNow();
    uitest::settle();
    started.app().window()->grab().save(uitest::grabFolder() + QStringLiteral("/hidden-run-browser-") + name +
                                        QStringLiteral("-own.png"));
}

INSTANTIATE_TEST_SUITE_P(Panes, HiddenRunBrowser,
                         ::testing::Values(PaneRow{"pane_closed", false}, PaneRow{"pane_open_by_the_user", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
