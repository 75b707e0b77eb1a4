#pragma once

#include "store/History.h"

// The start-up rules of the store that work on the history alone.
namespace workspacestartup {

// The stored selection when it names a visible (not archived) conversation,
// else the first visible one, else nothing.
std::optional<QUuid> restoredSelection(const History& history);

// The roles followed, per conversation in stored order, by its group members
// and then its assistant; duplicates stay.
QList<QJsonObject> portraitProfiles(const History& history, const QList<QJsonObject>& roles);

}  // namespace workspacestartup
