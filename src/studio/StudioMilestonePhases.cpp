/*
 * Condenses a turn's operation records into a short list of phases. One pass over the rows, in
 * order, gathers the paths read, the latest check and whether files changed after it; a
 * verification run by hand is then laid over that result. The changed files are counted
 * separately, and the verification phase comes last. The order of the rows matters, since a change
 * makes only an earlier check stale.
 */
#include "studio/StudioMilestonePhases.h"

#include "base/IcuRegex.h"
#include "store/AppliedFileSteps.h"
#include "trace/TurnChangedFiles.h"

#include <QSet>

namespace studiomilestones {

namespace {

using Phase = StudioMilestonePhase;

// Whole words only: "npm run build" matches, "rebuild" does not. An underscore is a word
// character, so build_project does not match either and is compared separately in counts().
bool namesCheckWord(const QString& detail)
{
    static const IcuRegex pattern(QStringLiteral("\\b(build|check|lint|typecheck)\\b"));
    return pattern.contains(detail);
}

bool counts(const StudioVerification& v, const ChatOperation& op)
{
    return v.isAutoVerify || v.isTest || op.title == QStringLiteral("构建项目") || op.detail == QStringLiteral("build_project")
        || namesCheckWord(op.detail);
}

void addReads(const ChatOperation& op, QSet<QString>& reads)
{
    static const QString single = QStringLiteral("read_text_file  ");
    // An explicit path list takes precedence over the paths parsed from the text. The set counts a
    // file once however often it was read.
    if (op.sourceReadPaths) {
        for (const QString& path : *op.sourceReadPaths)
            reads.insert(path);
    } else if (op.detail.startsWith(single)) {
        reads.insert(op.detail.mid(single.size()));
    } else if (op.detail == QStringLiteral("read_multiple_files") && op.targetSummary) {
        for (const QString& path : op.targetSummary->split(QStringLiteral(", ")))
            reads.insert(path);
    }
}

Phase verificationPhase(const std::optional<StudioVerification>& latest, bool changed)
{
    if (!latest)
        return {QStringLiteral("尚未验证"), Phase::State::pending};
    // A change after the check outweighs its result, so even a failed check shows as waiting to be
    // run again.
    if (changed)
        return {QStringLiteral("待重新验证"), Phase::State::pending};
    const StudioVerification& v = *latest;
    const bool exitZero = v.operation.exitCode && *v.operation.exitCode == 0;
    const bool failed = v.failed();
    if (v.isAutoVerify)
        return {v.summary(), failed ? Phase::State::failed : exitZero ? Phase::State::done : Phase::State::pending};
    QString title;
    if (failed)
        title = v.isTest ? QStringLiteral("测试待修复") : QStringLiteral("构建未通过");
    else if (v.isTest || !exitZero)
        title = v.summary();
    else
        title = QStringLiteral("构建通过");
    Phase::State state = Phase::State::pending;
    // Exit code 0 is not enough for a test run that reports zero tests: it stays pending. An
    // unknown test count does not hold it back.
    if (failed)
        state = Phase::State::failed;
    else if (exitZero && (!v.testCount || *v.testCount != 0))
        state = Phase::State::done;
    return {title, state};
}

}  // namespace

QList<StudioMilestonePhase> phases(const QList<ChatOperation>& rows, const std::optional<QUrl>& directory,
                                   const std::optional<StudioVerification>& manual)
{
    std::optional<StudioVerification> latest;
    bool changed = false;
    // Right after a check: what the check's own run wrote follows it.
    bool ownWrites = false;
    QSet<QString> reads;
    for (const ChatOperation& op : rows) {
        // Only file steps directly after a check count as its own writes; the first other row ends
        // this. In check, write, read, write, the first write leaves the check valid and the
        // second makes it stale.
        const bool checkWrote = ownWrites && appliedfilesteps::isStep(op);
        ownWrites = checkWrote;
        if (StudioVerification::isCommand(op)) {
            StudioVerification v(op);
            if (counts(v, op)) {
                latest = std::move(v);
                changed = false;
                ownWrites = true;
            }
        }
        if (op.state) {
            // A row whose state is not applied adds neither a change nor reads. A row without a
            // state cannot mark a change, but its reads count.
            if (*op.state != ChatOperation::State::applied)
                continue;
            if (op.codePreview && !checkWrote)
                changed = true;
        }
        addReads(op, reads);
    }
    if (manual) {
        // A manual test or automatic check replaces the one from the rows, staleness included.
        // Another manual command can only mark the present one stale.
        if (manual->isTest || manual->isAutoVerify) {
            latest = manual;
            changed = manual->outdated;
        } else if (manual->outdated) {
            changed = true;
        }
    }
    const qsizetype files = turnchangedfiles::from(rows, directory).size();
    if (files == 0 && !latest)
        return {};
    QList<Phase> list;
    if (!reads.isEmpty())
        list.append({QStringLiteral("探查 %1 个源码文件").arg(reads.size()), Phase::State::done});
    if (files > 0)
        list.append({QStringLiteral("变更 %1 个文件").arg(files), Phase::State::done});
    list.append(verificationPhase(latest, changed));
    return list;
}

}  // namespace studiomilestones
