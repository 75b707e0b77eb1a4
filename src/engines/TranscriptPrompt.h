#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QSet>
#include <QString>

namespace transcriptprompt {

// The whole prompt of an engine turn: the instruction header, the answer form
// for an empty or non-empty tool list, and the messages and tools as one JSON
// document. Throws WorkspaceError for a message with a part that is not text.
QByteArray prompt(const QJsonArray& messages, const QJsonArray& tools);

// The names an envelope may request: every tool's function name.
QSet<QString> offeredNames(const QJsonArray& tools);

}  // namespace transcriptprompt
