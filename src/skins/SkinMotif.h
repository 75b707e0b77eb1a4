#pragma once

#include <QList>
#include <QString>
#include <optional>

// The scenery drawn behind the chat of a generated skin, stored by its raw
// value; the themed motif first.
enum class SkinMotif { themed, ocean, garden, cosmos, mountain, blossom, city, abstract };

namespace skinmotif {

const QList<SkinMotif>& allCases();
QString rawValue(SkinMotif motif);
// Exact match, case included; none for any other text.
std::optional<SkinMotif> fromRawValue(const QString& raw);

}  // namespace skinmotif
