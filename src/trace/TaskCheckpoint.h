#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct TaskRun;
struct TurnMessage;
// One engineering step of a run (an edit, a write, a build, a test, a deploy or
// a saved command) and how it ended, kept in the run to report or resume it.
struct TaskCheckpoint {
    enum class Kind { edit, write, build, test, deploy, savedCommand };
    enum class Outcome { awaiting, succeeded, failed, declined };

    static constexpr qsizetype limitPerRun = 24;

    QUuid id;
    Kind kind = Kind::edit;
    Outcome outcome = Outcome::awaiting;

    // The kind of a model tool call by its exact name; none for every other tool.
    static std::optional<Kind> kindForTool(const QString& toolName);

    static QString rawValue(Kind kind);
    static QString rawValue(Outcome outcome);
    static std::optional<Kind> kindFromRawValue(const QString& raw);
    static std::optional<Outcome> outcomeFromRawValue(const QString& raw);

    // Throws JsonDecodeError for a missing key or an unknown raw value.
    QJsonObject toJson() const;
    static TaskCheckpoint fromJson(const QJsonObject& object);
    static QJsonArray toJson(const QList<TaskCheckpoint>& checkpoints);
    static QList<TaskCheckpoint> fromJson(const QJsonArray& array);

    // Appends a new awaiting checkpoint, keeping the newest limitPerRun, and returns its id.
    static QUuid start(QList<TaskCheckpoint>& checkpoints, Kind kind);
    // Sets the outcome of the first checkpoint with id; false (nothing changed) when there is none.
    static bool finish(QList<TaskCheckpoint>& checkpoints, const QUuid& id, Outcome outcome);

    // Resume context of an interrupted task (pure; over copies of the history's records).

    // Whether a user text asks to continue an earlier task.
    static bool isContinuation(const QString& text);
    // Whether a user text is one of the fixed progress questions.
    static bool isQuery(const QString& text);
    // The earlier run that the newest user message continues.
    static std::optional<TaskRun> previous(const QList<TurnMessage>& messages, const QUuid& conversation,
                                           const std::optional<QUuid>& excluding, const QList<TaskRun>& runs);
    struct DraftReply;
    // The newest reply whose run keeps a file draft that can be resumed.
    static std::optional<DraftReply> unfinishedDraft(const QList<TurnMessage>& messages, const QUuid& conversation,
                                                     const std::optional<QUuid>& excluding,
                                                     const QList<TaskRun>& runs);
    // The report of a run's last status, recent steps and gateway receipts for the model.
    static QString report(const TaskRun& run);

    // Whether a failed run ended at the model gateway.
    static bool isGatewayFailure(const TaskRun& run);
    // The exit codes a gateway-failed run recorded, as receipt lines.
    static QStringList gatewayShellReceipts(const TaskRun& run);

    bool operator==(const TaskCheckpoint&) const = default;
};
