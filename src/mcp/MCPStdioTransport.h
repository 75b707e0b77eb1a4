#pragma once

#include "base/CancellationToken.h"
#include "mcp/MCPClient.h"
#include "platform/ChildProcess.h"

#include <QStringList>
#include <memory>
#include <sys/types.h>

class MCPLineReader;

// A local MCP server: the program started in its own session and process
// group under the server keeper (directly where the keeper is missing),
// newline-delimited JSON-RPC over its standard input and output, standard
// error discarded. Each call is bounded by timeoutMs on Clock::current(); a
// time-out or cancellation ends the server with everything it started.
class MCPStdioTransport : public MCPClient {
public:
    MCPStdioTransport(QString executable, QStringList arguments, qint64 timeoutMs,
                      CancellationToken token = CancellationToken::none());
    ~MCPStdioTransport() override;

    QCoro::Task<> start() override;
    QCoro::Task<QJsonObject> call(QString method, QJsonObject params) override;
    QCoro::Task<> stop() override;

    // Only HOME, USER, LOGNAME, LANG, TMPDIR, SHELL and LC_* of inherited, and
    // PATH: the program's folder, /opt/homebrew/bin, /usr/local/bin, then the
    // rest of the shell tools' search path (the user's tool folders and the
    // inherited PATH).
    static ChildEnvironment environment(const QString& executable, const ChildEnvironment& inherited,
                                        const QString& home);

    pid_t pid() const { return m_child ? m_child->pid() : -1; }

private:
    void launch();
    bool isRunning() const;
    void killHard();
    QCoro::Task<> send(QJsonObject message);
    QCoro::Task<QJsonObject> exchange(QString id, QString method, QJsonObject params);

    QString m_executable;
    QStringList m_arguments;
    qint64 m_timeoutMs;
    CancellationToken m_token;
    ChildEnvironment m_environment;
    // Started under the server keeper (which then ends every process the server leaves).
    bool m_kept = false;
    std::unique_ptr<MCPLineReader> m_reader;
    // After the reader: the child goes first, so no output reaches a reader that is gone.
    std::unique_ptr<ChildProcess> m_child;
};
