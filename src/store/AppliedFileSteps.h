#pragma once

#include "base/RunContext.h"
#include "confined/ConfinedCommand.h"
#include "trace/ChatOperation.h"

#include <QList>
#include <QUuid>

class Workspace;

// The files a card-less run's layer wrote into the working folder, recorded
// in the current run as a file tool's writes are: one applied step each,
// after the command's step, with a whole-file preview and line counts against
// the path's first state in the session when both sides are text, and an
// output record for each file made or changed. A folder made or removed is a
// step of its own, as a file tool's folder is, after the files it held.
// Past kListed entries one step of the folders' kind says how many more were
// written, with no output record for them.
namespace appliedfilesteps {

// Texts kept in a run's previews at most; past it the files are listed without their texts.
inline constexpr qsizetype kTextBudget = 4 << 20;
// Entries of one run listed as steps at most, files and folders: the files it
// changed or removed first, then the rest, shown in the order written.
inline constexpr qsizetype kListed = 200;

QList<ChatOperation> steps(Workspace& workspace, const RunContext& context, const QList<confinedcommand::AppliedFile>& files);
// The same, against the first states baselines holds.
QList<ChatOperation> stepsAgainst(ConversationSession& baselines, const QList<confinedcommand::AppliedFile>& files);
// Puts steps of files into the run of context after the command's step (step,
// or the one in progress when none is given): while that step is in progress
// in the run's session, with it, saved with it from now on; once it has ended,
// into the stored run right after it (at its end when the step is not
// there). Records their outputs as the run's.
void record(Workspace& workspace, const RunContext& context, const QList<confinedcommand::AppliedFile>& files,
            const QUuid& conversation, const std::optional<QUuid>& step = std::nullopt);
// Whether operation is one of these steps.
bool isStep(const ChatOperation& operation);
// record() for the run of context and the step in progress now, as long as
// the workspace lives.
confinedcommand::AppliedCallback recorder(Workspace& workspace, RunContext context, QUuid conversation);

}  // namespace appliedfilesteps
