/*
 * Keeps the addresses found in the workspace's draft up to date while it is edited, so that asking
 * who is addressed seldom needs a whole read. noteEdit() runs on each draftChanged and patches the
 * sorted matches and the per-member counts around the edit, or marks them stale. addressedRoles()
 * rebuilds stale state through readWhole() and derives the ordered answer on demand; both paths
 * find matches with scan().
 */
#include "roles/DraftMentions.h"

#include "store/Workspace.h"

#include <algorithm>

DraftMentions::DraftMentions(Workspace& workspace, QObject* parent) : QObject(parent), m_workspace(workspace)
{
    connect(&workspace, &Workspace::draftChanged, this, &DraftMentions::noteEdit);
}

QList<GPTProfile> DraftMentions::addressedRoles(const QString& text, const QList<GPTProfile>& members)
{
    // Compares the objects, not their contents: an equal copy of the draft is read whole and
    // leaves the kept state alone.
    if (&text != &m_workspace.draft())
        return GroupMention::addressedRoles(text, members);
    // Matches hold indexes into m_members, so another list makes them meaningless.
    if (!m_valid || members != m_members) {
        m_members = members;
        m_addresses.emplace(m_members);
        readWhole();
    }
    if (!m_answer) {
        // Read in order only until every member mentioned at all is listed.
        QList<QUuid> present;
        for (qsizetype index = 0; index < m_members.size(); ++index)
            if (m_counts[size_t(index)] > 0 && !present.contains(m_members.at(index).id))
                present.append(m_members.at(index).id);
        QList<GPTProfile> answer;
        QList<QUuid> ids;
        for (auto found = m_found.begin(); found != m_found.end() && ids.size() < present.size(); ++found) {
            const GPTProfile& role = m_members.at(found->member);
            if (!ids.contains(role.id)) {
                ids.append(role.id);
                answer.append(role);
            }
        }
        m_answer = answer;
    }
    return *m_answer;
}

void DraftMentions::readWhole()
{
    m_found.clear();
    m_answer.reset();
    m_valid = true;
    if (!m_addresses->isEmpty())
        scan(0, m_workspace.draft().size(), m_found);
    m_counts.assign(size_t(m_members.size()), 0);
    for (const Found& found : m_found)
        ++m_counts[size_t(found.member)];
}

void DraftMentions::scan(qsizetype from, qsizetype to, std::vector<Found>& found) const
{
    const QStringView text(m_workspace.draft());
    qsizetype at = from;
    while (at < to) {
        const std::optional<GroupMention::Addresses::Match> match = m_addresses->at(text, at);
        if (!match) {
            ++at;
            continue;
        }
        // An address that several members share has member -1: it is not kept, yet its text is
        // still passed over.
        if (match->member >= 0)
            found.push_back({at, match->member});
        at = match->end;
    }
}

void DraftMentions::noteEdit()
{
    if (!m_valid)
        return;
    m_answer.reset();
    const std::optional<Workspace::DraftEdit>& edit = m_workspace.lastDraftEdit();
    // An address with an at sign in it hides the at signs it covers: only a whole read knows which.
    if (!edit || m_addresses->holdAtSign()) {
        m_valid = false;
        return;
    }
    if (m_addresses->isEmpty())
        return;
    // An at sign's address depends on the character before it and reach()
    // after it: those that see the edited range are read again.
    const qsizetype reach = m_addresses->reach() + 1;
    // With reach() 5, replacing 2 characters at 20 by 3 gives reach 6, from 14, oldTo 23, newTo 24
    // and shift 1: old matches at 14 to 23 go, later ones move by 1, and at signs at 14 to 24 are
    // read anew.
    const qsizetype from = std::max<qsizetype>(0, edit->position - reach);
    const qsizetype oldTo = edit->position + edit->removed + 1;  // last at sign read again, before the edit
    const qsizetype newTo = edit->position + edit->added + 1;    // and after it
    const qsizetype shift = edit->added - edit->removed;
    const auto first = std::lower_bound(m_found.begin(), m_found.end(), from,
                                        [](const Found& found, qsizetype at) { return found.at < at; });
    const auto last = std::upper_bound(first, m_found.end(), oldTo,
                                       [](qsizetype at, const Found& found) { return at < found.at; });
    for (auto later = last; later != m_found.end(); ++later)
        later->at += shift;
    std::vector<Found> fresh;
    scan(from, std::min<qsizetype>(newTo + 1, m_workspace.draft().size()), fresh);
    for (auto gone = first; gone != last; ++gone)
        --m_counts[size_t(gone->member)];
    for (const Found& found : fresh)
        ++m_counts[size_t(found.member)];
    // Fresh matches lie between from and newTo, the shifted ones beyond newTo, so filling the gap
    // keeps m_found sorted for the next binary search.
    const auto at = m_found.erase(first, last);
    m_found.insert(at, fresh.begin(), fresh.end());
}
