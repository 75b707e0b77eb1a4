#pragma once

#include "studio/StudioVerification.h"
#include "studio/records/StudioDualDraftResult.h"

#include <QString>
#include <optional>

// The rules every dual-draft step shares: the safe draft path, a candidate's
// latest verification and its text for a follow-up model turn.
namespace studiodraft {

// Throws WorkspaceError "草稿仅允许项目内的安全相对路径。" unless path is a
// project-relative path of at most 20 plain pieces that may be shown.
void validate(const QString& path);

// The candidate's newest command, marked outdated when a later change followed it.
std::optional<StudioVerification> verification(const StudioDraftCandidate& candidate);

// "A 稿 · name", the summary, the verification and the changed files.
QString patch(const StudioDraftCandidate& candidate);

}  // namespace studiodraft
