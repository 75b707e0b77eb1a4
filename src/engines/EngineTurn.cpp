/*
 * Runs one request through an engine's program and returns the finished reply as JSON. complete()
 * finds the program, makes a private working folder, picks the proxy and builds the arguments and
 * prompt, then lets CLIProcess feed each output line to a shared CLIReply. RPC engines answer
 * lines with further input, while the others get the prompt at once and only stream. Codex may
 * reuse a child from the CodexAppServer pool, which is released after success and abandoned after
 * an error.
 */
#include "engines/EngineTurn.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "engines/CLIProcess.h"
#include "engines/CLIReply.h"
#include "engines/CodexAppServer.h"
#include "engines/EngineCommandLine.h"
#include "engines/EngineTable.h"
#include "engines/TranscriptPrompt.h"

#include <QDir>
#include <QUuid>
#include <sys/stat.h>

namespace engineturn {

namespace {

// Removes the turn folder however the turn ends.
struct TurnFolder {
    QString path;
    ~TurnFolder()
    {
        // The path is empty until the folder has really been created, so a failed mkdir leaves
        // nothing to remove.
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

}  // namespace

QCoro::Task<QJsonObject> complete(EngineLocations locations, Request request, CancellationToken token)
{
    const OfficialCLIEngine engine = request.engine;
    const auto binary = locations.binary(engine);
    if (!binary)
        throw WorkspaceError(QStringLiteral("找不到 ") + enginetable::displayName(engine) + QStringLiteral("，请在「模型与连接」检查本机引擎。"));
    // Refused before a folder or child exists, because these two options are not passed on to the
    // program.
    if (request.preferences.fastMode || request.preferences.suppressAutomaticThinking)
        throw WorkspaceError(QStringLiteral("此 CLI 无法发送所选推理参数。"));

    TurnFolder folder;
    const QString path = QDir::tempPath() + QStringLiteral("/TamselCLI-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw FileError(QStringLiteral("创建"), path, errno);
    folder.path = path;

    CLISystemProxy route;
    if (locations.proxy)
        route = co_await locations.proxy();
    else
        route = co_await CLISystemProxy::current(enginetable::origin(engine), enginetable::prefersProxy(engine));
    // The proxy lookup may have suspended for a while, so cancellation is checked again before
    // further work.
    token.throwIfCancelled();

    QStringList arguments = enginecommand::arguments(engine, request.model, request.preferences.effort, path);
    // Added only when the chosen route bypasses the system proxy, so that codex does not fall back
    // to it by itself.
    if (engine == OfficialCLIEngine::codex && route.bypassSystemProxy)
        arguments << QStringLiteral("-c") << QStringLiteral("features.system_proxy_fallback=false");
    const QByteArray prompt = transcriptprompt::prompt(request.messages, request.tools);
    // Shared because the line callback holds it as well as this coroutine, which calls finish() at
    // the end.
    auto reply = std::make_shared<CLIReply>(engine, request.tools);
    token.throwIfCancelled();

    const bool rpc = enginetable::speaksRPC(engine);
    std::shared_ptr<CLIChild> pooled;
    CodexAppServer& pool = CodexAppServer::shared();
    // Only codex is pooled, and only when system paths are set; locations without them get a child
    // of their own.
    if (engine == OfficialCLIEngine::codex && !locations.systemPaths.isEmpty())
        pooled = pool.checkout(*binary, locations.home, route);

    QJsonObject result;
    try {
        QByteArray input;
        // A pooled child that is already running skips initialize() and starts a new thread
        // straight away. One that is not running goes through the handshake like any other RPC
        // engine.
        if (pooled && pooled->isRunning())
            input = reply->startThread(request.model, path);
        else if (rpc)
            input = reply->initialize();
        else
            input = prompt;

        const TurnCallbacks callbacks = request.callbacks;
        const QString model = request.model;
        const ReasoningEffort effort = request.preferences.effort;
        CLIProcess::Run run;
        run.executable = *binary;
        run.arguments = arguments;
        run.home = locations.home;
        run.directory = path;
        run.input = input;
        run.timeout = request.timeout;
        run.interactive = rpc;
        run.proxy = route;
        run.server = pooled;
        // Captures copies, so the callback does not depend on this function's local variables. For
        // RPC engines the prompt travels here and is handed to rpc() with each line, since the
        // first input held only the opening message.
        run.line = [reply, callbacks, token, rpc, model, effort, path, prompt](QString line) -> QCoro::Task<CLIExchange> {
            // Waiting here holds back the handling of this line while the turn is paused;
            // cancellation is checked afterwards, as it may have come during the pause.
            if (callbacks.waitForResume)
                co_await callbacks.waitForResume();
            token.throwIfCancelled();
            if (rpc)
                co_return reply->rpc(line, model, effort, path, prompt, callbacks.onProgress, callbacks.onText);
            reply->consume(line, callbacks.onProgress, callbacks.onText);
            // An empty exchange, as streaming engines need no answer to a line.
            co_return CLIExchange{};
        };
        const CLIProcess::Result outcome = co_await CLIProcess::run(locations, std::move(run), token);
        token.throwIfCancelled();
        // Checked before finish(), so text from a failed run is never returned as a result.
        if (outcome.status != 0)
            throw WorkspaceError(enginetable::displayName(engine) + QStringLiteral(" 执行失败（退出码 ") + QString::number(outcome.status) +
                                 QStringLiteral("）。请检查官方登录、模型权限及 CLI 版本。"));
        result = reply->finish(callbacks.onProgress, callbacks.onText);
        token.throwIfCancelled();
    } catch (...) {
        // Any error, cancellation included, leaves the child in an unknown state, so it is given
        // up rather than offered to the next turn.
        if (pooled)
            pool.abandon(pooled);
        throw;
    }
    if (pooled)
        pool.release(pooled, !token.isCancelled());
    co_return result;
}

}  // namespace engineturn
