/*
 * Runs a project's test commands one after another per scope and keeps their records in memory.
 * `start` marks the scope active, stores a cancellation token and launches the coroutine
 * `runTests`, which looks the commands up on a worker thread, awaits each one and passes its
 * records to `record`. `stop`, `cancelAll` and the destructor only cancel tokens; the coroutine
 * itself writes the final record and clears the scope. Since it can outlive the object, it checks
 * the shared alive flag after its waits before touching members.
 */
#include "studio/StudioTestRuns.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "projects/ProjectTerminals.h"
#include "projects/process/ProjectProcess.h"
#include "store/Workspace.h"

#include <QCoroFuture>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

// Hashes the folder as written, in step with operator==, so equal scopes hash alike. An absent id
// and a present one also differ through has_value().
size_t qHash(const StudioTestScope& scope, size_t seed)
{
    const auto id = [](const std::optional<QUuid>& value) { return value ? value->toString() : QString(); };
    return qHashMulti(seed, scope.folder, id(scope.conversation), scope.conversation.has_value(), id(scope.run),
                      scope.run.has_value());
}

StudioTestRuns::Services StudioTestRuns::Services::system()
{
    Services services;
    services.commands = [](const QString& folder) { return projectaction::commands(ProjectAction::test, folder, true); };
    services.run = [](QString executable, QStringList arguments, QString folder, CancellationToken token) {
        return ProjectProcess::run(std::move(executable), std::move(arguments), std::move(folder), kCommandTimeout,
                                   true, std::nullopt, std::move(token));
    };
    return services;
}

