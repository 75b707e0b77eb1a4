#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelChoice.h"
#include "studio/StudioReviewerRequest.h"
#include "studio/records/StudioCrossReview.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <optional>

class Workspace;

// The workspace's second-model reviews, in memory only: the cross reviews of
// finished runs (at most one per run, different runs side by side, the
// reviewer's name in ComposerContext::activeCrossReviews while one runs) and
// the connections whose last harmony review attempt failed. Main thread only.
class StudioReviews : public QObject {
    Q_OBJECT

public:
    // The one instance of a workspace, created on first use as its child.
    static StudioReviews& of(Workspace& workspace);

    static inline const QString noReviewer =
        QStringLiteral("没有可用的审查模型，请在「模型与连接」中启用模型并检查密钥。");
    static inline const QString failurePrefix = QStringLiteral("交叉审查未完成：");

    // Starts the cross review of a finished run of the conversation with the
    // reviewer (none: the automatic choice, avoiding the reply's model). False
    // when nothing started: a review of the run already runs, the run is not
    // found or not finished (silently), or no reviewer with a key is found
    // (the notice noReviewer). The verdict replaces the run's crossReview and
    // is saved; a failure shows failurePrefix and its message.
    bool runCrossReview(const QUuid& run, const QUuid& conversation, const std::optional<ModelChoice>& reviewer);
    // Cancels the run's review and forgets it; the run keeps what it had.
    void cancelCrossReview(const QUuid& run);
    bool reviewing(const QUuid& run) const { return m_tasks.contains(run); }
    // The runs under review.
    QList<QUuid> reviewTasks() const { return m_tasks.keys(); }

    // Moves the review's fix prompt into the selected conversation's composer
    // (after a line feed when the draft does not end with one) and adds its
    // anchor as a context chip; nothing without a fix prompt.
    void applyReviewFix(const StudioCrossReview& review);

    // When a harmony review attempt on a connection last failed, on the
    // monotonic clock (ms); a successful review removes the entry.
    QHash<QUuid, qint64>& recentModelFailures() { return m_recentFailures; }
    const QHash<QUuid, qint64>& recentModelFailures() const { return m_recentFailures; }

    // How the reviewer requests are sent (tests); ModelAPI::complete when empty.
    void setComplete(reviewerrequest::Complete complete) { m_complete = std::move(complete); }
    const reviewerrequest::Complete& complete() const { return m_complete; }

private:
    explicit StudioReviews(Workspace& workspace);
    // Cancels and forgets the reviews of a deleted conversation's runs.
    void forgetConversation(const QUuid& conversation);

    struct Entry {
        QUuid conversation;
        CancellationToken token;
    };

    Workspace& m_workspace;
    QHash<QUuid, Entry> m_tasks;
    QHash<QUuid, qint64> m_recentFailures;
    reviewerrequest::Complete m_complete;
};
