#pragma once

#include "studio/records/StudioDualDraftResult.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <functional>

// Puts a draft's staged writes into a project folder as one change: every
// target must still hold the text the draft started from, nothing follows a
// symbolic link, each file is written beside its target and swapped in with
// an atomic exchange (a new file with a rename that never replaces), and
// commit runs once everything is in place. When anything up to and including
// commit fails, the placed files are put back, created folders removed when
// empty and the temporary files deleted. Main thread; no locks.
namespace StudioDraftAdoption {

// ".tamsel-draft-" and a new upper-case UUID.
QString temporaryName();

// Throws WorkspaceError with the adoption's texts, FileError for a failed
// write or close, the text reader's errors, and commit's error unchanged
// (unless an undo met a conflict: then "回退遇到冲突，请检查目录中的备份：").
QCoro::Task<> apply(QList<StagedWrite> writes, QUrl folder, std::function<QCoro::Task<>()> commit);

}  // namespace StudioDraftAdoption
