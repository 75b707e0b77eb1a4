#include "ui/live/LiveTurnProgressModel.h"

#include "base/Text.h"
#include "trace/InlineThinkParser.h"
#include "trace/LiveThoughtHeadline.h"
#include "trace/ToolTraits.h"
#include "ui/reply/ReplyElicitationParser.h"

namespace EngineeringSteps {

bool isEngineeringTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::engineering);
}

bool isEngineeringStep(const ChatOperation& op)
{
    if (op.isShell == true || op.codePreview)
        return true;
    const qsizetype gap = op.detail.indexOf(QStringLiteral("  "));
    return isEngineeringTool(gap < 0 ? op.detail : op.detail.left(gap));
}

QList<ChatOperation> recent(const QList<ChatOperation>& completed, const std::optional<ChatOperation>& current,
                            bool hasPendingTool)
{
    QList<ChatOperation> candidates = completed;
    if (current)
        candidates.append(*current);
    const qsizetype limit = hasPendingTool ? 2 : 3;
    QList<ChatOperation> out;
    for (qsizetype i = candidates.size() - 1; i >= 0 && out.size() < limit; --i) {
        if (isEngineeringStep(candidates[i]))
            out.prepend(candidates[i]);
    }
    return out;
}

}  // namespace EngineeringSteps

namespace {

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isShortReply(const QString& text)
{
    if (text.isEmpty() || text.contains(QStringLiteral("```")))
        return false;
    // More than 180 characters when 180 of them end before the text does.
    if (text.size() > 180 && text::graphemeOffset(text, 180) < text.size())
        return false;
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

QString stripEnds(QString text)
{
    auto strip = [](QChar c) { return c == u'\u2026' || c == u'.'; };
    while (!text.isEmpty() && strip(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && strip(text.back()))
        text.chop(1);
    return text;
}

}  // namespace

QString LiveTurnProgressModel::pendingReasoning(const QString& reasoning, const QList<ChatOperation>& rows)
{
    QString rest = reasoning;
    for (const auto& op : rows) {
        if (!op.reasoning() || op.reasoning()->isEmpty() || !rest.startsWith(*op.reasoning()))
            continue;
        rest = rest.mid(op.reasoning()->size());
        qsizetype i = 0;
        while (i < rest.size() && rest[i].isSpace())
            ++i;
        rest = rest.mid(i);
    }
    return rest;
}

LiveTurnProgressModel LiveTurnProgressModel::make(const LiveTurnInput& in, const std::optional<Timestamp>& settledToken)
{
    LiveTurnProgressModel m;
    const auto split = InlineThinkParser::split(in.streamingText);
    m.thought = split.thought;
    m.inUnclosedThink = split.inUnclosedThink;
    m.answerText = ReplyElicitationParser::parse(split.answer, true).cleanBody;

    if (in.toolsAvailable && !in.currentOperation && !in.preparingProgress && isShortReply(m.answerText))
        m.shortReplyTokenAt = in.lastTextTokenAt;
    if (m.shortReplyTokenAt) {
        if (in.pausedAt)
            m.shortReplySettled = in.pausedAt->secondsSince(*m.shortReplyTokenAt) >= kSettleSeconds;
        else
            m.shortReplySettled = settledToken == m.shortReplyTokenAt;
    }

    const QString& r = in.liveReasoning;
    const bool counts = !text::isBlank(r);
    if (m.thought) {
        if (r.endsWith(*m.thought))
            m.reasoningText = counts ? r : QString();
        else
            m.reasoningText = counts ? r + QStringLiteral("\n\n") + *m.thought : *m.thought;
    } else {
        m.reasoningText = counts ? r : QString();
    }

    if (!in.liveNote.isEmpty())
        m.narrationText = ReplyElicitationParser::parse(in.liveNote, true).cleanBody;
    else if (in.preparingProgress || m.shortReplySettled == true)
        m.narrationText = m.answerText;

    m.showsAnswer = !m.answerText.isEmpty() && !in.preparingProgress && !in.currentOperation && !m.inUnclosedThink
                    && m.shortReplySettled != true;
    m.hasTrace = !in.completedRows.isEmpty() || in.currentOperation || in.preparingProgress
                 || !m.reasoningText.isEmpty() || !m.narrationText.trimmed().isEmpty();
    if (in.currentOperation)
        m.livePreview = in.currentOperation->codePreview;
    else if (in.preparingProgress)
        m.livePreview = in.preparingCodePreview;
    m.hasLiveActivity = in.currentOperation || in.preparingProgress;
    if (!in.currentOperation && in.preparingProgress) {
        if (const auto* preparing = in.preparingProgress->as<ReplyProgress::Preparing>()) {
            if (EngineeringSteps::isEngineeringTool(preparing->name))
                m.preparingEngineeringTool = preparing->name;
        }
    }

    // Status line: the first rule that applies.
    const ReplyProgress::Preparing* preparing =
        in.preparingProgress ? in.preparingProgress->as<ReplyProgress::Preparing>() : nullptr;
    if (in.pausedAt) {
        m.statusLine = QStringLiteral("已暂停");
    } else if (m.livePreview) {
        m.statusLine = (m.livePreview->kind == OperationCodePreview::Kind::edit ? QStringLiteral("正在修改 ")
                                                                                 : QStringLiteral("正在编写 "))
                       + m.livePreview->fileName;
    } else if (in.currentOperation) {
        const auto display = in.currentOperation->resolvedDisplay();
        if (display.target && !display.target->isEmpty() && *display.target != QStringLiteral("正在生成参数…"))
            m.statusLine = QStringLiteral("正在") + display.action + QStringLiteral(" · ") + *display.target;
        else
            m.statusLine = QStringLiteral("正在") + display.action;
    } else if (preparing) {
        m.statusLine = ReplyProgress::toolLabel(preparing->name, true);
        if (in.preparingTarget && !in.preparingTarget->isEmpty())
            m.statusLine += QStringLiteral(" · ") + *in.preparingTarget;
    } else if (m.shortReplySettled == true) {
        m.statusLine = QStringLiteral("正在准备操作与生成内容");
    } else if (m.inUnclosedThink) {
        std::optional<bool> fence = in.reasoningEndsInFence;
        if (m.thought) {
            if (!in.reasoningEndsInFence || !in.streamEndsInFence)
                fence.reset();
            else
                fence = *in.reasoningEndsInFence != *in.streamEndsInFence;
        }
        m.statusLine = LiveThoughtHeadline::title(m.reasoningText, fence);
    } else if (!m.showsAnswer && !m.reasoningText.isEmpty()) {
        std::optional<bool> fence;
        if (!m.thought)
            fence = in.reasoningEndsInFence;
        m.statusLine = LiveThoughtHeadline::title(m.reasoningText, fence);
    } else if (!m.showsAnswer) {
        if (!in.fallbackActivity.isEmpty() && in.fallbackActivity != QStringLiteral("等待回复"))
            m.statusLine = stripEnds(in.fallbackActivity);
        else if (!in.completedRows.isEmpty())
            m.statusLine = QStringLiteral("正在整理结果");
        else
            m.statusLine = QStringLiteral("正在思考");
    } else if (in.completedRows.isEmpty()) {
        m.statusLine = QStringLiteral("正在生成回复");
    } else {
        m.statusLine = QStringLiteral("已执行 %1 步 · 正在生成回复").arg(in.completedRows.size());
    }
    return m;
}
