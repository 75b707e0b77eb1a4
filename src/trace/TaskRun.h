#pragma once

#include "trace/InterruptedFileDraft.h"
#include "trace/TaskCheckpoint.h"
#include "trace/TurnMessage.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

struct ChatOperation;

// What the resume and gateway-failure logic reads of a stored run. The store
// builds it from its Run record; nothing here writes back.
struct TaskRun {
    struct Operation {
        bool isShell = false;
        QString detail;
        std::optional<QUuid> speakerID;
        // Whether the shell record of detail (title "运行本机命令") has a target summary.
        bool shellTargetShown = false;
        // The parts of the record an interrupted draft is rebuilt from.
        InterruptedFileDraft::Row draftRow;

        // The parts of an operation record the resume logic reads.
        static Operation from(const ChatOperation& record);
        // Reads the stored operation record; shellTarget answers the target-summary test.
        static Operation fromStoredJson(const QJsonObject& record,
                                        const std::function<bool(const QString& detail)>& shellTarget = {});
    };

    QUuid id;
    QUuid conversation;
    QString status;
    QStringList steps;
    QList<Operation> operations;
    QList<TaskCheckpoint> checkpoints;
    std::optional<QUuid> requestID;
    std::optional<qint64> requestVersion;  // absent counts as 1
    bool statusQuery = false;
    std::optional<qint64> failedGatewayStatus;
    bool streamInterrupted = false;
    std::optional<InterruptedFileDraft> unfinishedFile;

    qint64 requestVersionOrOne() const { return requestVersion.value_or(1); }
    bool hadInterruptedStream() const;
    // The stored draft, else one rebuilt from the last operation, once the stream broke off.
    std::optional<InterruptedFileDraft> draftToResume() const;
};

using TaskRuns = QList<TaskRun>;

struct TaskCheckpoint::DraftReply {
    TurnMessage reply;
    TaskRun run;
};
