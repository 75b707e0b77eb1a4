#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

// Asks the user to allow one action: the card shows action, target and icon.
// Returns when allowed; throws ApprovalDeclined when declined, Cancelled when
// the run was stopped and TurnRedirected when the user steered it meanwhile.
using ApproveCallback = std::function<QCoro::Task<>(QString action, QString target, QString icon)>;
