/*
 * Chooses the status text of a live turn and prepares the reasoning it can draw on. line is a
 * chain of early returns, so the order of its checks is the priority: pause, approval, code
 * preview, running operation, call in preparation, lead-in, reasoning, answer, and last the
 * fallback activity. For reasoning it hands the text to LiveThoughtHeadline::title, with a fence
 * state only when one is known for the whole text. The remaining functions are pure string helpers
 * that keep no state between calls.
 */
#include "trace/LiveTurnStatus.h"

#include "base/Text.h"
#include "trace/LiveThoughtHeadline.h"

namespace LiveTurnStatus {

namespace {

// Strips marks at the two ends only: "…读取 a.txt..." becomes "读取 a.txt". Text made of nothing but
// marks becomes empty, which line treats as no activity.
QString trimmedOfEllipsis(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto isMark = [](QChar c) { return c == QChar(0x2026) || c == u'.'; };
    while (begin < end && isMark(text[begin]))
        ++begin;
    while (end > begin && isMark(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

}  // namespace

QString line(const Input& input)
{
    if (input.paused)
        return QStringLiteral("已暂停");
    // Not doing it yet: the user has still to allow the step.
    if (input.awaitingApproval && input.currentOperation)
        return QStringLiteral("等待确认操作 \u00B7 ") + input.currentOperation->resolvedDisplay().action;

    // A current operation decides alone: when it has no code preview, the one of the call in
    // preparation is not consulted.
    std::optional<OperationCodePreview> preview;
    if (input.currentOperation)
        preview = input.currentOperation->codePreview;
    else if (input.preparingProgress)
        preview = input.preparingCodePreview;
    if (preview) {
        const QString verb = preview->kind == OperationCodePreview::Kind::edit ? QStringLiteral("正在修改 ")
                                                                              : QStringLiteral("正在编写 ");
        return verb + preview->fileName;
    }

    if (input.currentOperation) {
        const ChatOperation::Display display = input.currentOperation->resolvedDisplay();
        QString text = QStringLiteral("正在") + display.action;
        // The placeholder for arguments still being generated is dropped like an empty target,
        // leaving just the action.
        if (display.target && !display.target->isEmpty() && *display.target != u"正在生成参数…")
            text += QStringLiteral(" \u00B7 ") + *display.target;
        return text;
    }

    if (input.preparingProgress) {
        // Any other kind of progress falls through to the checks below.
        if (const auto* preparing = input.preparingProgress->as<ReplyProgress::Preparing>()) {
            QString text = ReplyProgress::toolLabel(preparing->name, true);
            if (input.preparingTarget && !input.preparingTarget->isEmpty())
                text += QStringLiteral(" \u00B7 ") + *input.preparingTarget;
            return text;
        }
    }

    if (input.settledLeadIn)
        return QStringLiteral("正在准备操作与生成内容");

    if (input.inUnclosedThink) {
        std::optional<bool> fence = input.reasoningEndsInsideFence;
        // A fence state is the parity of the markers seen, so the states of two joined texts
        // combine by inequality: one fence left open in each makes an even count, which ends
        // outside. If either state is unknown, title scans the text itself.
        if (input.inlineThought) {
            if (!input.reasoningEndsInsideFence || !input.answerEndsInsideFence)
                fence = std::nullopt;
            else
                fence = *input.reasoningEndsInsideFence != *input.answerEndsInsideFence;
        }
        return LiveThoughtHeadline::title(input.reasoningText, fence);
    }

    if (!input.reasoningText.isEmpty() && !input.answerShown) {
        // With an inline thought, the state known for the reasoning alone need not fit the
        // combined text, so title has to scan it.
        const std::optional<bool> fence =
            input.inlineThought ? std::nullopt : input.reasoningEndsInsideFence;
        return LiveThoughtHeadline::title(input.reasoningText, fence);
    }

    if (input.answerShown) {
        if (input.completedSteps == 0)
            return QStringLiteral("正在生成回复");
        return QStringLiteral("已执行 ") + QString::number(input.completedSteps) + QStringLiteral(" 步 \u00B7 正在生成回复");
    }

    // The generic waiting text is treated like an empty one, so the step count picks the wording
    // below.
    if (!input.fallbackActivity.isEmpty() && input.fallbackActivity != u"等待回复") {
        const QString activity = trimmedOfEllipsis(input.fallbackActivity);
        if (!activity.isEmpty())
            return activity;
    }
    return input.completedSteps > 0 ? QStringLiteral("正在整理结果") : QStringLiteral("正在思考");
}

QString combinedReasoning(const QString& liveReasoning, const std::optional<QString>& inlineThought)
{
    // An empty thought also returns here or adds nothing, so no stray blank lines are appended.
    if (!inlineThought || liveReasoning.endsWith(*inlineThought))
        return liveReasoning;
    if (liveReasoning.isEmpty())
        return *inlineThought;
    return liveReasoning + QStringLiteral("\n\n") + *inlineThought;
}

bool shortLeadIn(const QString& text)
{
    if (text.isEmpty() || text.contains(QStringLiteral("```")))
        return false;
    // More than 180 characters when 180 of them end before the text does.
    if (text.size() > 180 && text::graphemeOffset(text, 180) < text.size())
        return false;
    // Counts runs of characters between line breaks, so blank lines are free: "A\n\nB" has two
    // pieces and passes, while "A\nB\nC" has three and does not.
    int pieces = 0;
    bool inPiece = false;
    for (QChar c : text) {
        if (isNewline(c)) {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++pieces;
        }
    }
    return pieces <= 2;
}

QString pendingReasoning(const QString& reasoning, const QList<ChatOperation>& operations)
{
    // A view into reasoning, shortened from the front without copying until the final toString.
    QStringView remaining(reasoning);
    for (const ChatOperation& operation : operations) {
        // A step whose reasoning does not match here is passed over without consuming anything, so
        // later steps can still match. With "A\n\nB" and steps X and A, X is skipped, A is removed
        // and "B" remains.
        if (!operation.reasoning() || operation.reasoning()->isEmpty() || !remaining.startsWith(*operation.reasoning()))
            continue;
        remaining = remaining.mid(operation.reasoning()->size());
        // The separator after a removed part has to go as well, or the next step's reasoning would
        // not be found at the front.
        qsizetype skip = 0;
        while (skip < remaining.size() && (remaining[skip].isSpace() || remaining[skip] == QChar(0x2028)
                                           || remaining[skip] == QChar(0x2029) || remaining[skip] == QChar(0x85)))
            ++skip;
        remaining = remaining.mid(skip);
    }
    return remaining.toString();
}

}  // namespace LiveTurnStatus
