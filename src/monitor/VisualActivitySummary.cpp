/*
 * Works out what a reply's visual card shows from the run's operations and the one still under
 * way. make searches backwards for the snapshot to show, then forwards through the steps before it
 * for up to two inspected targets, which it joins into one line of text.
 */
#include "monitor/VisualActivitySummary.h"
#include "trace/VisualSnapshotText.h"

#include "base/IcuRegex.h"
#include "trace/ToolTraits.h"

#include <QSet>

bool VisualActivitySummary::isInspection(const QString& detail)
{
    return tooltraits::is(detail, tooltraits::Kind::visualInspection);
}

std::optional<VisualActivitySummary> VisualActivitySummary::make(const QList<ChatOperation>& rows,
                                                                 const std::optional<ChatOperation>& current, bool live)
{
    using Source = OperationVisualSnapshot::Source;
    // The pointers refer to rows and current, which outlive the call; current goes last and so
    // counts as the newest step.
    QList<const ChatOperation*> list;
    list.reserve(rows.size() + 1);
    for (const ChatOperation& row : rows)
        list.append(&row);
    if (current)
        list.append(&*current);

    qsizetype chosen = -1;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const auto& snapshot = list[i]->visualSnapshot();
        if (snapshot && (live || snapshot->image)) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
        return std::nullopt;

    VisualActivitySummary summary;
    summary.snapshot = *list[chosen]->visualSnapshot();
    // A live Chrome step still waiting for its picture borrows the latest earlier Chrome one; its
    // label and cursor stay its own.
    if (live && summary.snapshot.source == Source::chrome && !summary.snapshot.image) {
        for (qsizetype i = chosen - 1; i >= 0; --i) {
            const auto& earlier = list[i]->visualSnapshot();
            if (earlier && earlier->source == Source::chrome && earlier->image) {
                summary.snapshot.image = earlier->image;
                break;
            }
        }
    }

    QStringList labels;
    // The chosen step itself is left out and repeated labels are skipped, so inspecting A, A and B
    // names A and B.
    for (qsizetype i = 0; i < chosen && labels.size() < 2; ++i) {
        const ChatOperation& operation = *list[i];
        if (!isInspection(operation.detail))
            continue;
        if (operation.state == ChatOperation::State::failed || operation.state == ChatOperation::State::interrupted)
            continue;
        if (!operation.visualSnapshot())
            continue;
        const std::optional<QString> label = visualsnapshot::label(operation.visualSnapshot()->targetLabel, 36);
        if (!label || labels.contains(*label))
            continue;
        // The flag follows the first label alone, whatever the source of the second.
        if (labels.isEmpty())
            summary.desktopMilestone = operation.visualSnapshot()->source == Source::desktopApp;
        labels.append(*label);
    }
    if (labels.size() == 1) {
        summary.milestone = QStringLiteral("已检查 ") + labels[0];
    } else if (labels.size() == 2) {
        // A space is set beside 和 only where the label's near edge is a Latin letter or a digit:
        // Docs and 设置 give 已检查 Docs 和设置.
        static const IcuRegex latinEnd(QStringLiteral("[\\p{Latin}\\d]$"));
        static const IcuRegex latinStart(QStringLiteral("^[\\p{Latin}\\d]"));
        const QString s1 = latinEnd.contains(labels[0]) ? QStringLiteral(" ") : QString();
        const QString s2 = latinStart.contains(labels[1]) ? QStringLiteral(" ") : QString();
        summary.milestone = QStringLiteral("已检查 ") + labels[0] + s1 + QStringLiteral("和") + s2 + labels[1];
    }
    return summary;
}
