/*
 * Builds the review controls of one run, or none when the run is outside the chat or still going.
 * The verdict, the running review and the reviewers are read once, during the call. The callbacks
 * act later, through a guarded workspace pointer and the run's id, and do nothing once the
 * workspace is gone.
 */
#include "ui/chat/ChatReviewActions.h"

#include "commands/WorkspaceStudio.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "studio/StudioReviews.h"
#include "studio/records/StudioReviewerRanking.h"

#include <QPointer>

namespace chatreviewactions {

std::optional<StudioReviewActions> make(Workspace& workspace, const Run& run, const std::optional<QString>& messageModel,
                                        const QUuid& chat, std::function<void()> focusComposer)
{
    if (run.conversation != chat || !(run.finishedAt || run.status == runstatus::completed))
        return std::nullopt;
    StudioReviewActions actions;
    actions.review = run.crossReview();
    if (const auto active = workspace.composer().activeCrossReviews().constFind(run.id);
        active != workspace.composer().activeCrossReviews().constEnd())
        actions.active = active.value();
    actions.models = workspacestudio::reviewerChoices(workspace);
    actions.preferred = reviewerranking::preferred(actions.models, messageModel, workspace.models().choice());
    QPointer<Workspace> guard(&workspace);
    // Copied, since the callbacks may run after the run reference has ended.
    const QUuid id = run.id;
    const bool noReviewer = actions.models.isEmpty();
    actions.start = [guard, id, chat, noReviewer](const std::optional<ModelChoice>& reviewer) {
        if (!guard)
            return;
        // Decided when the controls were made: a reviewer that becomes available later counts only
        // once they are made again.
        if (noReviewer) {
            guard->setShowConnections(true);
            return;
        }
        StudioReviews::of(*guard).runCrossReview(id, chat, reviewer);
    };
    actions.cancel = [guard, id] {
        if (guard)
            StudioReviews::of(*guard).cancelCrossReview(id);
    };
    actions.apply = [guard, chat, focus = std::move(focusComposer)](const StudioCrossReview& review) {
        // The user may have switched chats since the controls were made; the review is applied
        // only while its own chat is selected.
        if (!guard || guard->selected() != chat)
            return;
        StudioReviews::of(*guard).applyReviewFix(review);
        if (focus)
            focus();
    };
    return actions;
}

}  // namespace chatreviewactions
