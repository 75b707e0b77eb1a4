#pragma once

#include "roles/GroupMention.h"

#include <QObject>
#include <vector>

class Workspace;

// The roles the workspace's draft addresses (GroupMention::addressedRoles),
// kept edit by edit: each draft edit reads again only the at signs whose
// address it can change, so the model controls may ask at every key of a
// long draft. A whole new draft or other members are read whole, once.
class DraftMentions : public QObject {
    Q_OBJECT

public:
    explicit DraftMentions(Workspace& workspace, QObject* parent = nullptr);

    // The members text addresses, in the order of their first mention, each
    // once; read from the kept addresses when text is the workspace's draft.
    QList<GPTProfile> addressedRoles(const QString& text, const QList<GPTProfile>& members);

private:
    struct Found {
        qsizetype at;      // the at sign
        qsizetype member;  // index in m_members
    };
    void noteEdit();
    void readWhole();
    // Appends to found the addresses of the at signs from from up to to.
    void scan(qsizetype from, qsizetype to, std::vector<Found>& found) const;

    Workspace& m_workspace;
    bool m_valid = false;
    QList<GPTProfile> m_members;
    std::optional<GroupMention::Addresses> m_addresses;
    std::vector<Found> m_found;  // by position
    std::vector<qsizetype> m_counts;  // of each member in m_found
    std::optional<QList<GPTProfile>> m_answer;
};
