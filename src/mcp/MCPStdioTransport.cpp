/*
 * Talks to a local server process over its standard input and output, one JSON message a line.
 * start() launches the child and does the handshake, after which call() sends a request and
 * exchange() reads lines until the matching reply comes. Output flows from the child through the
 * line reader, which can pause the child's reading when it gets ahead. A time-out or cancellation
 * finishes the reader with its reason and kills the process, so the connection cannot be used
 * again. stop() winds the process down in steps, and the destructor covers the case where it never
 * ran.
 */
#include "mcp/MCPStdioTransport.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "mcp/MCPLineReader.h"
#include "mcp/MCPWire.h"
#include "platform/AppLayout.h"
#include "platform/AppPaths.h"
#include "shell/AgentShell.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QCoroTimer>
#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kExited = QStringLiteral("本地 MCP 已退出或关闭了输出，请核对程序和启动参数。");

}  // namespace

// The environment is worked out from m_executable because the parameter has been moved from by
// then. This needs m_executable to stay declared before m_environment.
MCPStdioTransport::MCPStdioTransport(QString executable, QStringList arguments, qint64 timeoutMs, CancellationToken token)
    : m_executable(std::move(executable)), m_arguments(std::move(arguments)), m_timeoutMs(timeoutMs),
      m_token(std::move(token)), m_environment(environment(m_executable, currentEnvironment(), apppaths::home()))
{
}

// The pause handler holds a raw pointer to the child, so it is cleared before the child goes.
MCPStdioTransport::~MCPStdioTransport()
{
    // The child (killed with its group while its leader runs, then reaped) goes before the reader.
    if (m_reader)
        m_reader->setPauseHandler({});
    // A keeper still running (no stop() came) ends what it keeps before its group is killed.
    if (m_kept && isRunning()) {
        ::kill(m_child->pid(), SIGTERM);
        // Waits up to 500 times 1 ms, about half a second, and blocks the thread, because a
        // destructor cannot co_await.
        for (int i = 0; i < 500 && isRunning(); ++i)
            ::usleep(1000);
    }
    m_child.reset();
}

ChildEnvironment MCPStdioTransport::environment(const QString& executable, const ChildEnvironment& inherited,
                                                const QString& home)
{
    ChildEnvironment env;
    static const QStringList kept{QStringLiteral("HOME"), QStringLiteral("USER"), QStringLiteral("LOGNAME"),
                                  QStringLiteral("LANG"), QStringLiteral("TMPDIR"), QStringLiteral("SHELL")};
    // Copies by name, so other variables of the application, which may hold secrets, are not
    // handed to the server.
    for (auto it = inherited.cbegin(); it != inherited.cend(); ++it)
        if (kept.contains(it.key()) || it.key().startsWith(QLatin1String("LC_")))
            env.insert(it.key(), it.value());

    // Order matters, as the first match in PATH wins. For /srv/bin/tool and a shell path of
    // /usr/local/bin:/usr/bin the result is /srv/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin,
    // the repeated folder keeping its earlier place.
    QStringList path{QFileInfo(executable).absolutePath(), QStringLiteral("/opt/homebrew/bin"),
                     QStringLiteral("/usr/local/bin")};
    const QString shellPath = AgentShell::environment(inherited, home).value(QStringLiteral("PATH"));
    for (const QString& entry : shellPath.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!path.contains(entry))
            path.append(entry);
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    return env;
}

