#pragma once

#include "roles/records/PortraitAssignment.h"
#include "store/History.h"
#include "studio/StudioVerification.h"

#include <QJsonObject>
#include <QUrl>
#include <optional>

// Everything one transcript row is drawn from. Plain values only, so that the
// transcript can compare a row's new inputs with the drawn ones and skip
// rebuilding a row of a finished turn while a reply streams.
struct ChatRowInputs {
    Message message;
    qint64 versionCount = 1;
    std::optional<Run> turn;
    bool isTurnEnd = false;
    std::optional<QString> activeReviewer;
    bool resumable = false;
    QList<OutputFile> outputs;
    std::optional<QUrl> directory;
    double width = 0;
    QString skin;
    bool grouped = false;
    std::optional<GPTProfile> speaker;
    std::optional<RolePortrait> speakerPortrait;
    std::optional<GPTProfile> createdRole;
    std::optional<RolePortrait> createdRolePortrait;
    std::optional<QString> createdGroupTitle;
    // The turn's manual test and rollback, on its last reply.
    StudioRunChecks checks;

    // The verification that counts for the turn, on its last reply; worked
    // out from the turn and its checks when the row is drawn.
    std::optional<StudioVerification> verification() const;

    bool operator==(const ChatRowInputs&) const = default;
};

// What the rows of one conversation are filled from besides the history.
struct ChatRowContext {
    double width = 0;
    QString skin;
    std::optional<QUuid> resumableTaskReplyID;
    QHash<QUuid, QString> activeCrossReviews;  // run id -> reviewing model
    QList<GPTProfile> roles;                   // every listed role
    std::optional<RolePortraits> portraits;    // the history's portrait of each role
    // run id -> the manual test run and rollback time of the run's test scope
    QHash<QUuid, StudioRunChecks> runChecks;
};

// One record per message of the conversation, in stored order. The delivered
// files and the last assistant message of each run are looked up by key.
QList<ChatRowInputs> fillChatRows(const History& history, const Conversation& conversation,
                                  const ChatRowContext& context);
