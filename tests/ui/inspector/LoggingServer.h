// python3 -m http.server on 127.0.0.1, with the request lines it logs: a page
// that names it must leave the log empty.
#pragma once

#include "support/EventPump.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Runs a Python web server as a child process for the life of the object and counts the requests
// it prints. The constructor waits until the start-up line names the port, and url() and base()
// build addresses from it. Output is gathered in m_log, which only grows, so requests() covers
// everything since the start.
class LoggingServer {
public:
    LoggingServer()
    {
        m_process.setProgram(QStringLiteral("python3"));
        m_process.setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("--directory"), m_folder.path()});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        pumpUntil([&] {
            m_log += m_process.readAll();
            return m_log.contains("port ");
        });
        // Port 0 in the arguments lets the system choose, so the real number is cut from the log:
        // "port 54321 (" gives 54321. With an empty log the result is 0 and started() is false.
        const qsizetype at = m_log.indexOf("port ") + 5;
        m_port = m_log.mid(at, m_log.indexOf(' ', at) - at).toInt();
    }
    ~LoggingServer()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    LoggingServer(const LoggingServer&) = delete;
    LoggingServer& operator=(const LoggingServer&) = delete;

    bool started() const { return m_port > 0; }
    QString base() const { return url(QString()); }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }
    // A file to fetch, so a request that slipped through would succeed.
    void serve(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_folder.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QByteArray log()
    {
        m_log += m_process.readAll();
        return m_log;
    }
    int requests()
    {
        const QByteArray all = log();
        return int(all.count("\"GET ") + all.count("\"POST ") + all.count("\"HEAD ") + all.count("\"OPTIONS "));
    }

private:
    // Declared before m_process, so the served folder is destroyed after it.
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_log;
    int m_port = 0;
};
