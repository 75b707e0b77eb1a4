#pragma once

#include "store/History.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

// The conversations shown last, newest first. A moment after the selection
// last changed it calls its owner back to let go of the runs' operations
// decoded for any other conversation (decoded again from the history file
// when next read), so what opening a conversation decodes does not outlive
// its showing by more than a few others. Main thread only.
class ShownConversations : public QObject {
public:
    // How many of the last shown keep what they decoded, the one shown now
    // among them: switching back to the one before costs no decode.
    static constexpr qsizetype kept = 3;

    // due: called a moment after the last call of shown().
    ShownConversations(QObject* owner, std::function<void(const ShownConversations&)> due);

    // After the selection changed to conversation.
    void shown(const std::optional<QUuid>& conversation);

    // Lets go of the decoded operations of history's runs outside the last
    // shown conversations and those keep() names (the live ones); returns
    // how many runs let go. history's list of runs is written to only when
    // some run has something to let go.
    qsizetype release(History& history, const std::function<bool(const QUuid& conversation)>& keep) const;

private:
    bool keeps(const Run& run, const std::function<bool(const QUuid&)>& keep) const;

    QList<QUuid> m_recent;
    QTimer m_due;
};
