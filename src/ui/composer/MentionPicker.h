#pragma once

#include "roles/GroupMention.h"

#include <QObject>
#include <QPointer>
#include <optional>

class ComposerEditor;
class Workspace;

// The state of the @-mention list while a mention is typed in the composer:
// the mention at the caret with its candidates and the highlighted row. It
// takes the list's keys first and inserts the chosen address. A refresh runs
// on the next turn of the event loop after a text, selection, focus or member
// change, and never finds a mention while an input method composes.
class MentionPicker : public QObject {
    Q_OBJECT

public:
    MentionPicker(Workspace& workspace, ComposerEditor& editor, QObject* parent = nullptr);

    const std::optional<GroupMention>& match() const { return m_match; }
    int index() const { return m_index; }
    // The members offered: the shown group's members, else every role.
    const QList<GPTProfile>& members() const { return m_members; }
    // Outside group chats roles of one name are told apart by their address.
    bool distinguishesRoleNames() const { return m_distinguishes; }

    void refresh();
    QString label(const GPTProfile& role) const;
    void move(int step);
    void accept(const QUuid& id);
    // Return, Enter, Tab, Up, Down and Escape while the list is open.
    bool handle(int key);
    void close();

signals:
    void changed();

private:
    void scheduleRefresh();
    void readMembers();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Workspace& m_workspace;
    QPointer<ComposerEditor> m_editor;
    // The watched editor by identity only: it is still filtered while it is destroyed.
    const QObject* m_watched = nullptr;
    QList<GPTProfile> m_members;
    bool m_distinguishes = true;
    std::optional<GroupMention> m_match;
    int m_index = 0;
    bool m_scheduled = false;
};
