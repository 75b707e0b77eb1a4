#include "trace/TaskCheckpoint.h"

#include "base/Json.h"

std::optional<TaskCheckpoint::Kind> TaskCheckpoint::kindForTool(const QString& toolName)
{
    if (toolName == u"edit_text_file")
        return Kind::edit;
    if (toolName == u"write_text_file")
        return Kind::write;
    if (toolName == u"build_project")
        return Kind::build;
    if (toolName == u"test_project")
        return Kind::test;
    if (toolName == u"deploy_project")
        return Kind::deploy;
    if (toolName == u"run_saved_project_command")
        return Kind::savedCommand;
    return std::nullopt;
}

QString TaskCheckpoint::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::edit: return QStringLiteral("edit");
    case Kind::write: return QStringLiteral("write");
    case Kind::build: return QStringLiteral("build");
    case Kind::test: return QStringLiteral("test");
    case Kind::deploy: return QStringLiteral("deploy");
    case Kind::savedCommand: return QStringLiteral("savedCommand");
    }
    return {};
}

QString TaskCheckpoint::rawValue(Outcome outcome)
{
    switch (outcome) {
    case Outcome::awaiting: return QStringLiteral("awaiting");
    case Outcome::succeeded: return QStringLiteral("succeeded");
    case Outcome::failed: return QStringLiteral("failed");
    case Outcome::declined: return QStringLiteral("declined");
    }
    return {};
}

std::optional<TaskCheckpoint::Kind> TaskCheckpoint::kindFromRawValue(const QString& raw)
{
    for (Kind k : {Kind::edit, Kind::write, Kind::build, Kind::test, Kind::deploy, Kind::savedCommand})
        if (rawValue(k) == raw)
            return k;
    return std::nullopt;
}

std::optional<TaskCheckpoint::Outcome> TaskCheckpoint::outcomeFromRawValue(const QString& raw)
{
    for (Outcome o : {Outcome::awaiting, Outcome::succeeded, Outcome::failed, Outcome::declined})
        if (rawValue(o) == raw)
            return o;
    return std::nullopt;
}

QJsonObject TaskCheckpoint::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("kind"), rawValue(kind));
    object.insert(QStringLiteral("outcome"), rawValue(outcome));
    return object;
}

TaskCheckpoint TaskCheckpoint::fromJson(const QJsonObject& object)
{
    TaskCheckpoint checkpoint;
    checkpoint.id = json::requireId(object, QStringLiteral("id"));
    const QString kind = json::requireString(object, QStringLiteral("kind"));
    const auto k = kindFromRawValue(kind);
    if (!k)
        throw JsonDecodeError(QStringLiteral("unknown checkpoint kind \"%1\"").arg(kind), QStringLiteral("kind"));
    checkpoint.kind = *k;
    const QString outcome = json::requireString(object, QStringLiteral("outcome"));
    const auto o = outcomeFromRawValue(outcome);
    if (!o)
        throw JsonDecodeError(QStringLiteral("unknown checkpoint outcome \"%1\"").arg(outcome),
                              QStringLiteral("outcome"));
    checkpoint.outcome = *o;
    return checkpoint;
}

QJsonArray TaskCheckpoint::toJson(const QList<TaskCheckpoint>& checkpoints)
{
    return json::encodeArray(checkpoints, [](const TaskCheckpoint& c) { return c.toJson(); });
}

QList<TaskCheckpoint> TaskCheckpoint::fromJson(const QJsonArray& array)
{
    return json::decodeArray<TaskCheckpoint>(
        array, [](const QJsonValue& value) { return fromJson(json::requireObjectValue(value)); });
}

QUuid TaskCheckpoint::start(QList<TaskCheckpoint>& checkpoints, Kind kind)
{
    TaskCheckpoint checkpoint{json::newId(), kind, Outcome::awaiting};
    checkpoints.append(checkpoint);
    if (checkpoints.size() > limitPerRun)
        checkpoints.remove(0, checkpoints.size() - limitPerRun);
    return checkpoint.id;
}

bool TaskCheckpoint::finish(QList<TaskCheckpoint>& checkpoints, const QUuid& id, Outcome outcome)
{
    for (TaskCheckpoint& checkpoint : checkpoints)
        if (checkpoint.id == id) {
            checkpoint.outcome = outcome;
            return true;
        }
    return false;
}
