#pragma once

#include "provider/ModelChoice.h"

#include <QList>
#include <QString>
#include <optional>

// The reviewer to use when none was picked by hand.
namespace reviewerranking {

// The last "/" segment, lower-cased, without ":free": two ids with the same
// form name one model.
QString normalForm(const QString& model);

// The first choice of another model, preferring one of another known vendor
// than the excluded model's; current (or the first choice) when every choice
// is that model.
std::optional<ModelChoice> preferred(const QList<ModelChoice>& choices, const std::optional<QString>& excluding,
                                     const std::optional<ModelChoice>& current);

}  // namespace reviewerranking
