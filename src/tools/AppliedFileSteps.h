#pragma once

#include "base/RunContext.h"
#include "projects/ConfinedCommand.h"
#include "trace/ChatOperation.h"

#include <QList>
#include <QUuid>

class ToolHost;

// The files a card-less run's layer wrote into the working folder, recorded
// in the current run as a file tool's writes are: one applied step each,
// after the command's step, with a whole-file preview and line counts against
// the path's first state in the session when both sides are text, and an
// output record for each file made or changed.
namespace appliedfilesteps {

// Texts kept in a run's previews at most; past it the files are listed without their texts.
inline constexpr qsizetype kTextBudget = 4 << 20;

QList<ChatOperation> steps(ToolHost& host, const RunContext& context, const QList<confinedcommand::AppliedFile>& files);
// Puts steps of files into the current run after its current step; records their outputs.
void record(ToolHost& host, const RunContext& context, const QList<confinedcommand::AppliedFile>& files,
            const QUuid& conversation);

}  // namespace appliedfilesteps
