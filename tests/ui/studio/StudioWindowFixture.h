/*
 * Drives the app's window from googletest, with fake model servers standing in for two providers.
 * Setup writes a history with one selected conversation, starts the app on it, saves both
 * connections and looks up the chat column. A test then queues JSON replies on the servers, picks
 * a mode and sends a prompt through widget events. The outcome is read back from the workspace
 * history, the project folder and the widgets in the reply's row. Teardown gives running turns
 * time to finish before it ends the app.
 */
#pragma once

#include "base/Async.h"
#include "../UiTestSupport.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/AppHome.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerCollaboration.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"
#include "ui/app/TamselApp.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace studiotest {

// A tool call of a model's reply.
inline QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments)
{
    // The arguments travel as a string that holds compact JSON, not as a nested object: {"path":
    // "a"} is sent as "{\"path\":\"a\"}".
    return {{"id", id},
            {"type", "function"},
            {"function", QJsonObject{{"name", name},
                                     {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}};
}

// A whole (not streamed) chat-completions reply.
inline FakeResponse modelReply(const QString& content, const QJsonArray& calls = {})
{
    QJsonObject message{{"role", "assistant"}, {"content", content}};
    // Without calls the key is left out altogether and finish_reason is "stop"; with calls it is
    // "tool_calls", which asks the client to run them and come back with the results.
    if (!calls.isEmpty())
        message.insert(QStringLiteral("tool_calls"), calls);
    return FakeResponse::json(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}, {"finish_reason", calls.isEmpty() ? "stop" : "tool_calls"}}}}});
}

inline QJsonObject writeFile(const QString& path, const QString& content)
{
    // Replacement is switched on because a scripted turn may write the same path twice, as the
    // harmony turn does with calc.py.
    return {{"path", path}, {"content", content}, {"replace_existing", true}};
}

