#pragma once

#include <QString>
#include <QUuid>

// The approval card a run waits on. The id is new for every request, so an
// answer can find its run even when several runs wait.
struct Approval {
    QUuid id;
    QString action;
    QString target;
    QString icon;
    // Must be answered by the user even under full access (login hand-offs too).
    bool explicitChoice = false;
    bool loginHandoff = false;

    bool operator==(const Approval&) const = default;
};
