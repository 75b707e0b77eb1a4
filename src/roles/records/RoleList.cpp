/*
 * Builds the list of visible roles from the saved ones and the built-in starters, and searches it.
 * roles() merges both sources, current() looks up a chat's copy by id in such a list, and
 * filtered() narrows it by a query. Text comparisons go through folded(), which must be applied to
 * both sides for a match to work.
 */
#include "roles/records/RoleList.h"

#include "base/Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace rolelist {

QList<GPTProfile> roles(const std::optional<QList<GPTProfile>>& saved, const std::optional<QList<QUuid>>& hidden)
{
    const QList<GPTProfile> stored = saved.value_or(QList<GPTProfile>{});
    const QList<QUuid> hiddenIDs = hidden.value_or(QList<QUuid>{});
    QList<GPTProfile> out;
    for (const GPTProfile& starter : GPTProfile::starterRoles()) {
        if (hiddenIDs.contains(starter.id))
            continue;
        // The first saved role with the starter's id wins. The edit takes the starter's place, so
        // editing a starter does not move it in the list.
        const GPTProfile* edit = nullptr;
        for (const GPTProfile& profile : stored) {
            if (profile.id == starter.id) {
                edit = &profile;
                break;
            }
        }
        out.append(edit ? *edit : starter);
    }
    // Saved roles with a starter's id are skipped, as the loop above has either placed or hidden
    // them.
    for (const GPTProfile& profile : stored) {
        if (!GPTProfile::isStarter(profile.id))
            out.append(profile);
    }
    return out;
}

std::optional<GPTProfile> current(const QList<GPTProfile>& roles, const std::optional<GPTProfile>& copy)
{
    if (!copy)
        return std::nullopt;
    for (const GPTProfile& role : roles)
        if (role.id == copy->id)
            return role;
    return copy;
}

QString folded(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // Full folding can lengthen text, up to three UTF-16 units for one, and the extra unit leaves
    // room for the terminator. "straße" has 6 units, gets a buffer of 19 and folds to the 7 units
    // of "strasse".
    std::vector<UChar> out(size_t(text.size()) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(out.data(), int32_t(out.size()), source, int32_t(text.size()),
                                         U_FOLD_CASE_DEFAULT, &status);
    // When ICU fails, Qt's own case folding stands in, so a search still gets usable text.
    if (U_FAILURE(status))
        return text.toCaseFolded();
    return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

bool containsIgnoringCase(const QString& text, const QString& needle)
{
    return folded(text).contains(folded(needle));
}

QList<GPTProfile> filtered(const QList<GPTProfile>& roles, const QString& query)
{
    const QString q = text::trimmed(query);
    if (q.isEmpty())
        return roles;
    const QString needle = folded(q);
    QList<GPTProfile> out;
    for (const GPTProfile& role : roles) {
        // Name and summary are tested separately, so a match cannot run from the end of one into
        // the other.
        if (folded(role.name).contains(needle) || folded(role.summary).contains(needle))
            out.append(role);
    }
    return out;
}

}  // namespace rolelist
