/*
 * Builds the text shown when a run fails, one fact per line: the error, then what the last command
 * did, then which files were saved. The saved-files line comes in as an argument, in the form that
 * savedFilesAfterInterruption returns.
 */
#include "trace/GatewayFailureReport.h"

#include "base/IcuRegex.h"

#include <QFileInfo>
#include <QStringList>

qint64 GatewayFailureReport::operationsOf(const QList<TaskRun::Operation>& operations,
                                          const std::optional<QUuid>& speaker)
{
    return std::count_if(operations.begin(), operations.end(),
                         [&](const TaskRun::Operation& operation) { return operation.speakerID == speaker; });
}

QString GatewayFailureReport::text(const QString& errorMessage, const TaskRun* run,
                                   const std::optional<QString>& savedFiles)
{
    if (!run)
        return errorMessage;
    QStringList lines{errorMessage};
    const bool acted = !run->operations.isEmpty();
    if (acted) {
        static const QString lead = QStringLiteral("命令退出码 ");
        static const IcuRegex decimal(QStringLiteral("^[+-]?[0-9]+$"));
        std::optional<QString> code;
        // The exit code is taken from the last step only when the last operation was a shell
        // command; otherwise the general sentence is used.
        if (run->operations.last().isShell && !run->steps.isEmpty() && run->steps.last().startsWith(lead)) {
            const QString rest = run->steps.last().mid(lead.size());
            bool ok = false;
            const qlonglong value = rest.toLongLong(&ok);
            // The pattern admits only an optional sign and ASCII digits, and ok rejects values
            // beyond 64 bits. Printing the number again turns "+007" into "7".
            if (decimal.contains(rest) && ok)
                code = QString::number(value);
        }
        lines.append(code ? QStringLiteral("上一条终端命令已执行（退出码 ") + *code + QStringLiteral("）。")
                          : QStringLiteral("中断发生在等待模型继续回复时，已执行的操作可在过程记录中查看。"));
    }
    if (savedFiles)
        lines.append(*savedFiles);
    else if (acted)
        lines.append(QStringLiteral("本轮还没有已确认写入的交付文件。"));
    return lines.join(u'\n');
}

std::optional<QString> GatewayFailureReport::savedFilesAfterInterruption(const QList<DeliveredFile>& files,
                                                                         const QUuid& conversation,
                                                                         const QUuid& runID)
{
    QStringList names;
    // An entry without a conversation or run never matches, and a path that is now missing or a
    // folder is left out.
    for (const DeliveredFile& file : files)
        if (file.conversation == conversation && file.runID == runID && QFileInfo(file.path).isFile())
            names.append(QFileInfo(file.path).fileName());
    if (names.isEmpty())
        return std::nullopt;
    return QStringLiteral("本轮已保存 ") + names.join(QStringLiteral("、")) + QStringLiteral("。");
}
