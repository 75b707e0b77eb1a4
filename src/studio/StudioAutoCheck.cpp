/*
 * Checks the files a running turn changed and returns a failure with their paths and a report, or
 * nothing when there is no failure to tell. check first rules out turns that need no check, then
 * runs the project's tests if it has a test command, and otherwise verifies the files themselves.
 * Both ways show as an operation in the run: it is begun, given its result through a
 * SessionOperationHost and finished before the outcome is returned or an error is passed on. Slow
 * work runs on worker threads, and cancellation leaves as an exception, not as a report.
 */
#include "studio/StudioAutoCheck.h"

#include "base/CredentialMask.h"
#include "base/Errors.h"
#include "confined/ConfinedRunFailure.h"
#include "projects/process/ProjectCommandFailure.h"
#include "store/AppliedFileSteps.h"
#include "store/Run.h"
#include "store/SessionOperationHost.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "studio/StudioVerification.h"
#include "trace/OperationBookkeeping.h"
#include "trace/TurnChangedFiles.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The part after the last dot of the last path component, in lower case: "site/Index.HTML" gives
// "html", "a.b/Makefile" gives an empty string.
QString extensionOf(const QString& fileName)
{
    const QString last = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

}  // namespace

StudioAutoCheck::StudioAutoCheck(Workspace& workspace, Services services)
    : m_workspace(workspace), m_services(std::move(services))
{
    // Services the caller left empty get their default here, so check can call both without
    // testing them. approve has no default; runTests handles its absence.
    if (!m_services.changedFiles)
        m_services.changedFiles = [](const QList<ChatOperation>& operations, const std::optional<QString>& directory) {
            QList<ChangedFile> files;
            const std::optional<QUrl> folder =
                directory ? std::optional<QUrl>(QUrl::fromLocalFile(*directory)) : std::nullopt;
            // A changed file without a URL falls back to the path its item carries.
            for (const TurnChangedFile& changed : turnchangedfiles::from(operations, folder))
                files.append({changed.item.url ? changed.item.url->toLocalFile() : changed.item.filePath,
                              StudioAutoVerifier::file(changed)});
            return files;
        };
    if (!m_services.testCommands)
        m_services.testCommands = [](const QString& folder) {
            return projectaction::commands(ProjectAction::test, folder, true);
        };
}

// The page title needs every file to be a page; one "js" among "html" files already gives the
// general title.
QString StudioAutoCheck::title(const QList<StudioAutoVerifier::File>& files)
{
    static const QStringList pages{QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("svg")};
    for (const StudioAutoVerifier::File& file : files) {
        if (!pages.contains(extensionOf(file.fileName)))
            return QStringLiteral("自动验证交付文件");
    }
    return QStringLiteral("自动验证页面与脚本");
}

ChatOperation StudioAutoCheck::operation(const QList<StudioAutoVerifier::File>& files)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = title(files);
    op.icon = QStringLiteral("checkmark.shield");
    op.detail = QStringLiteral("auto_verify");
    QStringList names;
    for (const StudioAutoVerifier::File& file : files)
        names.append(file.fileName);
    op.targetSummary = names.join(QStringLiteral("、"));
    return op;
}

QString StudioAutoCheck::redacted(const QString& report) const
{
    return credentialmask::redacted(report);
}