void MCPStdioTransport::launch()
{
    ChildProcess::Launch launch;
    launch.program = m_executable;
    launch.arguments = m_arguments;
    // Under its keeper, whatever the server leaves behind ends with it.
    const QString keeper = AppLayout::current().serverKeeper;
    const QFileInfo keeperFile(keeper);
    // Decided anew at each launch and remembered, because killHard() and the destructor signal a
    // kept server differently from a direct one.
    m_kept = !keeper.isEmpty() && keeperFile.isFile() && keeperFile.isExecutable();
    // The keeper takes the real program as its first argument: /srv/tool with --x runs as the
    // keeper with /srv/tool --x.
    if (m_kept) {
        launch.program = keeper;
        launch.arguments.prepend(m_executable);
    }
    launch.directory = QFileInfo(m_executable).absolutePath();
    launch.environment = m_environment;
    launch.discardErrors = true;
    launch.inputPipe = true;
    auto reader = std::make_unique<MCPLineReader>(-1);
    auto child = std::make_unique<ChildProcess>();
    // The handlers capture these raw pointers. Moving the unique_ptrs into the members later
    // leaves the objects where they are, so the pointers stay valid.
    MCPLineReader* lines = reader.get();
    ChildProcess* process = child.get();
    // While the reader is ahead the pipe holds the rest, and the server waits.
    reader->setPauseHandler([process](bool paused) { process->setReadingPaused(paused); });
    child->setOutputHandler([lines](QByteArrayView bytes) { lines->feed(bytes); });
    QObject::connect(child.get(), &ChildProcess::outputClosed, child.get(), [lines] { lines->finish(); });
    // Started after the handlers are set, so no early output is missed, and before the members are
    // filled, so a throw here leaves them empty.
    child->start(launch);
    m_reader = std::move(reader);
    m_child = std::move(child);
}

bool MCPStdioTransport::isRunning() const
{
    if (!m_child || !m_child->isStarted())
        return false;
    // Looks without reaping, so the group id stays reserved until the end.
    m_child->pollExit();
    return m_child->isRunning();
}

void MCPStdioTransport::killHard()
{
    if (!m_child || !m_child->isStarted())
        return;
    // The keeper kills everything under it at once; killed itself, it could not.
    if (m_kept && isRunning())
        ::kill(m_child->pid(), SIGTERM);
    else
        m_child->signalGroup(SIGKILL);
}

QCoro::Task<> MCPStdioTransport::start()
{
    m_token.throwIfCancelled();
    launch();
    // Writes to a child that has gone must fail with EPIPE, not raise SIGPIPE.
    struct sigaction current{};
    // The handling of SIGPIPE belongs to the whole process: it is changed only if not ignored yet,
    // and stays that way after this session.
    bool safe = ::sigaction(SIGPIPE, nullptr, &current) == 0;
    if (safe && current.sa_handler != SIG_IGN) {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        safe = ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }
    if (!safe)
        throw WorkspaceError(QStringLiteral("无法安全打开本地 MCP 输入管道。"));

    const QString method = QStringLiteral("initialize");
    // launch() must have run, since call() needs the reader. The reply is checked before the
    // initialized notification tells the server to go on.
    const QJsonObject result = co_await call(method, mcpwire::initializeParams());
    if (!mcpwire::supportedVersion(result) || !mcpwire::declaresTools(result))
        throw WorkspaceError(QStringLiteral("本地程序未提供兼容的 MCP 工具服务。"));
    co_await send(mcpwire::initializedNotification());
}

QCoro::Task<> MCPStdioTransport::send(QJsonObject message)
{
    m_token.throwIfCancelled();
    QByteArray bytes = mcpwire::encode(message);
    // A message of 2,097,151 bytes passes and one of 2,097,152 is refused, so with its newline a
    // line is at most 2,097,152 bytes.
    if (bytes.size() >= 2'097'152)
        throw WorkspaceError(QStringLiteral("发给本地 MCP 的消息过大。"));
    bytes.append('\n');

    if (!m_child || !co_await m_child->writeInput(bytes)) {
        // Cancelling kills the child, which can make the write fail, so the token is asked before
        // the failure is blamed on the pipe.
        m_token.throwIfCancelled();
        throw WorkspaceError(QStringLiteral("无法向本地 MCP 写入消息。"));
    }
    m_token.throwIfCancelled();
}

