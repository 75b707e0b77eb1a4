#pragma once

#include "monitor/VisualActivityActions.h"
#include "monitor/VisualActivitySummary.h"
#include "ui/reply/ThinkingInk.h"

#include <QWidget>
#include <optional>

class VisualActivityCard;
class VisualInspectionMilestoneRow;

// The visual part of a reply's trace: the milestone row (when the run's
// summary has one) above the visual activity card. None when the run has no
// snapshot to show.
class TraceVisualCard : public QWidget {
public:
    static TraceVisualCard* make(const QList<ChatOperation>& rows, const std::optional<ChatOperation>& current,
                                 bool live, const VisualActivityActions& actions, const ThinkingInk& ink,
                                 QWidget* parent = nullptr);

    VisualActivityCard* card() const { return m_card; }
    VisualInspectionMilestoneRow* milestone() const { return m_milestone; }

private:
    TraceVisualCard(const VisualActivitySummary& summary, bool live, const VisualActivityActions& actions,
                    const ThinkingInk& ink, QWidget* parent);

    VisualActivityCard* m_card;
    VisualInspectionMilestoneRow* m_milestone = nullptr;
};
