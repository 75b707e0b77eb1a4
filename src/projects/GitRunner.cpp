/*
 * Runs a batch of git commands through one launched child and turns its framed output into one
 * outcome per command. arguments() flattens the batch into an argument list, run() starts the
 * child and gathers its output in memory, and parse() splits that into records once the child has
 * finished. Records are matched to commands by index, not by position. A command left without a
 * record gets its outcome from how the whole run ended: cancelled, out of time, or the child's own
 * exit.
 */
#include "projects/GitRunner.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "platform/AppLayout.h"
#include "platform/GitCommand.h"
#include "projects/ProjectProcess.h"

#include <QFileInfo>

#include <cmath>
#include <csignal>
#include <limits>

namespace gitrunner {

namespace {

// The launcher's own time beyond the longest command's.
constexpr double kLauncherSlackSeconds = 5;

// Rounds up, so a tiny positive time does not become 0: 0.0004 s gives 1 ms. Negative times give
// 0, and times too long for an int are capped at its maximum.
qint64 milliseconds(double seconds)
{
    const double ms = std::ceil(std::max(0.0, seconds) * 1000.0);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : qint64(ms);
}

// A decimal number of at most 18 digits, or nullopt.
std::optional<qint64> decimal(QByteArrayView text)
{
    // Eighteen digits stay below 10^18, which fits a qint64, so the loop below needs no overflow
    // check.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

QString program()
{
    const QString path = AppLayout::current().gitRunner;
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable() ? path : QString();
}

// After the git path, the two limits and the command count come each command's timeout, word count
// and words. "status" with 2 s adds 2000, 2, git, status; the count includes git itself, hence the
// + 1.
QStringList arguments(const QString& git, const QList<Command>& commands)
{
    QStringList out{git, QString::number(ProjectProcess::kMaxOutputBytes), QString::number(ProjectProcess::kMaxErrorBytes),
                    QString::number(commands.size())};
    for (const Command& command : commands) {
        out << QString::number(milliseconds(command.timeoutSeconds)) << QString::number(command.arguments.size() + 1)
            << git;
        out.append(command.arguments);
    }
    return out;
}

// A record is a header line of seven fields, then the output bytes and the error bytes with
// nothing between them. "0 x 0 5 0 0 0" followed by "hello" is command 0, exited with 0, five
// bytes of output, no errors, neither cut.
QList<Record> parse(const QByteArray& bytes, qsizetype count)
{
    QList<Record> out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', at);
        if (newline < 0)
            break;
        const QList<QByteArray> fields = bytes.mid(at, newline - at).split(' ');
        if (fields.size() != 7 || fields[1].size() != 1 || !QByteArrayView("xste").contains(fields[1][0]))
            break;
        const std::optional<qint64> index = decimal(fields[0]);
        const std::optional<qint64> status = decimal(fields[2]);
        const std::optional<qint64> outputSize = decimal(fields[3]);
        const std::optional<qint64> errorsSize = decimal(fields[5]);
        const bool flags = (fields[4] == "0" || fields[4] == "1") && (fields[6] == "0" || fields[6] == "1");
        // run() uses the index to address its lists unchecked, so it must be below count here; the
        // bound on status keeps the cast to qint32 exact.
        if (!index || *index >= count || !status || *status > std::numeric_limits<qint32>::max() || !outputSize ||
            !errorsSize || !flags)
            break;
        const qsizetype body = newline + 1;
        // A record whose bytes did not all arrive, as when the child was killed while writing, is
        // dropped whole rather than returned shortened.
        if (*outputSize > bytes.size() - body || *errorsSize > bytes.size() - body - *outputSize)
            break;
        Record record;
        record.index = *index;
        record.end = fields[1][0];
        record.status = qint32(*status);
        record.output = bytes.mid(body, *outputSize);
        record.outputCut = fields[4] == "1";
        record.errors = bytes.mid(body + *outputSize, *errorsSize);
        record.errorsCut = fields[6] == "1";
        out.append(std::move(record));
        at = body + *outputSize + *errorsSize;
    }
    return out;
}

// The parameters are taken by value because the coroutine still uses them after the co_await, when
// the caller's own objects may be gone.
QCoro::Task<QList<projectgit::Outcome>> run(QString executable, QStringList arguments, QString directory,
                                            ChildEnvironment environment, QList<Command> commands,
                                            CancellationToken cancellation)
{
    QList<projectgit::Outcome> outcomes(commands.size());
    if (cancellation.isCancelled()) {
        for (projectgit::Outcome& outcome : outcomes)
            outcome.error = std::make_exception_ptr(Cancelled());
        co_return outcomes;
    }
    // Every record at its limits; more is not the runner's.
    const qsizetype most =
        commands.size() * (ProjectProcess::kMaxOutputBytes + ProjectProcess::kMaxErrorBytes + 128) + 1024;
    QByteArray framed;
    bool overflow = false;
    QByteArray errors;
    bool errorsCut = false;
    ChildProcess child;
    bool stopped = false;
    // Shared by the output limit, the deadline and the cancellation; the first call wins. Once the
    // child has exited and its output has ended, stopped stays false, so a late call cannot turn a
    // finished run into a timed out or cancelled one.
    auto stop = [&] {
        if (stopped || (child.exitStatus() && child.outputEnded()))
            return;
        stopped = true;
        child.signalGroup(SIGKILL);
        child.closeOutput();
    };
    child.setOutputHandler([&](QByteArrayView chunk) {
        // The chunk that would pass the limit is dropped whole. Records already complete in framed
        // are still parsed afterwards.
        if (framed.size() + chunk.size() > most) {
            overflow = true;
            stop();
            return;
        }
        framed.append(chunk);
    });
    child.setErrorHandler([&](QByteArrayView chunk) {
        // Keeps the beginning of the launcher's errors: with room for 10 bytes, a chunk of 30 adds
        // its first 10 and sets errorsCut.
        const qsizetype room = ProjectProcess::kMaxErrorBytes - errors.size();
        if (room < chunk.size())
            errorsCut = true;
        if (room > 0)
            errors.append(chunk.first(std::min(room, chunk.size())));
    });
    try {
        child.start({executable, arguments, directory, environment, true});
    } catch (...) {
        for (projectgit::Outcome& outcome : outcomes)
            outcome.error = std::current_exception();
        co_return outcomes;
    }
    // The commands run at the same time, so the longest timeout bounds them all, not the sum: 10 s
    // and 30 s give a deadline of 35 s.
    double longest = 0;
    for (const Command& command : commands)
        longest = std::max(longest, command.timeoutSeconds);
    Clock& clock = Clock::current();
    const Clock::TimerId deadline = clock.schedule(milliseconds(longest + kLauncherSlackSeconds), stop);
    CancellationToken::Registration onCancel = cancellation.onCancel(stop);
    co_await child.waitFinished();
    // The timer and the registration hold stop, which refers to locals of this coroutine, so both
    // are withdrawn before it ends.
    clock.cancel(deadline);
    onCancel.reset();

    const QList<Record> records = parse(framed, commands.size());
    QList<bool> given(commands.size(), false);
    for (const Record& record : records) {
        // The first record for a command counts; a repeated index is ignored.
        if (given[record.index])
            continue;
        given[record.index] = true;
        projectgit::Outcome& outcome = outcomes[record.index];
        switch (record.end) {
        case 't':
            outcome.error = std::make_exception_ptr(WorkspaceError(QStringLiteral("命令执行超时。")));
            break;
        case 'e':
            outcome.error =
                std::make_exception_ptr(FileError(QStringLiteral("启动"), gitcommand::executable(), record.status));
            break;
        default:
            outcome.result = ProjectProcess::resultOf(record.status, record.output, record.outputCut, record.errors,
                                                      record.errorsCut);
        }
    }
    const bool cancelled = stopped && cancellation.isCancelled();
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        if (given[i])
            continue;
        // Cancellation is tested before the deadline. An overflow also sets stopped but goes to
        // the last branch, where an exit of 0 becomes -1 so that a command without a record does
        // not look successful; an exit of 3 stays 3.
        if (cancelled)
            outcomes[i].error = std::make_exception_ptr(Cancelled());
        else if (stopped && !overflow)
            outcomes[i].error = std::make_exception_ptr(WorkspaceError(QStringLiteral("命令执行超时。")));
        else
            outcomes[i].result = ProjectProcess::resultOf(
                child.exitStatus().value_or(-1) == 0 ? -1 : child.exitStatus().value_or(-1), {}, false, errors, errorsCut);
    }
    co_return outcomes;
}

}  // namespace gitrunner