QCoro::Task<QJsonObject> MCPStdioTransport::call(QString method, QJsonObject params)
{
    if (!m_reader)
        throw WorkspaceError(QStringLiteral("本地 MCP 尚未启动。"));
    const QString id = mcpwire::newRequestId();
    Clock& clock = Clock::current();
    // One timer covers the whole exchange, including messages skipped on the way, and is not
    // restarted for each line. The reader gets the reason before the kill closes the output.
    const Clock::TimerId timer = clock.schedule(m_timeoutMs, [this] {
        m_reader->finish(std::make_exception_ptr(WorkspaceError(QStringLiteral("等待本地 MCP 回复超时。"))));
        if (isRunning())
            killHard();
    });
    // Kept as a local for the length of the call, since the handler uses this and the reader.
    auto registration = m_token.onCancel([this] {
        m_reader->finish(std::make_exception_ptr(Cancelled()));
        if (isRunning())
            killHard();
    });
    std::exception_ptr error;
    QJsonObject result;
    try {
        result = co_await exchange(id, method, params);
    } catch (...) {
        error = std::current_exception();
    }
    // Reached after success and failure alike. A timer left running would later end a connection
    // that is still in use.
    clock.cancel(timer);
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<QJsonObject> MCPStdioTransport::exchange(QString id, QString method, QJsonObject params)
{
    m_token.throwIfCancelled();
    // A connection that has ended only has its last lines and its end to tell.
    if (!m_reader->isFinished())
        co_await send(mcpwire::request(id, method, params));
    while (true) {
        // No line means the output has ended, while lines already read are still handed out first.
        std::optional<QByteArray> line = co_await m_reader->next();
        if (!line)
            throw WorkspaceError(kExited);
        m_token.throwIfCancelled();
        const mcpwire::Parsed parsed = co_await mcpwire::parse(std::move(*line));
        m_token.throwIfCancelled();
        const QJsonDocument& document = parsed.document;
        const QJsonObject message = document.object();
        // Standard output is for protocol messages alone: a plain log line such as "ready" fails
        // the call.
        if (parsed.error.error != QJsonParseError::NoError || !document.isObject()
            || message.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
            throw WorkspaceError(QStringLiteral("本地 MCP 标准输出中出现了无效的 JSON-RPC 消息。"));
        // Looked at before the id, because a request from the server carries an id of its own.
        // Such a request gets an answer, a notification is passed over, and the wait goes on.
        if (message.value(QStringLiteral("method")).isString()) {
            if (message.contains(QStringLiteral("id")))
                co_await send(mcpwire::replyTo(message));
            continue;
        }
        // Our ids are strings, so a numeric id never matches. A reply to some other request is
        // skipped and does not fail this one.
        const QJsonValue replyId = message.value(QStringLiteral("id"));
        if (!replyId.isString() || replyId.toString() != id)
            continue;
        const QJsonValue error = message.value(QStringLiteral("error"));
        // An error object is looked at before any result. The server's own text is cut to 400
        // characters as it ends up in a message for the user.
        if (error.isObject()) {
            QString text = QStringLiteral("本地 MCP 返回错误。");
            const QJsonValue detail = error.toObject().value(QStringLiteral("message"));
            if (detail.isString())
                text += text::graphemePrefix(detail.toString(), 400);
            throw WorkspaceError(text);
        }
        const QJsonValue result = message.value(QStringLiteral("result"));
        if (result.isObject())
            co_return result.toObject();
        throw WorkspaceError(QStringLiteral("本地 MCP 返回了无效结果。"));
    }
}

QCoro::Task<> MCPStdioTransport::stop()
{
    // Ends the reader first, so a call still waiting for a line does not wait on a server that is
    // being stopped.
    if (m_reader)
        m_reader->finish();
    if (!m_child || !m_child->isStarted())
        co_return;
    // The end of its input asks the server to leave by itself. It gets up to 10 times 25 ms, then
    // SIGTERM and another 250 ms, and last SIGKILL for the whole group. Each wait ends early once
    // the process has gone.
    m_child->closeInput();
    for (int i = 0; i < 10 && isRunning(); ++i)
        co_await QCoro::sleepFor(25ms);
    if (isRunning())
        ::kill(m_child->pid(), SIGTERM);
    for (int i = 0; i < 10 && isRunning(); ++i)
        co_await QCoro::sleepFor(25ms);
    if (isRunning())
        m_child->signalGroup(SIGKILL);
}
