/*
 * Builds the list of skins on offer, looks one up by id and filters the list by category and
 * search words. resolve and matching work on the list passed in, normally the one catalog builds,
 * and keep no state. matching splits the query with terms and tests each word against searchText.
 */
#include "skins/SkinCatalog.h"

#include "roles/records/RoleList.h"

namespace skincatalog {

QList<AppSkin> catalog(const std::optional<QList<GeneratedSkin>>& generated)
{
    QList<AppSkin> skins = AppSkin::allCases();
    if (generated)
        for (const GeneratedSkin& skin : *generated)
            skins.append(AppSkin::generated(skin));
    return skins;
}

AppSkin resolve(const QString& id, const QList<AppSkin>& catalog)
{
    // The first match wins, so in a list from catalog a built-in skin goes before a generated one
    // with the same id.
    for (const AppSkin& skin : catalog)
        if (skin.id() == id)
            return skin;
    return AppSkin::classic();
}

QString searchText(const AppSkin& skin)
{
    return skin.title() + QLatin1Char(' ') + skin.id() + QLatin1Char(' ') + skincategory::rawValue(skin.category()) +
           QLatin1Char(' ') + skin.keywords();
}

namespace {

// Runs of whitespace give no empty terms: "  blue  cat " yields "blue" and "cat".
QStringList terms(const QString& query)
{
    QStringList out;
    QString term;
    for (const QChar c : query) {
        if (c.isSpace()) {
            if (!term.isEmpty())
                out.append(term);
            term.clear();
        } else {
            term.append(c);
        }
    }
    if (!term.isEmpty())
        out.append(term);
    return out;
}

}  // namespace

QList<AppSkin> matching(std::optional<SkinCategory> category, const QString& query, const QList<AppSkin>& catalog)
{
    // An empty or blank query gives no words, so every skin of the category is kept. Terms hold no
    // whitespace, so one cannot match across two fields of the search text.
    const QStringList words = terms(query);
    QList<AppSkin> kept;
    for (const AppSkin& skin : catalog) {
        if (category && skin.category() != *category)
            continue;
        const QString text = searchText(skin);
        bool all = true;
        for (const QString& word : words) {
            if (!rolelist::containsIgnoringCase(text, word)) {
                all = false;
                break;
            }
        }
        if (all)
            kept.append(skin);
    }
    return kept;
}

}  // namespace skincatalog
