/*
 * Keeps a turn's repair state, where a set round counter means that a repair is running.
 */
#include "studio/records/StudioHarmonyCycle.h"

#include "trace/ToolTraits.h"

namespace {

constexpr int repairToolRounds = 6;

}  // namespace

const QSet<QString>& StudioHarmonyCycle::repairTools()
{
    return tooltraits::names(tooltraits::Kind::repair);
}

// The counter is tested before it is cleared; outside a repair the call leaves the turn
// unfinished.
void StudioHarmonyCycle::redirect()
{
    if (m_repairRounds)
        m_finished = true;
    m_repairRounds.reset();
}

bool StudioHarmonyCycle::nextRound()
{
    if (!m_repairRounds)
        return false;
    // Calls one to six see 0 to 5 and return false; the seventh sees 6 and returns true.
    const int before = *m_repairRounds;
    m_repairRounds = before + 1;
    return before >= repairToolRounds;
}

// Replaces any earlier reviewer, whereas setReviewer keeps the first.
void StudioHarmonyCycle::beginRepair(QMap<QString, QString> snapshot, const ModelChoice& reviewer)
{
    m_beforeRepair = std::move(snapshot);
    m_reviewer = reviewer;
    m_repairRounds = 0;
}

void StudioHarmonyCycle::setReviewer(const ModelChoice& reviewer)
{
    if (!m_reviewer)
        m_reviewer = reviewer;
}
