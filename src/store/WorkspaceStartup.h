#pragma once

#include "store/History.h"

// The start-up rules of the store that work on the history alone.
namespace workspacestartup {

// The stored selection when it names a visible (not archived) conversation,
// else the first visible one, else nothing.
std::optional<QUuid> restoredSelection(const History& history);

// The roles followed, per conversation in stored order, by its assistant and
// then its group members; duplicates stay.
QList<GPTProfile> portraitProfiles(const History& history, const QList<GPTProfile>& roles);

}  // namespace workspacestartup
