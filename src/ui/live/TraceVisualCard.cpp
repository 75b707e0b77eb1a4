/*
 * Builds the visual block of a trace from one summary, stacking an optional milestone row above
 * the activity card. Callers go through make, since the constructor is private and needs a summary
 * that exists.
 */
#include "ui/live/TraceVisualCard.h"

#include "ui/monitor/VisualActivityCard.h"

#include <QVBoxLayout>

TraceVisualCard* TraceVisualCard::make(const QList<ChatOperation>& rows, const std::optional<ChatOperation>& current,
                                       bool live, const VisualActivityActions& actions, const ThinkingInk& ink,
                                       QWidget* parent)
{
    const std::optional<VisualActivitySummary> summary = VisualActivitySummary::make(rows, current, live);
    // No summary means no widget at all, so callers must handle a null result.
    if (!summary)
        return nullptr;
    return new TraceVisualCard(*summary, live, actions, ink, parent);
}

TraceVisualCard::TraceVisualCard(const VisualActivitySummary& summary, bool live, const VisualActivityActions& actions,
                                 const ThinkingInk& ink, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Without a milestone the pointer stays null and the card stands alone.
    if (summary.milestone) {
        m_milestone = new VisualInspectionMilestoneRow(*summary.milestone, summary.desktopMilestone, ink, this);
        column->addWidget(m_milestone);
    }
    m_card = new VisualActivityCard(actions, summary.snapshot, live, ink, this);
    column->addWidget(m_card, 0, Qt::AlignLeft);
}
