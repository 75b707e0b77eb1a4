#pragma once

#include "base/CancellationToken.h"
#include "projects/process/ProjectResult.h"
#include "studio/StudioDualDraftShadow.h"
#include "studio/records/StudioDualDraftResult.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

// The fence around a draft model: the short tool list it is offered, and
// each of its tool calls run inside its shadow copy, file writes held back
// as staged writes, commands run in the sandbox.
namespace StudioDualDraft {

inline constexpr qsizetype kMaxStagedPaths = 48;
inline constexpr qsizetype kMaxCommandBytes = 8192;
inline constexpr double kCommandTimeoutSeconds = 60;

// The twelve tools a draft may use.
const QSet<QString>& allowedTools();

// The draft's versions of the definitions it can use, in their order.
QList<QJsonObject> tools(const QList<QJsonObject>& definitions);

// value as a path that is safe inside shadow's copy: a leading "./" dropped,
// validated, no existing part a symbolic link. With allowRoot, "." passes.
// Throws WorkspaceError.
QString relative(const Shadow& shadow, const QJsonValue& value, bool allowRoot);

// One tool call of the draft in its copy. Changes operation and writes (the
// caller keeps both alive until the call ends). Returns the text for the
// model; throws WorkspaceError or the error of what it ran.
QCoro::Task<QString> invoke(const Shadow& shadow, QString name, QJsonObject arguments, ChatOperation& operation,
                            QHash<QString, StagedWrite>& writes,
                            CancellationToken cancellation = CancellationToken::none());

// command in cwd (inside root) under the sandbox, its scratch folder
// ".tamsel-tmp" in root made first; a non-zero status is returned, not
// thrown. Throws FileError, WorkspaceError (no sandbox here; "命令执行超时。")
// and Cancelled.
QCoro::Task<ProjectResult> verifyDraft(QString command, QString root, QString cwd,
                                       CancellationToken cancellation = CancellationToken::none(),
                                       double timeoutSeconds = kCommandTimeoutSeconds);

}  // namespace StudioDualDraft