StudioTestRuns& StudioTestRuns::of(Workspace& workspace)
{
    // The new store becomes a direct child of the workspace, which is how the next call finds it
    // and why nothing here deletes it.
    if (auto* existing = workspace.findChild<StudioTestRuns*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new StudioTestRuns(&workspace);
}

StudioTestRuns::StudioTestRuns(QObject* parent)
    : StudioTestRuns(Services::system(), std::make_unique<ProjectTerminals>(), parent)
{
}

// Terminals must not be null: the pointer is released from its unique_ptr and at once given this
// object as its Qt parent, which then deletes it.
StudioTestRuns::StudioTestRuns(Services services, std::unique_ptr<ProjectTerminals> terminals, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_terminals(terminals.release())
{
    m_terminals->setParent(this);
}

// The flag is cleared before the tokens fire, so a coroutine resumed by the cancelling already
// sees that the object is going away.
StudioTestRuns::~StudioTestRuns()
{
    *m_alive = false;
    for (const CancellationToken& token : std::as_const(m_tasks))
        token.cancel();
}

std::optional<CancellationToken> StudioTestRuns::task(const StudioTestScope& scope) const
{
    const auto it = m_tasks.constFind(scope);
    return it == m_tasks.cend() ? std::nullopt : std::optional<CancellationToken>(*it);
}

void StudioTestRuns::setLastRollback(const StudioTestScope& scope, Timestamp when)
{
    m_lastRollback.insert(scope, when);
    emit lastRollbackChanged();
}

std::optional<ChatOperation> StudioTestRuns::newest(const StudioTestScope& scope) const
{
    const auto it = m_results.constFind(scope);
    if (it == m_results.cend() || it->isEmpty())
        return std::nullopt;
    return it->last();
}

std::optional<ChatOperation> StudioTestRuns::latestFinished(const QString& folder, const QUuid& conversation,
                                                            const QList<QUuid>& runs) const
{
    // Cleaning both sides makes "/a/b/" and "/a/b" the same folder, although they are different
    // scopes in the hash.
    const QString wanted = QDir::cleanPath(folder);
    std::optional<ChatOperation> best;
    for (auto it = m_results.cbegin(); it != m_results.cend(); ++it) {
        const StudioTestScope& scope = it.key();
        if (scope.conversation != conversation || QDir::cleanPath(scope.folder) != wanted)
            continue;
        if (scope.run && !runs.contains(*scope.run))
            continue;
        // Each list is oldest first, so walking it backwards meets the scope's newest finished
        // record first. Running records have no state and are passed over, and the break leaves
        // the older ones unread.
        for (auto op = it->crbegin(); op != it->crend(); ++op) {
            if (!op->state)
                continue;
            // A missing start is the most distant past; equal times go by the order of the starts.
            const auto newer = [&] {
                if (!op->started || !best->started)
                    return op->started.has_value() && !best->started;
                if (*op->started != *best->started)
                    return *op->started > *best->started;
                return m_recordOrder.value(op->id) > m_recordOrder.value(best->id);
            };
            if (!best || newer())
                best = *op;
            break;
        }
    }
    return best;
}

void StudioTestRuns::start(const StudioTestScope& scope)
{
    if (m_active.contains(scope))
        return;
    // Set before the signal and the launch, so a second start() for the scope returns early, even
    // from a slot of activeChanged.
    m_active.insert(scope);
    const CancellationToken token;
    m_tasks.insert(scope, token);
    emit activeChanged();
    async::launch(runTests(scope, token));
}

void StudioTestRuns::stop(const StudioTestScope& scope)
{
    if (const std::optional<CancellationToken> token = task(scope))
        token->cancel();
}

void StudioTestRuns::cancelAll()
{
    // Works on a copy of the tokens, so a run that ends during the loop may remove its entry from
    // m_tasks.
    const QList<CancellationToken> tokens = m_tasks.values();
    for (const CancellationToken& token : tokens)
        token.cancel();
}

// Both parameters are taken by value because the coroutine goes on after the caller's references
// are gone.
QCoro::Task<> StudioTestRuns::runTests(StudioTestScope scope, CancellationToken token)
{
    // An own reference to the flag keeps it readable after the object is destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    // The task starts after start() has returned, as a task of its own.
    co_await async::yield();
    if (!*alive)
        co_return;
    std::optional<ChatOperation> current;
    std::optional<QString> failure;
    try {
        // Carries either the commands or an error text back from the worker thread, so no
        // exception has to cross the future.
        struct Found {
            std::optional<projectaction::CommandLines> lines;
            QString error;
        };
        // The worker gets copies and never touches this object, which may be destroyed while it
        // runs.
        const auto commands = m_services.commands;
        const QString folder = scope.folder;
        Found found = co_await QtConcurrent::run([commands, folder] {
            try {
                return Found{commands(folder), {}};
            } catch (const UserFacingError& error) {
                return Found{std::nullopt, error.message()};
            } catch (const std::exception& error) {
                return Found{std::nullopt, QString::fromUtf8(error.what())};
            }
        });
        if (!*alive)
            co_return;
        if (!found.lines)
            throw WorkspaceError(found.error);
        for (const QStringList& arguments : found.lines->lines) {
            token.throwIfCancelled();
            // The joined string is for display; the command is run below from the separate
            // executable and arguments, so spaces in an argument do no harm there.
            ChatOperation operation = ChatOperation::shell(
                (QStringList{found.lines->executable} + arguments).join(QLatin1Char(' ')), QStringLiteral("运行测试"));
            operation.started = Timestamp::now();
            current = operation;
            // Recorded without a state first, so the command shows as running. The record after
            // the result has the same id and replaces this one.
            record(operation, scope);
            const ProjectResult result = co_await m_services.run(found.lines->executable, arguments, folder, token);
            if (!*alive)
                co_return;
            current->recordTerminalResult(result.status, result.output, result.terminalTail);
            record(*current, scope);
            // The first non-zero exit code ends the run and skips the remaining commands. This is
            // a normal result, so `failure` stays unset.
            if (result.status != 0)
                break;
        }
    } catch (const UserFacingError& error) {
        failure = error.message();
    } catch (const Cancelled&) {
        // An empty but present text still marks the run as ended early; the message shown is
        // chosen below.
        failure = QString();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Needed again here, since an exception from an awaited command skips the check after it.
    if (!*alive)
        co_return;
    // Reusing `current` keeps its id, so record() replaces that entry. If no command had started,
    // a stand-alone record reports the failure.
    if (failure) {
        ChatOperation operation =
            current ? *current : ChatOperation::shell(QStringLiteral("test_project"), QStringLiteral("运行测试"));
        if (!operation.started)
            operation.started = Timestamp::now();
        // The token decides, not the exception type, so an error raised by a run that was being
        // stopped also counts as interrupted.
        if (token.isCancelled()) {
            operation.state = ChatOperation::State::interrupted;
            operation.outputPreview = QStringLiteral("已停止测试");
        } else {
            operation.state = ChatOperation::State::failed;
            operation.outputPreview = TerminalOutputBuffer::previewOf(failure->toUtf8());
        }
        record(operation, scope);
    }
    // Both entries go before the signal, so a listener can start the scope again right away.
    m_active.remove(scope);
    m_tasks.remove(scope);
    emit activeChanged();
}

void StudioTestRuns::record(const ChatOperation& operation, const StudioTestScope& scope)
{
    // Updates the last entry when the id matches, otherwise appends. The order number is given
    // once per id and survives updates, so it reflects when a command started, not when it ended.
    QList<ChatOperation> list = m_results.value(scope);
    if (!list.isEmpty() && list.last().id == operation.id)
        list.removeLast();
    list.append(operation);
    if (!m_recordOrder.contains(operation.id))
        m_recordOrder.insert(operation.id, ++m_recorded);
    // With 31 records the oldest is dropped along with its order number, which would otherwise
    // stay in m_recordOrder for good.
    if (list.size() > kKeptRecords) {
        for (qsizetype i = 0; i < list.size() - kKeptRecords; ++i)
            m_recordOrder.remove(list.at(i).id);
        list = list.mid(list.size() - kKeptRecords);
    }
    m_results.insert(scope, list);
    emit resultsChanged();
}
