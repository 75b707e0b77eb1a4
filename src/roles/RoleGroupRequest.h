#pragma once

#include "base/RunContext.h"
#include "provider/ModelChoice.h"
#include "roles/records/GPTProfile.h"
#include "store/Message.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class Workspace;

// A typed request to create a role and/or a group chat of named roles, such
// as 创建一个翻译官，然后把翻译官和小李拉进群，群名叫出海小组.
struct RoleGroupRequest {
    std::optional<QString> newRole;
    QString invitees;
    std::optional<QString> title;

    bool operator==(const RoleGroupRequest&) const = default;

    // None unless the sentence creates a role, names the group, or refers to
    // the last two created roles (这两个人 …); a plain invitation is none.
    static std::optional<RoleGroupRequest> parse(const QString& text);
    // Whether the members text refers to the two roles created last.
    static bool refersToPair(const QString& invitees);

    // The members the request names among roles; for a pair word the roles
    // created last in messages (with newRole last). Throws WorkspaceError.
    QList<GPTProfile> members(const QList<GPTProfile>& roles, const QList<Message>& messages,
                              const std::optional<GPTProfile>& newRole) const;

    QJsonObject toJson() const;
    static RoleGroupRequest fromJson(const QJsonObject& object);
};

namespace rolegrouprequest {

// Drafts the missing role, finds or creates the group chat and posts the
// notice in the source chat; all saved at once. Throws with nothing changed;
// a failed save takes back only what this call added.
// The notice joins the run of context.
QCoro::Task<> finish(Workspace& workspace, RoleGroupRequest request, QUuid source, ModelChoice choice,
                     RunContext context);

}  // namespace rolegrouprequest
