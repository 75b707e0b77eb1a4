/*
 * Exchanges batches of git commands and their results with a runner process over its pipes.
 * request() encodes a batch for the child's input, State::take() collects the output and has
 * parse() cut whole records from it, and run() sleeps on a promise until the records are there or
 * the child ends. It then sorts the records into outcomes by index. start() must come before
 * run(), and batches must not overlap, since the expected count, the records and the promise
 * belong to the current batch. A deadline, a cancellation or excess output kills the process group
 * and closes the session for good.
 */
#include "projects/git/GitRunner.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/RawName.h"
#include "platform/AppLayout.h"
#include "platform/GitCommand.h"
#include "projects/process/ProjectProcess.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <cmath>
#include <csignal>
#include <limits>

namespace gitrunner {

namespace {

// The launcher's own time beyond the longest command's.
constexpr double kLauncherSlackSeconds = 5;

// Rounds up so that a tiny timeout does not become zero: 0.0004 s gives 1 ms. Negative values give
// 0, and large ones stop at the largest int.
qint64 milliseconds(double seconds)
{
    const double ms = std::ceil(std::max(0.0, seconds) * 1000.0);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : qint64(ms);
}

// A decimal number of at most 18 digits, or nullopt.
std::optional<qint64> decimal(QByteArrayView text)
{
    // Eighteen digits fit a qint64, so the sum below cannot overflow. Signs and spaces are
    // refused, while leading zeros pass.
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
    // A folder can carry the execute bit too, hence the test for a file.
    return !path.isEmpty() && info.isFile() && info.isExecutable() ? path : QString();
}

// State::take() derives its own bound from these same two limits, so they must stay in step.
QStringList arguments(const QString& git)
{
    return {git, QString::number(ProjectProcess::kMaxOutputBytes), QString::number(ProjectProcess::kMaxErrorBytes)};
}

// Fields are decimal numbers or raw bytes, each ended by a zero. One command "status" with 2 s
// gives 1, 2000, 2, git's path, status.
QByteArray request(const QString& git, const QList<Command>& commands)
{
    QByteArray out;
    const auto field = [&](const QByteArray& text) {
        out += text;
        out += '\0';
    };
    field(QByteArray::number(commands.size()));
    for (const Command& command : commands) {
        field(QByteArray::number(milliseconds(command.timeoutSeconds)));
        // One more than the arguments, for git itself.
        field(QByteArray::number(command.arguments.size() + 1));
        field(QFile::encodeName(git));
        for (const QString& argument : command.arguments) {
            // Cut at a NUL as a program's argument is; it never shifts the fields after it.
            QByteArray bytes = rawname::encoded(argument);
            if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
                bytes.truncate(nul);
            field(bytes);
        }
    }
    return out;
}

// A record is a line of seven fields followed by its two bodies. For "0 x 0 5 0 0 0\nhello" the
// line takes 14 bytes and the output 5, so used becomes 19 and errors stay empty.
QList<Record> parse(const QByteArray& bytes, qsizetype count, qsizetype* used)
{
    QList<Record> out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // An unfinished line leaves at on the start of its record, so the caller can keep those
        // bytes and try again with more.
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
        // The index is checked here because run() uses it directly to address its lists.
        if (!index || *index >= count || !status || *status > std::numeric_limits<qint32>::max() || !outputSize ||
            !errorsSize || !flags)
            break;
        const qsizetype body = newline + 1;
        // Subtracting from what remains avoids adding two large sizes. A body that has not fully
        // arrived ends the loop like an unfinished line.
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
    if (used)
        *used = at;
    return out;
}

struct Session::State {
    ChildProcess child;
    QByteArray framed;  // not parsed yet
    // Gathered over the whole session, not per batch: this is the launcher's own standard error,
    // while a command's arrives inside its record.
    ProjectProcess::KeptBytes errors;
    qsizetype expected = 0;
    QList<Record> records;
    bool stopped = false;
    bool overflow = false;
    std::shared_ptr<QPromise<void>> waiter;

