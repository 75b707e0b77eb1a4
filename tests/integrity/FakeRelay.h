#pragma once

#include "support/FakeModelServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// Replies of a chat-completions relay on the fake model server, streamed or
// whole, naming the served model as the relay chooses (or not at all).
namespace fakerelay {

struct Reply {
    std::optional<QString> model;  // none: no "model" field
    QString content;
    QJsonArray toolCalls;          // chat-completions call objects
};

FakeResponse streamed(const Reply& reply);
FakeResponse plain(const Reply& reply);
FakeResponse of(const Reply& reply, bool stream);

// One call object: id, "function" type, name and arguments text.
QJsonObject call(const QString& id, const QString& arguments, const QString& name = QStringLiteral("record_probe_result"));
// The 400 a relay gives when it refuses the requested reasoning effort.
FakeResponse refusesEffort();

}  // namespace fakerelay
