/*
 * Works out what the trace of a finished turn shows: its title, one operation per changed file,
 * the thought left over for the end, retry notes and fallback lines. The functions keep no state
 * between calls; each reads only its arguments, apart from the home folder that pathKey looks up.
 * codeRows groups operations by pathKey, so two spellings of one path count as one file. fileLabel
 * then looks through a list of operations to decide whether a bare file name would be ambiguous.
 */
#include "ui/live/CompletedTraceSummary.h"

#include "trace/InterruptedFileDraft.h"
#include "trace/ThinkingTimeFormat.h"

#include <QDir>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace CompletedTraceSummary {

namespace {

bool isDraft(const ChatOperation& op)
{
    if (op.state == ChatOperation::State::draft)
        return true;
    // An operation not in the draft state can still count as a draft: its fields are copied into a
    // row and InterruptedFileDraft decides. A missing state is passed as an empty string.
    InterruptedFileDraft::Row row;
    row.state = op.state ? ChatOperation::stateRawValue(*op.state) : QString();
    row.codePreview = op.codePreview;
    row.draftToolName = op.draftToolName();
    row.detail = op.detail;
    return InterruptedFileDraft::fromRow(row).has_value();
}

}  // namespace

QString headerTitle(const Run& run, Timestamp finish, const QList<ChatOperation>& rows)
{
    const qint64 seconds = qint64(std::round(finish.secondsSince(run.created)));
    qsizetype drafts = 0;
    for (const auto& op : rows)
        drafts += isDraft(op) ? 1 : 0;
    QStringList parts{QStringLiteral("用时 ") + ThinkingTimeFormat::elapsedText(seconds)};
    // Either count is left out when it is zero, so a run without rows gets the time alone. With 4
    // rows of which 1 is a draft, the title says 3 steps and 1 draft.
    if (drafts < rows.size())
        parts.append(QString::number(rows.size() - drafts) + QStringLiteral(" 步操作"));
    if (drafts > 0)
        parts.append(QString::number(drafts) + QStringLiteral(" 项草稿"));
    return parts.join(QStringLiteral(" · "));
}

QString pathKey(const OperationCodePreview& preview, const std::optional<QUrl>& directory)
{
    QString path = preview.filePath.value_or(preview.fileName);
    if (path.startsWith(u'~'))
        path = QDir::homePath() + path.mid(1);
    if (!QDir::isAbsolutePath(path)) {
        // With no directory a relative path cannot be anchored, so it is returned as written and
        // not cleaned.
        if (!directory)
            return preview.filePath.value_or(preview.fileName);
        path = QDir(directory->toLocalFile()).filePath(path);
    }
    return QDir::cleanPath(path);
}

QList<ChatOperation> codeRows(const QList<ChatOperation>& rows, const std::optional<QUrl>& directory)
{
    // Applied files are gathered before the main pass, because that pass runs newest first and
    // must already know whether an older applied operation exists.
    QSet<QString> applied;
    for (const auto& op : rows) {
        if (op.codePreview && op.state == ChatOperation::State::applied)
            applied.insert(pathKey(*op.codePreview, directory));
    }
    QSet<QString> seen;
    QList<ChatOperation> kept;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const auto& op = rows[i];
        if (!op.codePreview)
            continue;
        const QString key = pathKey(*op.codePreview, directory);
        if (seen.contains(key))
            continue;
        // For one file with an applied operation followed by a failed one, the failed one is
        // skipped here without being marked as seen, so the applied one is still kept.
        if (applied.contains(key) && op.state != ChatOperation::State::applied)
            continue;
        seen.insert(key);
        // Prepending during the backward walk restores oldest-first order.
        kept.prepend(op);
    }
    return kept;
}

QString fileLabel(const OperationCodePreview& preview, const QList<ChatOperation>& list)
{
    for (const auto& op : list) {
        if (op.codePreview && op.codePreview->fileName == preview.fileName
            && op.codePreview->filePath != preview.filePath)
            return preview.filePath.value_or(preview.fileName);
    }
    return preview.fileName;
}

std::optional<QString> finalThought(const Run& run, const QList<ChatOperation>& rows,
                                    const std::optional<QString>& inlineThought)
{
    QString text = run.thought.value_or(QString());
    // Step reasoning is cut from the front, in row order. A thought of "A B C" with steps that
    // reasoned "A" and "B" shrinks to "B C", then "C"; reasoning that is not at the front at its
    // turn removes nothing.
    for (const auto& op : rows) {
        if (op.reasoning() && !op.reasoning()->isEmpty() && text.startsWith(*op.reasoning()))
            text = text.mid(op.reasoning()->size()).trimmed();
    }
    // The untouched run thought is checked too, since the loop above may have cut away the very
    // ending that equals the inline thought, which would then be shown twice.
    if (inlineThought && !text.endsWith(*inlineThought) && !(run.thought && run.thought->endsWith(*inlineThought))) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += *inlineThought;
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QList<GatewayRetryNote> speakerRetryNotes(const Run& run, const std::optional<QUuid>& speakerID)
{
    QList<GatewayRetryNote> out;
    for (const auto& note : run.gatewayRetryNotes().value_or(QList<GatewayRetryNote>())) {
        if (note.speakerID == speakerID)
            out.append(note);
    }
    return out;
}

qsizetype hiddenSteps(qsizetype rowCount, bool showAll)
{
    if (showAll)
        return 0;
    // 15 rows hide 3; 12 or fewer hide none.
    return qMax<qsizetype>(0, rowCount - 12);
}

QList<GatewayRetryNote> notesAfter(const QList<GatewayRetryNote>& notes, qsizetype k, qsizetype rowCount)
{
    QList<GatewayRetryNote> out;
    for (const auto& note : notes) {
        // A note placed beyond the last row is clamped to the end: with 4 rows, one marked after 9
        // operations appears at k = 4 and is not lost.
        if (qMin<qint64>(note.afterOperations, rowCount) == k)
            out.append(note);
    }
    return out;
}

QStringList fallbackNotes(const Run& run)
{
    QStringList out;
    if (run.thinkingMilestones()) {
        // Recorded milestones replace both the requested-model line and the run's own steps; the
        // closing status line is added in either case.
        out.append(*run.thinkingMilestones());
    } else {
        if (run.integrity())
            out.append(QStringLiteral("请求模型 · ") + run.integrity()->representative().requestedModel);
        out.append(run.steps);
    }
    out.append(QStringLiteral("本轮") + run.status + QStringLiteral(" · 未记录工具调用或模型思考摘要"));
    return out;
}

}  // namespace CompletedTraceSummary
