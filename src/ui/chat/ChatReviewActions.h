#pragma once

#include "store/Run.h"
#include "ui/studio/StudioReviewActions.h"

#include <QUuid>
#include <functional>
#include <optional>

class Workspace;

// The cross-review controls the window offers a finished run of the shown
// conversation: its verdict, the review running now, the reviewers with a
// key, and start, cancel and apply through the workspace's reviews.
namespace chatreviewactions {

// None for a run of another conversation or one not finished yet.
// messageModel is the reply's model, which the default reviewer avoids.
std::optional<StudioReviewActions> make(Workspace& workspace, const Run& run, const std::optional<QString>& messageModel,
                                        const QUuid& chat, std::function<void()> focusComposer);

}  // namespace chatreviewactions
