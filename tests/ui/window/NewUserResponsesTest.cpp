// A new user on the OpenAI preset, whose protocol is Responses: the answer of
// an ordinary stream (message items without a phase) grows in the reply view
// while it streams, and never in the thinking rows.
#include "../UiTestSupport.h"

#include "ConnectionSteps.h"
#include "support/AppHome.h"
#include "ui/app/AppTurnStack.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "agent/AgentRuntime.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/ThinkingNoteRow.h"
#include "ui/reply/ResponseText.h"
#include "ui/settings/CredentialDrawer.h"
#include "ui/settings/ModelSheets.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/SettingsSheet.h"
#include "ui/app/TamselApp.h"

#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Compact form keeps each event on one line, as the data line of an event stream requires.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Joined they give "你好，我是你的助手。". The first piece also serves as the mark that would betray the
// answer in a thinking row.
const QStringList answerDeltas{QStringLiteral("你好，"), QStringLiteral("我是"), QStringLiteral("你的"), QStringLiteral("助手。")};

// An ordinary Responses stream: one assistant message without a phase, its
// deltas 250 ms apart.
FakeResponse phaselessStream()
{
    const QString whole = answerDeltas.join(QString());
    // The finished item appears twice in the stream, in its own done event and in the output of
    // the completed response. Like the added item it has no phase, which is the case under test.
    const QJsonObject done{{"type", "message"}, {"id", "msg_1"}, {"role", "assistant"}, {"status", "completed"},
                           {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", whole}}}}};
    QList<QByteArray> events{
        json({{"type", "response.created"}, {"response", QJsonObject{{"model", "gpt-new"}}}}),
        json({{"type", "response.output_item.added"},
              {"item", QJsonObject{{"type", "message"}, {"id", "msg_1"}, {"role", "assistant"}}}}),
    };
    // Each delta names the item announced before it, so the added event has to come first.
    for (const QString& delta : answerDeltas)
        events.append(json({{"type", "response.output_text.delta"}, {"item_id", "msg_1"}, {"delta", delta}}));
    events.append(json({{"type", "response.output_item.done"}, {"item", done}}));
    events.append(json({{"type", "response.completed"},
                        {"response", QJsonObject{{"status", "completed"}, {"model", "gpt-new"}, {"output", QJsonArray{done}}}}}));
    // No end marker is sent, since response.completed closes this protocol's stream. The eight
    // events at 250 ms take about two seconds, enough to see the text grow between polls.
    return FakeResponse::eventStream(FakeResponse::sseEvents(events, /*done=*/false, /*delayMs=*/250));
}

// Collects the text the card shows outside its answer: the labels of the note rows and any other
// reply text. The answer's own view is left out, or the test would always find the answer there.
QStringList noteTexts(const LiveTurnProgressView& card)
{
    QStringList texts;
    for (ThinkingNoteRow* row : card.noteRows())
        for (const QLabel* label : row->findChildren<QLabel*>())
            texts.append(label->text());
    for (const ResponseText* text : card.findChildren<ResponseText*>())
        if (text != card.answer())
            texts.append(text->text());
    return texts;
}

}  // namespace

TEST(NewUserResponses, TheAnswerGrowsInTheReplyViewNotTheThinkingRow)
{
    TamselApp::applyAppFont();
    FakeModelServer server;
    server.route("/v1/models", FakeResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "gpt-new"}}}}}));
    server.route("/v1/responses", phaselessStream());

    // Has to outlive the app, which keeps using it through the pointer passed to start; the order
    // of declaration ensures that.
    InMemoryKeychain keychain;
    AppHome started;
    TamselApp& app = started.start(&keychain);
    Workspace& workspace = app.workspace();
    DesktopView* view = app.view();
    SettingsSheet& sheet = app.settingsSheet();
    QMainWindow& window = *app.window();
    window.resize(1100, 760);
    uitest::settle();

    // The OpenAI preset, pointed at the local provider; its models fetched and chosen.
    ASSERT_NO_FATAL_FAILURE(connectionsteps::addConnection(sheet, 0, server.baseUrl() + QStringLiteral("/v1"),
                                                           QStringLiteral("sk-new-user"), {QStringLiteral("gpt-new")}));
    ASSERT_EQ(workspace.connections().items().size(), 1);
    // Guards the premise of the test: under another protocol the app would not ask for
    // /v1/responses and the stream would go unused.
    EXPECT_EQ(workspace.connections().items().first().protocolOverride, ConnectionProtocol::responses);
    sheet.close();
    uitest::settle();
    view->refreshNow();
    uitest::settle();
    // No model is picked by hand here. With a single model listed, a choice must already exist
    // after the refresh.
    ASSERT_TRUE(workspace.models().choice());

    // Type and send.
    auto* column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column && column->composer());
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("帮我写一句欢迎词"));
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);

    // While it streams, the reply view shows the answer so far, growing.
    const QString whole = answerDeltas.join(QString());
    // The different texts of the answer in the order seen, for example "你好，" and then "你好，我是".
    // Polls that find no change add nothing.
    QStringList shown;
    bool thinkingShowedAnswer = false;
    // The condition also does the sampling: each poll looks up the transcript and its card anew,
    // as they may be missing before the run starts or after it ends.
    ASSERT_TRUE(pumpUntil([&] {
        auto* transcript = view->findChild<ChatTranscript*>();
        if (transcript && transcript->runCard() && transcript->runCard()->card()) {
            LiveTurnProgressView* card = transcript->runCard()->card();
            const QString text = card->answer()->text();
            if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text)) {
                shown.append(text);
                // A look at the window while the answer grows.
                if (shown.size() == 2)
                    window.grab().save(uitest::grabFolder() + QStringLiteral("/new-user-responses-streaming.png"));
            }
            // Once set the flag stays set, so an answer that shows up in the thinking rows for a
            // single poll still counts.
            for (const QString& note : noteTexts(*card))
                thinkingShowedAnswer = thinkingShowedAnswer || note.contains(answerDeltas.first());
        }
        // Before the send takes effect no chat is running either, so the end is known only by both
        // messages being there. The selection is tested before it is dereferenced.
        return !workspace.sessions().shown().isCurrentChatRunning() && workspace.selected() &&
               workspace.history().conversation(*workspace.selected())->messages.size() == 2;
    }, 20000)) << shown.join(QStringLiteral(" | ")).toStdString();
    // One text alone would mean the view was filled in a single step. Which pieces were caught
    // depends on timing, so only the minimum is fixed.
    ASSERT_GE(shown.size(), 2) << "the answer came whole, not as it streamed: " << shown.join(QStringLiteral(" | ")).toStdString();
    // The first text seen must be a true beginning of the answer and not yet all of it.
    EXPECT_TRUE(whole.startsWith(shown.first()) && shown.first() != whole) << shown.first().toStdString();
    // Each later text must extend the one before, so the view may neither shrink nor rewrite what
    // it has shown.
    for (qsizetype i = 1; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i].startsWith(shown[i - 1])) << shown[i].toStdString();
    EXPECT_FALSE(thinkingShowedAnswer);
    EXPECT_EQ(workspace.history().conversation(*workspace.selected())->messages.last().text, whole);

    // A look at the window after the reply.
    view->refreshNow();
    uitest::settle();
    window.grab().save(uitest::grabFolder() + QStringLiteral("/new-user-responses.png"));
    // Gives the router up to five seconds to empty, then stops background commands, so nothing of
    // the turn is still at work when the app goes away.
    pumpUntil([&] { return workspace.sessions().router().isEmpty(); }, 5000);
    async::runBlocking(app.turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
}
