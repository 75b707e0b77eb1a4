#pragma once

#include "trace/TaskRun.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// A file the assistant delivered, as the saved-files text reads it.
struct DeliveredFile {
    std::optional<QUuid> conversation;
    std::optional<QUuid> runID;
    QString path;
};

// The texts of a run that failed for good at the model gateway, and of the
// files an interrupted run saved.
struct GatewayFailureReport {
    // How many operations of the speaker (none: of no role) a run has; a
    // recovery note is shown after that many rows.
    static qint64 operationsOf(const QList<TaskRun::Operation>& operations, const std::optional<QUuid>& speaker);

    // errorMessage first, then what the run had already done and saved.
    static QString text(const QString& errorMessage, const TaskRun* run, const std::optional<QString>& savedFiles);

    // "本轮已保存 a、b。" for the run's delivered files that still exist, or none.
    static std::optional<QString> savedFilesAfterInterruption(const QList<DeliveredFile>& files,
                                                              const QUuid& conversation, const QUuid& runID);
};
