#pragma once

#include "provider/ModelChoice.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

// The review and repair state of one turn, shared by the run loop and the
// harmony review. Main thread only; never saved.
class StudioHarmonyCycle {
public:
    // The tools the one repair round may offer.
    static const QSet<QString>& repairTools();

    // Whether the turn is in its repair round.
    bool repairing() const { return m_repairRounds.has_value(); }
    std::optional<int> repairRounds() const { return m_repairRounds; }

    // The user steered: a running repair round ends the review of the turn.
    void redirect();
    // Counts one tool round of the repair round; true once six rounds were used.
    bool nextRound();

    // The repair round starts: the changed files' recorded content and the
    // reviewer that will review again.
    void beginRepair(QMap<QString, QString> snapshot, const ModelChoice& reviewer);
    // The run loop's side of a repair instruction: the round counter starts
    // unless the review already started it.
    void enterRepair()
    {
        if (!m_repairRounds)
            m_repairRounds = 0;
    }
    const QMap<QString, QString>& beforeRepair() const { return m_beforeRepair; }

    const std::optional<ModelChoice>& reviewer() const { return m_reviewer; }
    void setReviewer(const ModelChoice& reviewer);

    bool finished() const { return m_finished; }
    void finish() { m_finished = true; }

private:
    std::optional<int> m_repairRounds;
    QMap<QString, QString> m_beforeRepair;
    std::optional<ModelChoice> m_reviewer;
    bool m_finished = false;
};
