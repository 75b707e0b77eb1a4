#pragma once

#include "roles/records/GPTProfile.h"
#include "store/History.h"

#include <QList>
#include <QString>
#include <optional>

class IcuRegex;

// Requests addressed to a whole group chat: roll calls, answered on the spot
// with one receipt per member, and discussion requests that every member
// answers. The patterns are compiled once per process.
namespace GroupBroadcast {

inline const QString receiptModel = QStringLiteral("本机群聊回执");
inline const QString failedAssignment = QStringLiteral("没能确定接单角色。请用 @角色名 指定负责人。");

const IcuRegex& rollCall();
const IcuRegex& discussion();

// The token a roll call asks for, as typed; none when the text is no roll call.
std::optional<QString> rollCallToken(const QString& text);
// Whether the whole text asks every member to introduce themselves, greet or
// give their views.
bool isDiscussion(const QString& text);
// One receipt per distinct member for a plain user roll call; empty otherwise.
QList<Message> replies(const Message& message, const std::optional<QList<GPTProfile>>& members);

// Replaces the failed assignment notice that ends the selected chat after a
// roll call (histories from before local receipts) with the receipts, and
// marks its run done. True when it changed the history.
bool recoverLastRollCall(History& history);

}  // namespace GroupBroadcast
