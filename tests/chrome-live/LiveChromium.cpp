#include "LiveChromium.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int startBoundMs = 60000;

}  // namespace

LiveChromium::~LiveChromium()
{
    stop();
}

std::optional<QString> LiveChromium::unavailable()
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        return QStringLiteral("chromium is not installed (scripts/install-deps adds it)");
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("Xvfb is not installed");
    return std::nullopt;
}

bool LiveChromium::start(const QString& extension, const QString& bridgeSocket)
{
    const QString profile = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/chromium");
    QDir().mkpath(profile);
    m_log = QDir::tempPath() + QStringLiteral("/tamsel-chromium-") + QString::number(::getpid()) + QStringLiteral(".log");
    QStringList arguments{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x900x24 -nolisten tcp"),
                          QStringLiteral("chromium")};
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    arguments << QStringLiteral("--user-data-dir=") + profile << QStringLiteral("--no-first-run")
              << QStringLiteral("--no-default-browser-check") << QStringLiteral("--disable-gpu")
              << QStringLiteral("--password-store=basic") << QStringLiteral("--disable-background-networking")
              << QStringLiteral("--disable-component-update") << QStringLiteral("--disable-sync")
              << QStringLiteral("--window-position=0,0") << QStringLiteral("--window-size=1280,880")
              << QStringLiteral("--load-extension=") + extension << QStringLiteral("about:blank");

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QStringLiteral("xvfb-run"));
    m_process->setArguments(arguments);
    m_process->setStandardOutputFile(m_log);
    m_process->setStandardErrorFile(m_log);
    m_process->setChildProcessModifier([] { ::setsid(); });
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        m_why = QStringLiteral("xvfb-run did not start: ") + m_process->errorString();
        return false;
    }
    const QDeadlineTimer bound(startBoundMs);
    while (!bound.hasExpired()) {
        if (QFileInfo::exists(bridgeSocket))
            return true;
        if (m_process->state() == QProcess::NotRunning) {
            m_why = QStringLiteral("chromium exited before the extension connected:\n") + output();
            return false;
        }
        m_process->waitForFinished(200);
    }
    m_why = QStringLiteral("the extension did not connect within 60 s:\n") + output();
    return false;
}

QString LiveChromium::output() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(3000));
}

void LiveChromium::stop()
{
    if (!m_process)
        return;
    const qint64 pid = m_process->processId();
    if (pid > 0 && m_process->state() != QProcess::NotRunning) {
        ::kill(-pid_t(pid), SIGTERM);
        if (!m_process->waitForFinished(10000)) {
            ::kill(-pid_t(pid), SIGKILL);
            m_process->waitForFinished(5000);
        }
    }
    // What the group left behind (the host, renderers) goes too.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    m_process.reset();
    QFile::remove(m_log);
}
