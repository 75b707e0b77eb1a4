#pragma once

#include "studio/StudioVerification.h"
#include "trace/TurnChangedFiles.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// What a reviewing model reads of a turn: its request, its latest
// verification and the files it changed, masked and within fixed budgets.
namespace reviewpayload {

// "原始需求", the masked request (2400 bytes); "验证记录", the verification's
// summary and output preview or "尚未验证" (2000 bytes); "本轮累计变更" and
// the changed files (43000 bytes). Throws WorkspaceError
// "本轮没有可安全发送的代码变更。" when no changed file may be sent.
QString build(const QString& prompt, const QList<TurnChangedFile>& files,
              const std::optional<StudioVerification>& command);
// The same, built off the main thread.
QCoro::Task<QString> payload(QString prompt, QList<TurnChangedFile> files, std::optional<StudioVerification> command);

// The material of a delivery without changed files: the masked request
// (2400 bytes) and reply (16000 bytes).
QString textOnly(const QString& prompt, const QString& answer);

}  // namespace reviewpayload
