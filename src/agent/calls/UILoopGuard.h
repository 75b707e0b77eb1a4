#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Consecutive tool calls of one turn on one user interface (a desktop
// application, an in-app browser site, a Chrome site) and how many of them
// failed in a row; says when the model should be reminded that it loops.
struct UILoopGuard {
    std::optional<QString> target;
    int steps = 0;
    int failures = 0;
    std::optional<int> lastReminder;
    std::optional<QString> chromeHost;

    // The interface a call acts on, none for a call that acts on none.
    // answer: the call's result text; desktopID: the application of the
    // call's first visual snapshot; browserURL: the in-app browser's address.
    std::optional<QString> targetFor(const QString& name, const QJsonObject& arguments, const QString& answer,
                                     const std::optional<QString>& desktopID,
                                     const std::optional<QString>& browserURL);
    // Counts one call on target; true when the model is to be reminded: at
    // the 7th call on one target or the 2nd failed attempt in a row, then not
    // again before 6 further calls.
    bool record(const std::optional<QString>& target, bool failedAttempt);

    bool operator==(const UILoopGuard&) const = default;
};
