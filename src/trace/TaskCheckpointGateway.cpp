#include "base/IcuRegex.h"
#include "base/Text.h"
#include "trace/TaskCheckpoint.h"
#include "trace/TaskRun.h"

namespace {

// The exit status of a "命令退出码 N" step, when N is a signed 32-bit decimal.
std::optional<int> exitCodeOf(const QString& step)
{
    static const QString lead = QStringLiteral("命令退出码 ");
    if (!step.startsWith(lead))
        return std::nullopt;
    const QString rest = step.mid(lead.size());
    static const IcuRegex decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.contains(rest))
        return std::nullopt;
    bool ok = false;
    const int code = rest.toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

// The first non-empty line of a step.
QString firstLineOf(const QString& step)
{
    qsizetype start = 0;
    while (start < step.size() && step[start] == u'\n')
        ++start;
    const qsizetype end = step.indexOf(u'\n', start);
    return step.mid(start, end < 0 ? -1 : end - start);
}

}  // namespace

bool TaskCheckpoint::isGatewayFailure(const TaskRun& run)
{
    if (run.status != u"失败")
        return false;
    if (run.failedGatewayStatus) {
        static const QList<qint64> gateway{502, 503, 504, 520, 521, 522, 523, 524};
        return gateway.contains(*run.failedGatewayStatus);
    }
    if (run.steps.isEmpty())
        return false;
    const QString line = firstLineOf(run.steps.last());
    if (line.isEmpty())
        return false;
    return line == u"接口请求失败（HTTP 502）。" || line == u"接口请求失败（HTTP 503）。"
        || line == u"模型网关未能从上游取得有效响应（HTTP 502）。" || line == u"模型服务暂时不可用（HTTP 503）。";
}

QStringList TaskCheckpoint::gatewayShellReceipts(const TaskRun& run)
{
    if (!isGatewayFailure(run))
        return {};
    QList<const TaskRun::Operation*> shells;
    for (const TaskRun::Operation& operation : run.operations)
        if (operation.isShell)
            shells.append(&operation);
    QList<int> codes;
    for (const QString& step : run.steps)
        if (const auto code = exitCodeOf(step))
            codes.append(*code);
    if (codes.isEmpty() || codes.size() > shells.size())
        return {};
    if (codes.size() == 1 && shells.size() == 1) {
        static const IcuRegex mkdir(QString::fromUtf8(
            R"re(^(?:/bin/)?mkdir[ \t]+(?:-p[ \t]+)?((?:~/(?:Desktop|Documents)/|/tmp/|\./)?[a-zA-Z][a-zA-Z0-9_-]{0,47})(?:[ \t]+&&[ \t]+echo[ \t]+ok)?$)re"));
        const TaskRun::Operation& shell = *shells.first();
        if (text::graphemeCount(shell.detail) <= 179 && shell.shellTargetShown) {
            const auto match = mkdir.firstMatch(shell.detail);
            if (match && match->start == 0 && match->end == shell.detail.size())
                return {QStringLiteral("· 创建目录 · 目标 ") + match->captured(shell.detail, 1)
                        + QStringLiteral(" · 退出码 ") + QString::number(codes.first())
                        + QStringLiteral("。继续前请先核对该目录和现有文件。")};
        }
    }
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, codes.size() - 12); i < codes.size(); ++i)
        lines.append(QStringLiteral("· 执行终端命令 · 退出码 ") + QString::number(codes[i]));
    return lines;
}
