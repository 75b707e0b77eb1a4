#include "base/IcuRegex.h"
#include "base/Text.h"
#include "trace/HeuristicText.h"
#include "trace/TaskCheckpoint.h"
#include "trace/TaskRun.h"
#include "trace/TurnMessage.h"

namespace {

// Typed "继续" alone: no attached text, no images.
bool isBareContinue(const TurnMessage& message)
{
    return message.fromUser && text::trimmed(message.editableText) == u"继续" && !message.hasAttachedTextBlock()
        && !message.hasImages();
}

const TaskRun* matchingRun(const TurnMessage& message, const QUuid& conversation,
                           const std::optional<QUuid>& excluding, const TaskRuns& runs)
{
    for (const TaskRun& run : runs)
        if (run.conversation == conversation && (!excluding || run.id != *excluding) && run.requestID
            && *run.requestID == message.id && run.requestVersionOrOne() == message.versionOrOne()
            && !run.statusQuery)
            return &run;
    return nullptr;
}

QString kindLabel(TaskCheckpoint::Kind kind)
{
    switch (kind) {
    case TaskCheckpoint::Kind::edit: return QStringLiteral("编辑文件");
    case TaskCheckpoint::Kind::write: return QStringLiteral("写入文件");
    case TaskCheckpoint::Kind::build: return QStringLiteral("构建项目");
    case TaskCheckpoint::Kind::test: return QStringLiteral("运行项目测试");
    case TaskCheckpoint::Kind::deploy: return QStringLiteral("运行部署脚本");
    case TaskCheckpoint::Kind::savedCommand: return QStringLiteral("运行已保存的命令");
    }
    return {};
}

QString outcomeLabel(TaskCheckpoint::Outcome outcome)
{
    switch (outcome) {
    case TaskCheckpoint::Outcome::awaiting: return QStringLiteral("没有取得结果");
    case TaskCheckpoint::Outcome::succeeded: return QStringLiteral("已取得成功回执");
    case TaskCheckpoint::Outcome::failed: return QStringLiteral("未成功");
    case TaskCheckpoint::Outcome::declined: return QStringLiteral("用户未授权");
    }
    return {};
}

}  // namespace

bool TaskCheckpoint::isContinuation(const QString& text)
{
    static const IcuRegex pattern(
        QString::fromUtf8(R"re(^(?:请|帮我)?(?:继续(?:$|[，,。！？!\s]|上次|上一步|刚才|处理|完成|做)|接着(?:上次|刚才|做)|从上次(?:中断|停下)|resume\b|continue\b))re"),
        IcuRegex::CaseInsensitive);
    return pattern.contains(text::trimmed(text));
}

bool TaskCheckpoint::isQuery(const QString& text)
{
    static const QStringList queries{QStringLiteral("上次做到哪了"),   QStringLiteral("上次做到哪一步了"),
                                     QStringLiteral("刚才做到哪了"),   QStringLiteral("查看任务进度"),
                                     QStringLiteral("查看任务进展"),   QStringLiteral("上一项任务进展"),
                                     QStringLiteral("/progress")};
    // White space, line breaks and the five marks are trimmed together, in any mix, in one pass.
    const QStringView marks = u"？?！!。";
    const auto trimmable = [&](QChar c) { return marks.contains(c) || text::isWhiteSpace(c.unicode()); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmable(text[begin]))
        ++begin;
    while (end > begin && trimmable(text[end - 1]))
        --end;
    // No query is long: a longer text is none of them, lowercased or not.
    if (end - begin > 32)
        return false;
    return queries.contains(QStringView(text).mid(begin, end - begin).toString().toLower());
}

std::optional<TaskRun> TaskCheckpoint::previous(const TurnMessages& messages, const QUuid& conversation,
                                                const std::optional<QUuid>& excluding, const TaskRuns& runs)
{
    if (messages.isEmpty())
        return std::nullopt;
    const TurnMessage& last = messages.last();
    const bool lastContinues = last.fromUser && isContinuation(last.editableText);
    if (lastContinues)
        if (auto draft = unfinishedDraft(messages.mid(0, messages.size() - 1), conversation, excluding, runs))
            return draft->run;

    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const TurnMessage& m = messages[i];
        if (!m.fromUser)
            continue;
        const TaskRun* r = matchingRun(m, conversation, excluding, runs);
        if (!r) {
            if (i == messages.size() - 1 || isQuery(m.editableText))
                continue;
            return std::nullopt;
        }
        if (!r->checkpoints.isEmpty())
            return *r;
        if (!lastContinues)
            return std::nullopt;
        if (r->draftToResume())
            return *r;
        if (!gatewayShellReceipts(*r).isEmpty())
            return *r;
        const bool interruptedReply = std::any_of(messages.begin(), messages.end(), [&](const TurnMessage& msg) {
            return msg.runID && *msg.runID == r->id && msg.interrupted;
        });
        if (isGatewayFailure(*r) && r->operations.isEmpty() && r->steps.size() <= 1 && isBareContinue(m)
            && !interruptedReply)
            continue;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<TaskCheckpoint::DraftReply> TaskCheckpoint::unfinishedDraft(const TurnMessages& messages,
                                                                          const QUuid& conversation,
                                                                          const std::optional<QUuid>& excluding,
                                                                          const TaskRuns& runs)
{
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const TurnMessage& m = messages[i];
        if (m.fromUser) {
            if (isBareContinue(m))
                continue;
            return std::nullopt;
        }
        if (!m.runID || (excluding && *excluding == *m.runID))
            return std::nullopt;
        const auto run = std::find_if(runs.begin(), runs.end(), [&](const TaskRun& r) {
            return r.id == *m.runID && r.conversation == conversation;
        });
        if (run == runs.end() || !run->requestID)
            return std::nullopt;
        const auto request = std::find_if(messages.begin(), messages.end(), [&](const TurnMessage& q) {
            return q.fromUser && q.id == *run->requestID;
        });
        if (request == messages.end() || request->versionOrOne() != run->requestVersionOrOne())
            return std::nullopt;
        if (!m.interrupted && run->draftToResume())
            return DraftReply{m, *run};
        if (run->status == u"失败" && run->operations.isEmpty() && run->checkpoints.isEmpty() && !m.interrupted)
            continue;
        return std::nullopt;
    }
    return std::nullopt;
}

QString TaskCheckpoint::report(const TaskRun& run)
{
    QStringList lines{QStringLiteral("上次任务状态为「") + run.status + QStringLiteral("」。以下是最近记录的工程操作。")};
    const qsizetype from = std::max<qsizetype>(0, run.checkpoints.size() - 12);
    for (qsizetype i = from; i < run.checkpoints.size(); ++i)
        lines.append(QStringLiteral("· ") + kindLabel(run.checkpoints[i].kind) + QStringLiteral(" · ")
                     + outcomeLabel(run.checkpoints[i].outcome));
    lines.append(gatewayShellReceipts(run));
    QString text = lines.join(u'\n');
    if (std::any_of(run.checkpoints.begin(), run.checkpoints.end(),
                    [](const TaskCheckpoint& c) { return c.kind == Kind::deploy; }))
        text += QStringLiteral("\n部署脚本的记录不代表线上服务已经可用。");
    return text;
}
