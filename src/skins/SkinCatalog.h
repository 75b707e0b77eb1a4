#pragma once

#include "skins/AppSkin.h"

#include <QList>
#include <optional>

namespace skincatalog {

// The built-in skins followed by the generated ones in stored order.
QList<AppSkin> catalog(const std::optional<QList<GeneratedSkin>>& generated);
// The first skin of the catalog with the id; classic when none has it.
AppSkin resolve(const QString& id, const QList<AppSkin>& catalog);

// Title, id, category word and keywords, one space apart.
QString searchText(const AppSkin& skin);
// The skins of the category (none: all) whose search text holds every
// whitespace-separated term of the query, ignoring case; catalog order.
QList<AppSkin> matching(std::optional<SkinCategory> category, const QString& query, const QList<AppSkin>& catalog);

}  // namespace skincatalog
