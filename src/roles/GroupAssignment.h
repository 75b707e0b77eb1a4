#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelChoice.h"
#include "roles/records/GPTProfile.h"
#include "store/Message.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// One member's share of a group turn: the member and the text it handles.
struct GroupAssignment {
    GPTProfile profile;
    QString task;
    bool operator==(const GroupAssignment&) const = default;
};

namespace RoleGroupLogic {

extern const QString dispatcherPrompt;

// Who answers a group turn, in order, with which piece of the request. A
// discussion request, a single @-mention or a one-member group is settled
// locally; otherwise one model answer is checked strictly, whole or not at
// all. context is the conversation, its last message (the request) left out
// of the history sent. Throws WorkspaceError and the model client's errors.
QCoro::Task<QList<GroupAssignment>> assignments(QList<GPTProfile> members, QString request, QList<Message> context,
                                                ModelChoice choice, QString key,
                                                CancellationToken token = CancellationToken::none());

// The decoding and checks of a model answer alone.
QList<GroupAssignment> checkedAnswer(const QJsonObject& reply, const QList<GPTProfile>& members, const QString& request);

}  // namespace RoleGroupLogic