// The windowed app over a fresh home: the creator model on one fake provider
// (DeepSeek), a reviewer of another vendor on a second (Qwen), both keyed,
// full access, and one selected conversation bound to a project folder.
class StudioWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        ASSERT_TRUE(folder.isValid());
        // Symbolic links are resolved here so that expected paths have one spelling; on macOS, for
        // one, the temporary folder lies behind a link.
        project = QDir(folder.path()).canonicalPath();
        chat = uitest::conversation(QStringLiteral("计算器"));
        chat.projectFolder = StoredUrl::fromLocalPath(project, true);
        History history = History::fallback();
        history.conversations = {chat};
        history.selected = chat.id;
        // The history has to be on disk before the app starts, since later lookups by chat.id
        // expect the conversation to be loaded.
        started.writeHistory(history);
        app = &started.start(&keychain);
        Workspace& w = workspace();
        creator = connection(QStringLiteral("DeepSeek"), creatorServer, QStringLiteral("deepseek-chat"));
        reviewer = connection(QStringLiteral("Qwen"), reviewerServer, QStringLiteral("qwen-max"));
        // Blocking on both saves means the connections and their keys are stored before a model is
        // chosen or a turn is sent.
        async::runBlocking(w.connections().save(creator, QStringLiteral("sk-creator")));
        async::runBlocking(w.connections().save(reviewer, QStringLiteral("sk-reviewer")));
        w.models().use(ModelChoice{creator, QStringLiteral("deepseek-chat")});
        w.setAccess(Access::full);
        // At this width the changed-files link names the right-hand pane; at 700 it names the
        // workbench tab instead.
        app->window()->resize(1280, 900);
        QApplication::setActiveWindow(app->window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(app->window()));
        refresh();
        column = app->view()->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
        ASSERT_TRUE(column);
    }

    void TearDown() override
    {
        // googletest runs TearDown even after a fatal failure in SetUp, so the app may not have
        // been started.
        if (!app)
            return;
        // The result is ignored on purpose: after five seconds teardown goes on even if a turn is
        // still registered.
        pumpUntil([&] { return workspace().sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace().flushed());
        app->terminate();
        // The app belongs to the AppHome, so the borrowed pointer is dropped before end().
        app = nullptr;
        started.end();
        uitest::settle();
    }

    static APIConnection connection(const QString& name, const FakeModelServer& server, const QString& model)
    {
        APIConnection c;
        // A fresh id for each call keeps the creator's and the reviewer's connections apart.
        c.id = QUuid::createUuid();
        c.name = name;
        c.baseURL = server.baseUrl() + QStringLiteral("/v1");
        c.models = {model};
        return c;
    }

    QString historyPath() const { return started.historyPath(); }
    Workspace& workspace() const { return app->workspace(); }
    DesktopView& view() const { return *app->view(); }
    ComposerCard& composer() const { return *column->composer(); }

    void refresh() const
    {
        // Settling comes both before and after the redraw: first for changes still queued, then
        // for the events that the redraw itself causes.
        uitest::settle();
        app->view()->refreshNow();
        uitest::settle();
    }

    // Opens the mode panel from the composer's trigger and picks a mode.
    void chooseMode(StudioCollaborationMode mode)
    {
        ComposerCollaboration* collaboration = composer().collaboration();
        // A failed ASSERT here leaves this helper but not the test that called it; the same holds
        // for send().
        ASSERT_TRUE(collaboration && collaboration->trigger()->isVisible());
        QTest::mouseClick(collaboration->trigger(), Qt::LeftButton);
        refresh();
        ASSERT_TRUE(collaboration->layer());
        QTest::mouseClick(collaboration->layer()->panel()->row(mode), Qt::LeftButton);
        refresh();
        // The choice closes the panel.
        ASSERT_FALSE(collaboration->layer());
        EXPECT_EQ(collaboration->trigger()->inputs().mode, mode);
    }

    // Types the text as an input method commits it and presses Return; waits
    // until the turn is over.
    void send(const QString& text)
    {
        ComposerEditor* editor = composer().editor();
        editor->setFocus();
        QInputMethodEvent committed;
        committed.setCommitString(text);
        QApplication::sendEvent(editor, &committed);
        // The committed text is inserted into whatever the editor holds, so this equality also
        // requires an empty composer beforehand.
        ASSERT_EQ(workspace().draft(), text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor, &enter);
        // The waits suit the first turn of an empty conversation: one message shows that the turn
        // began, and two with an empty router show that prompt and reply are there and nothing is
        // running.
        ASSERT_TRUE(pumpUntil([&] { return !shown().messages.isEmpty(); })) << workspace().notice().value_or(QString()).toStdString();
        ASSERT_TRUE(pumpUntil([&] { return workspace().sessions().router().isEmpty() && shown().messages.size() >= 2; }, 60000))
            << workspace().notice().value_or(QString()).toStdString();
        refresh();
    }

    // Dereferenced without a check, so the conversation must still be in the history.
    const Conversation& shown() const { return *workspace().history().conversation(chat.id); }
    const ::Run* lastRun() const
    {
        // Takes the first match from the front of the list. The pointer refers into the stored
        // history, so keep the run's id, not the pointer, across steps that change it.
        for (const ::Run& run : workspace().history().runs)
            if (run.conversation == chat.id)
                return &run;
        return nullptr;
    }
    // The transcript row of the conversation's last reply.
    QWidget* replyRow() const
    {
        ChatTranscript* transcript = column->transcript();
        return transcript ? transcript->rowWidget(shown().messages.last().id) : nullptr;
    }
    QByteArray bytes(const QString& relative) const
    {
        QFile file(project + u'/' + relative);
        // The marker tells a file that can't be opened from an empty one, which gives an empty
        // array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void grab(const QString& name) const
    {
        const QString path = uitest::grabFolder() + QStringLiteral("/") + name + QStringLiteral(".png");
        EXPECT_TRUE(app->window()->grab().save(path)) << path.toStdString();
    }

    // Members are destroyed in reverse order, so the AppHome below goes before the folder, the
    // servers and this keychain, which the app was given.
    InMemoryKeychain keychain;
    FakeModelServer creatorServer;
    FakeModelServer reviewerServer;
    QTemporaryDir folder;
    QString project;
    // The conversation as it was before the app started; later messages are found through shown(),
    // which uses this id.
    Conversation chat;
    APIConnection creator;
    APIConnection reviewer;
    AppHome started;
    TamselApp* app = nullptr;  // started's
    ChatColumn* column = nullptr;
};

}  // namespace studiotest
