/*
 * Holds draft paths to one rule and turns a candidate into text for the model. The copy walk and
 * the path check of the draft tools both go through validate, so they refuse the same names. patch
 * asks verification for the newest command, then adds the changed files within its own budget.
 */
#include "studio/StudioDraftRules.h"

#include "base/Errors.h"
#include "base/TextControls.h"
#include "studio/StudioSource.h"
#include "trace/TurnChangedFiles.h"

namespace {

constexpr qsizetype maxPieces = 20;
constexpr qsizetype patchBudget = 40000;


bool safe(const QString& path)
{
    if (path.startsWith(QLatin1Char('~')) || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    if (text::hasInvisibleOrBreaking(path))
        return false;
    const QStringList pieces = path.split(QLatin1Char('/'));
    if (pieces.size() > maxPieces)
        return false;
    // An absolute path fails here too: "/etc" splits into an empty piece and "etc". The empty
    // path, "a//b" and "a/" fail the same way.
    for (const QString& piece : pieces)
        if (piece.isEmpty() || piece == u"." || piece == u"..")
            return false;
    return StudioSource::allowed(path);
}

}  // namespace

void studiodraft::validate(const QString& path)
{
    if (!safe(path))
        throw WorkspaceError(QStringLiteral("草稿仅允许项目内的安全相对路径。"));
}

std::optional<StudioVerification> studiodraft::verification(const StudioDraftCandidate& candidate)
{
    for (auto it = candidate.operations.crbegin(); it != candidate.operations.crend(); ++it)
        if (StudioVerification::isCommand(*it)) {
            StudioVerification found(*it);
            // Needs the whole operation list, because a change made after the command is what
            // outdates it.
            found.outdated = StudioVerification::needsRetest(*it, candidate.operations, std::nullopt);
            return found;
        }
    return std::nullopt;
}

QString studiodraft::patch(const StudioDraftCandidate& candidate)
{
    const auto checked = verification(candidate);
    return candidate.slot + QStringLiteral(" 稿 · ") + candidate.displayName + QLatin1Char('\n') + candidate.summaryText
        + QLatin1Char('\n') + (checked ? checked->summary() : QStringLiteral("尚未验证")) + QLatin1Char('\n')
        + StudioSource::changedFiles(turnchangedfiles::from(candidate.operations, std::nullopt), patchBudget);
}
