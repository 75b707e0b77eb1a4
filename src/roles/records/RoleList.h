#pragma once

#include "roles/records/GPTProfile.h"

#include <QList>
#include <optional>

// The roles the user sees, built from the saved roles and the hidden starters.
namespace rolelist {

// The starters not hidden (each replaced by its saved edit when there is one),
// then every saved role that is no starter, in saved order. A saved role that
// carries a hidden starter's id is listed nowhere.
QList<GPTProfile> roles(const std::optional<QList<GPTProfile>>& saved, const std::optional<QList<QUuid>>& hidden);

// The listed version of a chat's copy; the copy itself when the role is gone.
std::optional<GPTProfile> current(const QList<GPTProfile>& roles, const std::optional<GPTProfile>& copy);

// Roles whose name, or else summary, contains the trimmed query, ignoring case;
// every role for a blank query. The order is kept.
QList<GPTProfile> filtered(const QList<GPTProfile>& roles, const QString& query);

// The text under full Unicode case folding.
QString folded(const QString& text);
// Whether text contains needle, compared by full Unicode case folding.
bool containsIgnoringCase(const QString& text, const QString& needle);

}  // namespace rolelist
