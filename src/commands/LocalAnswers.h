#pragma once

#include "commands/LocalChatAction.h"
#include "provider/ModelChoice.h"
#include "roles/records/GPTProfile.h"
#include "store/Message.h"
#include "store/QueuedTurn.h"

#include <QList>
#include <QString>
#include <optional>

class Workspace;

// Answers a typed turn gets on this computer before any model is asked.
// Read-only, main thread. A turn with a batch command is never answered here.
namespace localanswers {

// The model name local replies carry.
inline const QString responder = QStringLiteral("Tamsel 本机");

// A canned identity answer; none in group chats, with images or a command.
std::optional<QString> identityReply(const Workspace& workspace, const QueuedTurn& turn);
// With one addressed role, the text must start with its @-address; two or more: none.
std::optional<QString> identityResponse(const Workspace& workspace, const QString& text,
                                        const std::optional<GPTProfile>& profile,
                                        const QList<GPTProfile>& addressed);
// One receipt per group member for a roll call.
QList<Message> rollCallReplies(const Workspace& workspace, const QueuedTurn& turn);
// The local command a typed turn asks for.
std::optional<LocalChatAction> localAction(const Workspace& workspace, const QueuedTurn& turn);
// A slot answer to a pending sticker question on prior, else the parser's reading.
std::optional<LocalChatAction> parseLocalAction(const Workspace& workspace, const QString& text, const Message* prior);
QString modelStatus(const std::optional<ModelChoice>& choice);
// Whether a plain typed turn (no command, no images, sent as typed) only asks
// about the Chrome connection.
bool chromeDiagnostic(const QueuedTurn& turn);

// A reply of the local responder, created now.
Message reply(const QString& text);

}  // namespace localanswers
