#include "projects/ConfinedCommand.h"

#include "base/Errors.h"
#include "platform/AppPaths.h"
#include "platform/CommandSandbox.h"
#include "platform/GitCommand.h"
#include "projects/ProjectProcess.h"

#include <QFile>
#include <QHash>

#include <climits>
#include <cstdlib>

namespace confinedcommand {

namespace {

std::optional<QString> canonical(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

}  // namespace

QCoro::Task<bool> available(CancellationToken cancellation)
{
    static QHash<QString, bool> known;
    const QString program = commandsandbox::executable();
    if (const auto it = known.constFind(program); it != known.cend())
        co_return *it;
    bool works = false;
    try {
        const ProjectResult probe = co_await ProjectProcess::run(program, commandsandbox::probeArguments(), QStringLiteral("/"), 10,
                                                                 false, ChildEnvironment{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}},
                                                                 cancellation);
        works = probe.status == 0;
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        works = false;
    }
    known.insert(program, works);
    co_return works;
}

QCoro::Task<ProjectResult> run(QString executable, QStringList arguments, QString directory, QStringList writable,
                               double timeoutSeconds, bool captureTerminalTail, CancellationToken cancellation)
{
    const std::optional<QString> folder = canonical(directory);
    if (!folder)
        throw WorkspaceError(QStringLiteral("指定的工作目录不存在：") + directory);
    QStringList bound;
    for (const QString& path : writable) {
        if (const std::optional<QString> resolved = canonical(path); resolved && !bound.contains(*resolved))
            bound.append(*resolved);
    }
    const QString scratch = QString::fromLatin1(commandsandbox::kScratch);
    ChildEnvironment environment = gitcommand::shellEnvironment(ProjectProcess::environment(executable));
    environment.insert(QStringLiteral("HOME"), scratch);
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    ProjectResult result = co_await ProjectProcess::run(
        commandsandbox::executable(), commandsandbox::scopedArguments(bound, apppaths::home(), *folder, executable, arguments),
        *folder, timeoutSeconds, captureTerminalTail, std::move(environment), std::move(cancellation));
    if (showsRefusal(result.output)) {
        if (!result.output.isEmpty() && !result.output.endsWith(u'\n'))
            result.output += u'\n';
        result.output += refusalNote();
    }
    co_return result;
}

bool showsRefusal(const QString& output)
{
    // The system's texts for EROFS, ENETUNREACH and EAI_AGAIN, in English and in the Chinese locale.
    static const QStringList signs{
        QStringLiteral("Read-only file system"), QStringLiteral("Network is unreachable"),
        QStringLiteral("Temporary failure in name resolution"), QStringLiteral("Could not resolve host"),
        QStringLiteral("getaddrinfo EAI_AGAIN"), QStringLiteral("只读文件系统"), QStringLiteral("网络不可达"),
        QStringLiteral("域名解析暂时失败"),
    };
    for (const QString& sign : signs) {
        if (output.contains(sign, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString refusalNote()
{
    return QStringLiteral("（隔离运行拒绝了工作目录之外的写入或网络连接。确有需要时，请说明原因，由用户批准后再运行。）");
}

}  // namespace confinedcommand
