/*
 * Finds the role answering the turn, keeps the first file baseline of a run, and redirects a
 * running turn.
 */
#include "trace/ConversationSession.h"

std::optional<QUuid> ConversationSession::speakerID() const
{
    if (!takingTask)
        return std::nullopt;
    // A missing or malformed id parses to a null UUID, reported as none.
    const QUuid id = QUuid::fromString(takingTask->value(QStringLiteral("id")).toString());
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

const FileBaseline& ConversationSession::baseline(const QString& path, const std::optional<QString>& previous)
{
    auto found = fileBaselines.find(path);
    if (found == fileBaselines.end())
        found = fileBaselines.insert(path, FileBaseline::from(previous));
    // The reference points into the hash, so a later insert may invalidate it.
    return found.value();
}

void ConversationSession::deliverSteer(const QJsonObject& message)
{
    // Queued before the cancel, so whatever reacts to the cancellation already sees
    // isRedirected().
    steering.deliver(message);
    modelRequest.cancel();
}
