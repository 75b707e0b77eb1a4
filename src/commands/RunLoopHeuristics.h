#pragma once

#include "base/Access.h"
#include "trace/TaskRun.h"
#include "trace/TurnComplexity.h"
#include "trace/TurnMessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>

// How much of the earlier conversation a reply sees.
struct ReplyContext {
    bool focused = false;    // answer the latest question alone
    bool useRecent = false;  // let the recent conversation in

    bool operator==(const ReplyContext&) const = default;
};

// Text heuristics the run loop applies to one model turn: the closing block of
// the direct-answer prompt, the reply context, tool choices, web addresses of a
// message, folding of old long tool outputs and tests of replies and errors.
struct RunLoopHeuristics {
    // identity + the local time, time zone and access mode + the answer rules.
    static QString directPrompt(const QString& identity, Access mode);

    static bool isStandaloneGreeting(const TurnMessage* message);

    // messages: the conversation up to and including the new user message.
    static ReplyContext replyContext(const TurnMessages& messages, TurnComplexity::Weight complexity,
                                     bool inChromePanel);

    // Whether the turn should be offered the desktop-automation tools: the recent
    // messages speak of apps, windows or the screen, or an earlier run of the
    // conversation already used a desktop tool.
    static bool needsDesktopTools(const TurnMessages& recent, const QUuid& conversation, const TaskRuns& runs);

    // The http and https addresses a text names, each once, without a sentence's closing mark: the
    // addresses every kind of turn admits from what the user wrote.
    static QSet<QUrl> webURLs(const QString& text);

    // Folds long tool outputs of all but the opening and the last eight entries, in place.
    static void compactStaleToolOutputs(QJsonArray& messages);

    // A reply that opens by claiming an action or a missing permission.
    static bool unverifiedActionReply(const QString& reply);

    // Whether the error, or one of the first four failures it was made from, is a
    // refused file access (EACCES or EPERM). A failure is made from another when
    // it is nested (std::throw_with_nested) or a FileAccessDenied with its cause.
    static bool filePermissionDenied(const std::exception& error);
    static bool filePermissionDenied(const std::exception_ptr& error);
};
