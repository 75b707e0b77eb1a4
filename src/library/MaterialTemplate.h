#pragma once

#include "library/LibraryFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The five built-in templates a new library item is made from.
enum class MaterialTemplate { checklist, portfolio, budget, website, blank };

namespace materialtemplate {

// checklist, portfolio, budget, website, blank.
const QList<MaterialTemplate>& all();
// The display title, which is also the raw value.
QString title(MaterialTemplate kind);
// Only an exact title gives a template.
std::optional<MaterialTemplate> fromTitle(const QString& title);
// "页面", "幻灯片", "电子表格" or "站点".
QString kindLabel(MaterialTemplate kind);
// md, pptx, xlsx or html.
QString extension(MaterialTemplate kind);
LibraryFormat format(MaterialTemplate kind);

// The bytes of a new document named title. The portfolio throws WorkspaceError
// when its deck is missing; the budget passes on the spreadsheet writer's errors.
QByteArray data(MaterialTemplate kind, const QString& title);

}  // namespace materialtemplate
