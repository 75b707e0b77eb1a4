#include "trace/TaskRun.h"

#include "base/Json.h"
#include "trace/ChatOperation.h"

TaskRun::Operation TaskRun::Operation::from(const ChatOperation& record)
{
    Operation operation;
    operation.isShell = record.isShell.value_or(false);
    operation.detail = record.detail;
    operation.speakerID = record.speakerID();
    operation.shellTargetShown =
        operation.isShell && ChatOperation::shell(record.detail, QStringLiteral("运行本机命令")).targetSummary.has_value();
    operation.draftRow.state = record.state ? ChatOperation::stateRawValue(*record.state) : QString();
    operation.draftRow.codePreview = record.codePreview;
    operation.draftRow.draftToolName = record.draftToolName();
    operation.draftRow.detail = record.detail;
    return operation;
}

TaskRun::Operation TaskRun::Operation::fromStoredJson(const QJsonObject& record,
                                                      const std::function<bool(const QString&)>& shellTarget)
{
    Operation operation;
    operation.isShell = record.value(QStringLiteral("isShell")).toBool(false);
    operation.detail = record.value(QStringLiteral("detail")).toString();
    const QJsonValue speaker = record.value(QStringLiteral("speakerID"));
    if (speaker.isString()) {
        const QUuid id(speaker.toString());
        if (!id.isNull())
            operation.speakerID = id;
    }
    operation.shellTargetShown = operation.isShell && shellTarget && shellTarget(operation.detail);
    operation.draftRow.state = record.value(QStringLiteral("state")).toString();
    operation.draftRow.detail = operation.detail;
    const QJsonValue tool = record.value(QStringLiteral("draftToolName"));
    if (tool.isString())
        operation.draftRow.draftToolName = tool.toString();
    const QJsonValue preview = record.value(QStringLiteral("codePreview"));
    if (preview.isObject()) {
        try {
            operation.draftRow.codePreview = OperationCodePreview::fromJson(preview);
        } catch (const JsonDecodeError&) {
            // A preview that does not read gives no draft.
        }
    }
    return operation;
}

bool TaskRun::hadInterruptedStream() const
{
    return ::hadInterruptedStream(status, streamInterrupted, unfinishedFile.has_value(), steps);
}

std::optional<InterruptedFileDraft> TaskRun::draftToResume() const
{
    if (!hadInterruptedStream())
        return std::nullopt;
    if (unfinishedFile)
        return unfinishedFile;
    if (operations.isEmpty())
        return std::nullopt;
    return InterruptedFileDraft::fromRow(operations.last().draftRow);
}