QCoro::Task<std::optional<AutoVerifier::Failure>> StudioAutoCheck::check(RunContext context,
                                                                         std::optional<QString> directory,
                                                                         std::optional<QString> project)
{
    // The run must still be running and belong to the context's conversation; otherwise there is
    // no turn to check.
    const Run* run = m_workspace.sessions().of(context).running();
    if (!run || run->conversation != context.conversationId)
        co_return std::nullopt;
    // A verification already made in this run counts until it is outdated, so the same state is
    // not checked twice.
    if (const std::optional<StudioVerification> latest = StudioRunChecks().latest(*run); latest && !latest->outdated)
        co_return std::nullopt;
    const QList<ChangedFile> changed =
        m_services.changedFiles(run->operations.value_or(QList<ChatOperation>()), directory);
    if (changed.isEmpty())
        co_return std::nullopt;
    QStringList paths;
    QList<StudioAutoVerifier::File> files;
    for (const ChangedFile& each : changed) {
        paths.append(each.path);
        files.append(each.file);
    }

    std::optional<QString> report;
    bool tested = false;
    if (project) {
        // The worker gets its own copies of the callable and the folder and does not reach into
        // this object from its thread.
        const auto commands = m_services.testCommands;
        const QString folder = *project;
        // Only whether the lookup throws matters here: an exception means the project has no
        // usable test command, and the commands themselves are dropped.
        const bool hasTests = co_await QtConcurrent::run([commands, folder] {
            try {
                commands(folder);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        });
        // The turn may have been stopped during the lookup; no test step is begun then.
        context.cancellation.throwIfCancelled();
        if (hasTests) {
            // Kept apart from report, because passing tests leave report empty too and must not
            // lead on to verifyFiles.
            tested = true;
            report = co_await runTests(context, folder);
        }
    }
    if (!tested)
        report = co_await verifyFiles(context, files);
    // No report means the check passed. A report with empty text is still a failure.
    if (!report)
        co_return std::nullopt;
    co_return Failure{paths, *report};
}

// Gives nothing when the tests pass and the report when they fail. Cancellation, a declined
// approval and a redirected turn are thrown on, after the step is marked and finished.
QCoro::Task<std::optional<QString>> StudioAutoCheck::runTests(RunContext context, QString folder)
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    SessionOperationHost host(m_workspace, context);
    OperationBookkeeping::beginOperation(host, ChatOperation::tool(QStringLiteral("test_project"), QJsonObject{}),
                                         QJsonObject{}, std::nullopt);
    Workspace* workspace = &m_workspace;
    const RunContext shared = context;
    // The callbacks hold the workspace pointer and a copy of the context and make a host of their
    // own at each call, so they do not refer to this coroutine's locals.
    const projectaction::CommandCallback onCommand = [workspace, shared](const QString& text) {
        SessionOperationHost operations(*workspace, shared);
        OperationBookkeeping::describeShellOperation(operations, text, QStringLiteral("运行测试"));
    };
    const projectaction::ResultCallback onResult = [workspace, shared](const ProjectResult& result) {
        SessionOperationHost operations(*workspace, shared);
        std::optional<ChatOperation> current = operations.runOperation();
        // The result has no step to stand on when the run's operation is gone.
        if (!current)
            return;
        current->recordTerminalResult(result.status, result.output, result.terminalTail);
        current->recordApply(result.applyNote, result.keptVersions);
        operations.setRunOperation(current);
    };
    const auto approve = m_services.approve;
    const ApproveCallback ask = [approve, shared](QString, QString target, QString icon) -> QCoro::Task<> {
        // Without an approver a request counts as declined, so a command that needs approval does
        // not run unasked.
        if (!approve)
            throw ApprovalDeclined(StudioAutoCheck::approvalTitle);
        co_await approve(shared, StudioAutoCheck::approvalTitle, std::move(target), std::move(icon));
    };
    // A session that requires approval raises the access to ask, whatever the workspace's own
    // setting is.
    const bool asks = m_workspace.access() == Access::ask || sessions.of(context).session().requiresApproval;
    std::optional<QString> report;
    std::exception_ptr escaped;
    try {
        std::exception_ptr thrown;
        try {
            co_await projectaction::perform(ProjectAction::test, folder, asks ? Access::ask : m_workspace.access(),
                                            kTestTimeout, onCommand, onResult, ask, context.cancellation,
                                            appliedfilesteps::recorder(m_workspace, context, context.conversationId));
        } catch (...) {
            // Held back so that the apply note can be put on the step first; it is thrown again
            // below for the outer handlers to sort.
            thrown = std::current_exception();
        }
        // What a timed-out or stopped run's apply told stands on its step too.
        if (const std::optional<ConfinedApplyTold> told = applyToldBy(thrown)) {
            if (std::optional<ChatOperation> current = host.runOperation()) {
                current->recordApply(told->applyNote, told->keptVersions);
                host.setRunOperation(current);
            }
        }
        if (thrown)
            std::rethrow_exception(thrown);
    } catch (const ProjectCommandFailure& failure) {
        // The tests ran and failed: their output is the report.
        report = failure.result().output;
    } catch (const Cancelled&) {
        // Only kept here, since a coroutine cannot await inside a handler and the step has to be
        // finished before the error goes on.
        escaped = std::current_exception();
    } catch (const ApprovalDeclined&) {
        escaped = std::current_exception();
    } catch (const TurnRedirected&) {
        escaped = std::current_exception();
    } catch (const UserFacingError& error) {
        // A time-out or a program that did not start is a failed check, not a passed one.
        report = error.message();
    } catch (const std::exception& error) {
        report = QString::fromUtf8(error.what());
    }
    if (report && !escaped) {
        // A step with an exit code already has its result from onResult and keeps it. Without one,
        // as after a time-out, the step is failed here and shows the report as its preview.
        if (std::optional<ChatOperation> current = host.runOperation(); current && !current->exitCode) {
            current->state = ChatOperation::State::failed;
            current->outputPreview = TerminalOutputBuffer::previewOf(report->toUtf8());
            host.setRunOperation(current);
        }
    }
    // A stopped, redirected or declined run is marked as the tool calls mark theirs, not left as running.
    if (escaped) {
        // A state set earlier stays. Otherwise a declined approval counts as failed, and a stop or
        // redirection as interrupted.
        if (std::optional<ChatOperation> current = host.runOperation(); current && !current->state) {
            current->state = errorIs<ApprovalDeclined>(escaped) ? ChatOperation::State::failed
                                                                : ChatOperation::State::interrupted;
            host.setRunOperation(current);
        }
    }
    // Reached with a pass, a report or a held error alike, so the step is closed before anything
    // leaves this method.
    co_await OperationBookkeeping::finishOperation(host);
    if (escaped)
        std::rethrow_exception(escaped);
    co_return report;
}

QCoro::Task<std::optional<QString>> StudioAutoCheck::verifyFiles(RunContext context,
                                                                 QList<StudioAutoVerifier::File> files)
{
    SessionOperationHost host(m_workspace, context);
    OperationBookkeeping::beginOperation(host, operation(files), QJsonObject{}, std::nullopt);
    // The files are copied into the worker, and the coroutine waits without blocking its thread.
    const ProjectResult result = co_await QtConcurrent::run([files] { return StudioAutoVerifier::verify(files); });
    // The verification is not given the cancellation, so a stop is noticed only once it ends; its
    // result is then dropped and the step marked interrupted.
    if (context.isCancelled()) {
        if (std::optional<ChatOperation> current = host.runOperation()) {
            current->state = ChatOperation::State::interrupted;
            host.setRunOperation(current);
        }
        co_await OperationBookkeeping::finishOperation(host);
        throw Cancelled();
    }
    if (std::optional<ChatOperation> current = host.runOperation()) {
        current->recordTerminalResult(result.status, result.output, result.terminalTail);
        host.setRunOperation(current);
    }
    co_await OperationBookkeeping::finishOperation(host);
    // Status 0 is a pass and gives no report; with any other status the output becomes the
    // failure's report.
    if (result.status == 0)
        co_return std::nullopt;
    co_return result.output;
}