    // Record arrival, exit and end of output can all call this for one batch, so the promise is
    // finished just once. Before the first batch there is no waiter.
    void wake()
    {
        if (waiter && !waiter->future().isFinished())
            waiter->finish();
    }
    // Does nothing once the child has exited and its output has ended. The waiting run() is not
    // woken here but by the child's finished or outputClosed signal.
    void stop()
    {
        if (stopped || (child.exitStatus() && child.outputEnded()))
            return;
        // Closes the session to later batches, so output of a killed one cannot mix with theirs.
        stopped = true;
        child.signalGroup(SIGKILL);
        child.closeOutput();
    }
    void take(QByteArrayView chunk)
    {
        // A batch's records at their limits; more is not the runner's.
        const qsizetype most =
            std::max<qsizetype>(expected, 1) * (ProjectProcess::kMaxOutputBytes + ProjectProcess::kMaxErrorBytes + 128) + 1024;
        framed.append(chunk);
        qsizetype used = 0;
        const QList<Record> found = parse(framed, expected, &used);
        // What stays is the start of a record still arriving, completed by a later chunk.
        framed.remove(0, used);
        records.append(found);
        if (framed.size() > most) {
            overflow = true;
            stop();
        }
        if (records.size() >= expected)
            wake();
    }
};

Session::Session() : m_state(std::make_unique<State>())
{
    // The handlers can hold a plain pointer because the child is itself a member of State and does
    // not outlive it.
    State* state = m_state.get();
    state->child.setOutputHandler([state](QByteArrayView chunk) { state->take(chunk); });
    state->child.setErrorHandler([state](QByteArrayView chunk) { state->errors.append(chunk, ProjectProcess::kMaxErrorBytes); });
    QObject::connect(&state->child, &ChildProcess::finished, &state->child, [state] { state->wake(); });
    QObject::connect(&state->child, &ChildProcess::outputClosed, &state->child, [state] { state->wake(); });
}

// Defined here because State is complete only in this file.
Session::~Session() = default;

void Session::start(QString executable, QStringList arguments, QString directory, ChildEnvironment environment)
{
    ChildProcess::Launch launch{executable, arguments, directory, environment, true};
    launch.inputPipe = true;
    m_state->child.start(launch);
}

// Ended output counts as closed even while the process lives, since no record could come back.
bool Session::isOpen() const
{
    return m_state->child.isRunning() && !m_state->stopped && !m_state->child.outputEnded() && m_state->child.inputFd() >= 0;
}

QCoro::Task<QList<projectgit::Outcome>> Session::run(QList<Command> commands, CancellationToken cancellation)
{
    State& state = *m_state;
    QList<projectgit::Outcome> outcomes(commands.size());
    // The runner answers an empty batch with nothing.
    if (commands.isEmpty())
        co_return outcomes;
    // Nothing has been sent yet, so the session stays open for another batch.
    if (cancellation.isCancelled()) {
        for (projectgit::Outcome& outcome : outcomes)
            outcome.error = std::make_exception_ptr(Cancelled());
        co_return outcomes;
    }
    // The batch state must be ready before the write, as records can arrive while it is still
    // awaited.
    state.expected = commands.size();
    state.records.clear();
    state.waiter = std::make_shared<QPromise<void>>();
    state.waiter->start();
    double longest = 0;
    for (const Command& command : commands)
        longest = std::max(longest, command.timeoutSeconds);
    // The commands run side by side, so the longest timeout counts and not the sum: 10 s and 30 s
    // give a deadline of 35 s.
    Clock& clock = Clock::current();
    const Clock::TimerId deadline =
        clock.schedule(milliseconds(longest + kLauncherSlackSeconds), [&state] { state.stop(); });
    CancellationToken::Registration onCancel = cancellation.onCancel([&state] { state.stop(); });
    const std::shared_ptr<QPromise<void>> waiter = state.waiter;
    if (isOpen() && !co_await state.child.writeInput(request(gitcommand::executable(), commands)))
        state.wake();
    // A session that closed before this call sends no further signal, and without this wake the
    // wait below would not end.
    if (!isOpen())
        state.wake();
    co_await waiter->future();
    // The output can end before the exit is known. The short wait gets the status used below for
    // commands without a record.
    if (state.records.size() < state.expected && !state.child.exitStatus())
        co_await state.child.waitExited(1000);
    // Both callbacks stop the session, so they must be gone before the next batch or a late one
    // would kill it.
    clock.cancel(deadline);
    onCancel.reset();

    QList<bool> given(commands.size(), false);
    for (const Record& record : std::as_const(state.records)) {
        // The first record for an index wins.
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
        // Exited and signalled commands both come here, and the letter that tells them apart is
        // not passed on.
        default:
            outcome.result = ProjectProcess::resultOf(record.status, record.output, record.outputCut, record.errors,
                                                      record.errorsCut);
        }
    }
    // Requires a stop as well, so a token cancelled after the last record changes nothing.
    // Commands that already have a record keep their result even when the batch was cancelled.
    const bool cancelled = state.stopped && cancellation.isCancelled();
    const int launcher = state.child.exitStatus().value_or(-1);
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        if (given[i])
            continue;
        if (cancelled)
            outcomes[i].error = std::make_exception_ptr(Cancelled());
        else if (state.stopped && !state.overflow)
            outcomes[i].error = std::make_exception_ptr(WorkspaceError(QStringLiteral("命令执行超时。")));
        else
            outcomes[i].result =
                ProjectProcess::resultOf(launcher == 0 ? -1 : launcher, {}, false, state.errors.bytes, state.errors.cut);
    }
    state.records.clear();
    co_return outcomes;
}

}  // namespace gitrunner
