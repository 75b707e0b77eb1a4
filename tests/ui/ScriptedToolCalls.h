#pragma once

#include "base/Async.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/Workspace.h"
#include "support/FakeModelServer.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>

// The fake model's replies as the window rows script them, and the user's
// send through the composer of the window's chat column.
namespace scriptedcalls {

inline QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One streamed delta, then the finish reason.
inline FakeResponse events(const QJsonObject& delta, const char* reason)
{
    const QJsonObject first{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}};
    const QJsonObject last{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", reason}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents({compact(first), compact(last)}));
}

inline FakeResponse answer(const QString& text)
{
    return events({{"content", text}}, "stop");
}

inline FakeResponse toolCall(const QString& name, const QJsonObject& arguments)
{
    static int calls = 0;
    const QJsonObject call{{"index", 0},
                           {"id", QStringLiteral("scripted_%1").arg(++calls)},
                           {"type", "function"},
                           {"function", QJsonObject{{"name", name}, {"arguments", QString::fromUtf8(compact(arguments))}}}};
    return events({{"tool_calls", QJsonArray{call}}}, "tool_calls");
}

// The workspace talks to the fake model server's one model.
inline void useModelOf(Workspace& workspace, const FakeModelServer& server)
{
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-test")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("test-model")});
}

// Types text into the composer as an input method commits it and presses Return.
inline bool send(DesktopView& view, const QString& text)
{
    auto* column = view.findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    if (!column || !column->composer())
        return false;
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    QInputMethodEvent committed;
    committed.setCommitString(text);
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    return true;
}

}  // namespace scriptedcalls
