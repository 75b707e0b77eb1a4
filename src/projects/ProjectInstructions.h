#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The project's rule file (AGENTS.override.md, else AGENTS.md) and the skills
// a message names by "$name" (.agents/skills/<name>/SKILL.md), read through
// descriptors without following links, within 32 KB a file and 64 KB a turn.
namespace ProjectInstructions {

inline constexpr qsizetype kFileLimit = 32768;
inline constexpr qsizetype kTurnLimit = 65536;

// The text for the turn's model messages (one "user" message), or nothing to
// load. In the ask mode approve is called once, after every file was found and
// before any is read; a decline is its thrown error (ApprovalDeclined), which
// ends the load. Throws WorkspaceError with the reason, Cancelled.
QCoro::Task<std::optional<QString>> load(std::optional<QString> directory, QString userText, Access mode,
                                         bool includeProjectRules, ApproveCallback approve,
                                         CancellationToken cancellation = CancellationToken::none());

// The skill names of a folder in ascending order; entries that cannot be read are left out.
// Throws WorkspaceError when the folder or its skills folder cannot be opened or read.
QStringList availableSkills(const std::optional<QString>& directory);

// The skill names a message mentions at the start of a line outside code
// fences, each once, in order of first mention.
QStringList mentions(const QString& text);

}  // namespace ProjectInstructions
