#pragma once

#include "agent/calls/DeliveryHooks.h"
#include "provider/ModelChoice.h"
#include "studio/StudioReviewerRequest.h"
#include "trace/TurnChangedFiles.h"

#include <QList>
#include <QMap>
#include <QString>

class Workspace;

// The partner review of the two harmony modes: picks the reviewer (and at
// most one fallback of another connection and vendor), asks it under a 30 s
// budget, stores the verdict and the harmony report on the run, and starts
// the one repair round when issues were found in changed files. A reviewer
// that fails never costs the creator's delivery; only the turn's
// cancellation leaves as an error. Main thread only.
class StudioHarmonyReview : public DeliveryReview {
public:
    static constexpr qint64 budgetMs = 30'000;
    static constexpr qint64 firstCandidateShareMs = 15'000;
    static constexpr qint64 failureMemoryMs = 300'000;
    static inline const QString failureNote = QStringLiteral("副模型复核未完成，已保留主模型的交付结果。");
    static const QString repairHead;

    explicit StudioHarmonyReview(Workspace& workspace) : m_workspace(workspace) {}

    QCoro::Task<std::optional<QString>> review(RunContext context, Input input) override;

    // 0 for an official engine, 2 for a ":free" model of an unrecognised
    // provider, 1 otherwise: the automatic pool is ordered by it.
    static int rank(const ModelChoice& candidate);
    // Path (the file's location, else its recorded path) to recorded content.
    static QMap<QString, QString> snapshot(const QList<TurnChangedFile>& files);
    // The repair instruction: the head, the files' admissible paths (3000
    // bytes), the review's summary and fix prompt as untrusted data.
    static QString repairInstruction(const QList<TurnChangedFile>& files, const StudioCrossReview& review);

private:
    QList<ModelChoice> candidates(const Input& input) const;

    Workspace& m_workspace;
};
