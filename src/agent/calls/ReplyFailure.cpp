/*
 * Sorts a failed model request into a case and words the message for it from a snapshot of what
 * had arrived. classify picks the case from the exception, resumes decides whether a draft is
 * carried on, and the message builders add the time-out detail or the kept draft to the error
 * text.
 */
#include "agent/calls/ReplyFailure.h"

#include "base/Errors.h"
#include "provider/ConnectionError.h"

#include <QStringList>

namespace replyfailure {

Case classify(const std::exception_ptr& error, bool hasDraft)
{
    try {
        // Rethrowing is how the stored exception's type is found. The pointer must not be null, as
        // rethrowing a null one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const ConnectionError& connection) {
        // Tested first so that a time-out with a draft becomes cutOff, while one without a draft
        // falls through to timeout. An interrupted stream is cutOff either way.
        if (connection.isInterruptedStream() || (connection.isTimeout() && hasDraft))
            return Case::cutOff;
        if (connection.isTransientGateway() && !connection.isTimeout())
            return Case::gateway;
        if (connection.isTimeout())
            return Case::timeout;
        return Case::other;
    } catch (...) {
        return Case::other;
    }
}

QString timeoutDetail(const Moment& moment)
{
    static const QString receivingFile = QStringLiteral("中断时正在接收文件内容。本次未执行的代码草稿可在过程记录中查看。");
    // The first match wins. Arriving arguments beside another draft with a preview give the file
    // text, so that pair is tested before the arguments alone.
    if (moment.preparingPreview)
        return receivingFile;
    if (moment.toolProgress && moment.otherDraftWithPreview)
        return receivingFile;
    if (moment.toolProgress)
        return QStringLiteral("中断时正在接收操作参数，该次调用尚未执行。");
    if (moment.otherDraftWithPreview)
        return receivingFile;
    // Earlier operations outrank thoughts and partial text: a run that has both reports only the
    // operations.
    if (moment.runHasOperations)
        return QStringLiteral("中断发生在等待模型继续回复时。此前的操作结果可在过程记录中查看。");
    if (moment.liveReasoning || moment.streamedThought)
        return QStringLiteral("中断前已收到思考记录，尚未开始工具操作。");
    if (!moment.partialAnswer.isEmpty())
        return QStringLiteral("中断前已收到部分正文。");
    return QStringLiteral("本轮还没有收到模型内容。");
}

QString draftKept(const InterruptedFileDraft& draft)
{
    return QStringLiteral("「") + draft.preview.fileName + QStringLiteral("」的草稿已保留，可继续任务。");
}

QString resumingNote(const InterruptedFileDraft& draft)
{
    return QStringLiteral("代码传输中断，已保留 ") + draft.preview.fileName + QStringLiteral(" 的草稿，正在恢复");
}

bool resumes(const Moment& moment, const Resumption& turn)
{
    return moment.draft && !turn.toolsWithheld && !turn.autoResumeBlocked && turn.toolsOn && !turn.chromeSession &&
           !turn.groupRole;
}

QString cutOffMessage(const QString& errorMessage, const Moment& moment, const std::optional<QString>& savedFiles)
{
    QStringList lines{errorMessage};
    if (moment.draft)
        lines.append(draftKept(*moment.draft));
    if (savedFiles)
        lines.append(*savedFiles);
    return lines.join(u'\n');
}

QString timeoutMessage(const QString& errorMessage, const Moment& moment)
{
    return errorMessage + QStringLiteral("\n") + timeoutDetail(moment);
}

bool keepsAnswer(const Moment& moment)
{
    return !moment.partialAnswer.isEmpty() && !moment.toolProgress && !moment.draft;
}

}  // namespace replyfailure
