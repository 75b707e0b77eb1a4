#pragma once

#include <QString>
#include <QUuid>

class Workspace;

// The text a turn was sent with leaves the composer of its conversation:
// emptied when the conversation is shown; when a switch made while the turn
// was on its way parked it as that conversation's draft, the parked draft is
// dropped, unless the user changed it since.
namespace sentdraft {

void drop(Workspace& workspace, const QUuid& conversation, const QString& sent);

}  // namespace sentdraft
