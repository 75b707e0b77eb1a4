#include "mcp/MCPStdioTransport.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/OneShotWait.h"
#include "base/Text.h"
#include "mcp/MCPLineReader.h"
#include "mcp/MCPWire.h"
#include "platform/AppPaths.h"
#include "shell/AgentShell.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QCoroTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kExited = QStringLiteral("本地 MCP 已退出或关闭了输出，请核对程序和启动参数。");

class CStrings {
public:
    void add(const QByteArray& value) { m_storage.push_back(value); }
    char* const* finish()
    {
        m_pointers.clear();
        for (auto& value : m_storage)
            m_pointers.push_back(value.data());
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

}  // namespace

MCPStdioTransport::MCPStdioTransport(QString executable, QStringList arguments, qint64 timeoutMs, CancellationToken token)
    : m_executable(std::move(executable)), m_arguments(std::move(arguments)), m_timeoutMs(timeoutMs),
      m_token(std::move(token)), m_environment(environment(m_executable, currentEnvironment(), apppaths::home()))
{
}

MCPStdioTransport::~MCPStdioTransport()
{
    m_writable.reset();
    m_reader.reset();
    if (m_input >= 0)
        ::close(m_input);
    if (m_pid > 0) {
        if (isRunning())
            killHard();
        ::waitpid(m_pid, nullptr, 0);
    }
}

ChildEnvironment MCPStdioTransport::environment(const QString& executable, const ChildEnvironment& inherited,
                                                const QString& home)
{
    ChildEnvironment env;
    static const QStringList kept{QStringLiteral("HOME"), QStringLiteral("USER"), QStringLiteral("LOGNAME"),
                                  QStringLiteral("LANG"), QStringLiteral("TMPDIR"), QStringLiteral("SHELL")};
    for (auto it = inherited.cbegin(); it != inherited.cend(); ++it)
        if (kept.contains(it.key()) || it.key().startsWith(QLatin1String("LC_")))
            env.insert(it.key(), it.value());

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
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        throw FileError(QStringLiteral("启动"), m_executable, errno);
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(in[0]);
        ::close(in[1]);
        throw FileError(QStringLiteral("启动"), m_executable, code);
    }

    const QByteArray program = QFile::encodeName(m_executable);
    const QByteArray directory = QFile::encodeName(QFileInfo(m_executable).absolutePath());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    CStrings argv;
    argv.add(program);
    for (const auto& argument : m_arguments)
        argv.add(argument.toUtf8());
    CStrings envp;
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        envp.add(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.finish(), envp.finish());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw FileError(QStringLiteral("启动"), m_executable, rc);
    }
    m_pid = pid;
    m_input = in[1];
    ::fcntl(m_input, F_SETFL, ::fcntl(m_input, F_GETFL) | O_NONBLOCK);
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    m_reader = std::make_unique<MCPLineReader>(out[0]);
}

bool MCPStdioTransport::isRunning() const
{
    if (m_pid <= 0)
        return false;
    siginfo_t info{};
    // Looks without reaping, so the group id stays reserved until the end.
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

void MCPStdioTransport::killHard()
{
    if (m_pid <= 0)
        return;
    if (::getpgid(m_pid) == m_pid)
        ::kill(-m_pid, SIGKILL);
    else
        ::kill(m_pid, SIGKILL);
}

QCoro::Task<> MCPStdioTransport::start()
{
    m_token.throwIfCancelled();
    launch();
    // Writes to a child that has gone must fail with EPIPE, not raise SIGPIPE.
    struct sigaction current{};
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
    const QJsonObject result = co_await call(method, mcpwire::initializeParams());
    if (!mcpwire::supportedVersion(result) || !mcpwire::declaresTools(result))
        throw WorkspaceError(QStringLiteral("本地程序未提供兼容的 MCP 工具服务。"));
    co_await send(mcpwire::initializedNotification());
}

QCoro::Task<> MCPStdioTransport::send(QJsonObject message)
{
    m_token.throwIfCancelled();
    QByteArray bytes = mcpwire::encode(message);
    if (bytes.size() >= 2'097'152)
        throw WorkspaceError(QStringLiteral("发给本地 MCP 的消息过大。"));
    bytes.append('\n');

    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = m_input < 0 ? -1 : ::write(m_input, bytes.constData() + written, size_t(bytes.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN) {
            if (!m_writable)
                m_writable = std::make_unique<QSocketNotifier>(m_input, QSocketNotifier::Write);
            auto ready = std::make_shared<OneShotWait<bool>>();
            auto connection = QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(),
                                               [ready] { ready->complete(true); });
            m_writable->setEnabled(true);
            co_await ready->wait();
            QObject::disconnect(connection);
            if (m_writable)
                m_writable->setEnabled(false);
            continue;
        }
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
    const Clock::TimerId timer = clock.schedule(m_timeoutMs, [this] {
        m_reader->finish(std::make_exception_ptr(WorkspaceError(QStringLiteral("等待本地 MCP 回复超时。"))));
        if (isRunning())
            killHard();
    });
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
        const std::optional<QByteArray> line = co_await m_reader->next();
        if (!line)
            throw WorkspaceError(kExited);
        m_token.throwIfCancelled();
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(*line, &parseError);
        const QJsonObject message = document.object();
        if (parseError.error != QJsonParseError::NoError || !document.isObject()
            || message.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
            throw WorkspaceError(QStringLiteral("本地 MCP 标准输出中出现了无效的 JSON-RPC 消息。"));
        if (message.value(QStringLiteral("method")).isString()) {
            if (message.contains(QStringLiteral("id")))
                co_await send(mcpwire::replyTo(message));
            continue;
        }
        const QJsonValue replyId = message.value(QStringLiteral("id"));
        if (!replyId.isString() || replyId.toString() != id)
            continue;
        const QJsonValue error = message.value(QStringLiteral("error"));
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
    if (m_reader)
        m_reader->finish();
    m_writable.reset();
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
    if (m_pid <= 0)
        co_return;
    for (int i = 0; i < 10 && isRunning(); ++i)
        co_await QCoro::sleepFor(25ms);
    if (isRunning())
        ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 10 && isRunning(); ++i)
        co_await QCoro::sleepFor(25ms);
    if (isRunning())
        killHard();
}
