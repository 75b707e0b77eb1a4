/*
 * Looks programs up on PATH and runs one synchronously with QProcess, collecting what it writes in
 * a Result. Environment, folder and channels are set before the start; then short waits alternate
 * with reads until the child ends, the deadline passes or the output outgrows its cap. The exit
 * code and crash flag are filled in only for a child that ended by itself within the cap, so
 * timedOut and overCap are to be looked at first.
 */
#include "platform/CapturedRun.h"

#include "base/Errors.h"
#include "base/RawName.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace capturedrun {

std::optional<QString> find(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

Result run(const QString& program, const QStringList& arguments, int timeoutMs, qsizetype outputCap,
           const QByteArray& input, const QString& folder, bool errors, const std::optional<ChildEnvironment>& environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (environment) {
        QProcessEnvironment variables;
        for (auto it = environment->cbegin(); it != environment->cend(); ++it)
            variables.insert(it.key(), it.value());
        process.setProcessEnvironment(variables);
    }
    if (rawname::hasRawBytes(folder)) {
        // The toolkit would name the folder by its UTF-8 text: the child goes to its very bytes, or runs nothing.
        const QByteArray bytes = rawname::encoded(folder);
        process.setChildProcessModifier([bytes] {
            if (::chdir(bytes.constData()) != 0)
                ::_exit(127);
        });
    } else if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    // Without input the child reads end of file at once instead of waiting on a pipe.
    if (input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    if (!errors)
        process.setStandardErrorFile(QProcess::nullDevice());
    process.start(input.isEmpty() ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    if (!process.waitForStarted(10000))
        throw WorkspaceError(QStringLiteral("无法启动 %1。").arg(program.section(u'/', -1)));
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    Result result;
    const QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            result.timedOut = true;
            break;
        }
        // Waits of at most 200 ms bring the loop back to the deadline, and reading on each pass
        // checks the cap while the output grows.
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        result.output += process.readAllStandardOutput();
        if (result.output.size() > outputCap) {
            result.overCap = true;
            break;
        }
    }
    // Stopped early: exitCode stays -1 and the output keeps what was read so far.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.output += process.readAllStandardOutput();
    if (errors)
        result.output += process.readAllStandardError().left(outputCap);
    // Both streams count together here: with a cap of 100, 80 bytes of output and 30 of errors set
    // overCap.
    if (result.output.size() > outputCap) {
        result.overCap = true;
        return result;
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    return result;
}

}  // namespace capturedrun
