/*
 * Hands out portraits to roles and tells whether a save has to do so first. assign() works on a
 * copy of the map, counts how often the listed roles already use each portrait, then walks the
 * roles in order, with choose() deciding for those without an entry. The counts are updated after
 * each change, so one role's result affects the next, and list order matters. needed() tests the
 * same conditions without changing anything.
 */
#include "roles/records/PortraitAssignment.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

namespace portraitassignment {

Pick systemPick()
{
    // Uses the operating system's generator, so there is no seed to set; a caller that needs a
    // repeatable choice passes its own Pick.
    return [](qsizetype count) { return qsizetype(QRandomGenerator::system()->bounded(qint64(count))); };
}

namespace {

RolePortrait choose(const std::optional<RolePortrait>& preferred, const QHash<RolePortrait, int>& uses, const Pick& pick)
{
    const RolePortrait product = RolePortrait::number(1);
    // Portrait 1 is returned even when it is in use, so several roles named after the product can
    // share it.
    if (preferred == product)
        return product;
    if (preferred && uses.value(*preferred) == 0)
        return *preferred;
    // The crew is tried in its own order, not by number: with 2 and 3 taken, the next free one is
    // 6. Portrait 1 is skipped because it is kept for the product's name.
    for (const RolePortrait& portrait : RolePortrait::crew()) {
        if (portrait != product && uses.value(portrait) == 0)
            return portrait;
    }
    // -1 means no guest has been counted yet. With uses 1, 0, 0 the first guest sets fewest to 1,
    // the second lowers it to 0 and clears the list, and the third joins the second.
    int fewest = -1;
    QList<RolePortrait> least;
    for (const RolePortrait& guest : RolePortrait::guests()) {
        const int count = uses.value(guest);
        if (fewest < 0 || count < fewest) {
            fewest = count;
            least.clear();
        }
        if (count == fewest)
            least.append(guest);
    }
    const qsizetype at = pick(least.size());
    // An index outside the list falls back to the first of the least-used guests; the list has at
    // least one entry because guests() is not empty.
    return least.at(at >= 0 && at < least.size() ? at : 0);
}

}  // namespace

bool assign(std::optional<RolePortraits>& map, const QList<GPTProfile>& profiles, const Pick& pick)
{
    const RolePortraits initial = map.value_or(RolePortraits{});
    RolePortraits working = initial;

    // The pointers refer into profiles, which must stay unchanged while they are used. For a
    // repeated id the first profile's name counts.
    QList<const GPTProfile*> unique;
    QSet<QUuid> seen;
    for (const GPTProfile& profile : profiles) {
        if (!seen.contains(profile.id)) {
            seen.insert(profile.id);
            unique.append(&profile);
        }
    }

    // Only listed roles are counted, so a portrait held solely by a deleted role's entry is free
    // again. Counting before the loop keeps new roles from taking a portrait that a later role in
    // the list already holds.
    QHash<RolePortrait, int> uses;
    for (const GPTProfile* profile : unique) {
        if (const auto held = initial.value(profile->id))
            ++uses[*held];
    }

    const RolePortrait product = RolePortrait::number(1);
    for (const GPTProfile* profile : unique) {
        const std::optional<RolePortrait> held = working.value(profile->id);
        const std::optional<RolePortrait> preferred = RolePortrait::preferred(*profile);
        RolePortrait chosen = product;
        if (held) {
            // An existing entry is kept, even if the role's name now asks for another crew
            // portrait; only the product's name forces a move.
            if (!(preferred == product && *held != product))
                continue;
        } else {
            chosen = choose(preferred, uses, pick);
        }
        if (held)
            --uses[*held];
        working.insert(profile->id, chosen);
        ++uses[chosen];
    }

    // Comparing whole maps leaves the caller's optional untouched when nothing changed, so an
    // absent map does not become an empty one.
    if (working == initial)
        return false;
    map = working;
    return true;
}

bool needed(const std::optional<RolePortraits>& map, const QList<GPTProfile>& roles)
{
    if (roles.isEmpty())
        return false;
    if (!map || map->isEmpty())
        return true;
    // From here on the tests mirror the two cases in which assign() changes an entry.
    const RolePortrait product = RolePortrait::number(1);
    for (const GPTProfile& role : roles) {
        const std::optional<RolePortrait> held = map->value(role.id);
        if (!held)
            return true;
        if (*held != product && RolePortrait::preferred(role) == product)
            return true;
    }
    return false;
}

}  // namespace portraitassignment
