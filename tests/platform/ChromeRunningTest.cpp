#include "platform/ChromeApp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A process whose program file is named chromium (a copy of sleep), as a running browser shows in /proc.
class FakeBrowser {
public:
    explicit FakeBrowser(const QString& folder, const QString& name)
    {
        const QString program = folder + u'/' + name;
        QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        m_process.start(program, {QStringLiteral("60")});
        m_process.waitForStarted(10000);
    }
    ~FakeBrowser()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// A profile folder whose SingletonLock names owner, as the browser writes it.
QString profile(const QString& root, const QString& name, const QString& owner)
{
    const QString folder = root + u'/' + name;
    QDir().mkpath(folder);
    if (!owner.isEmpty())
        EXPECT_EQ(::symlink(QFile::encodeName(owner).constData(), QFile::encodeName(folder + QStringLiteral("/SingletonLock")).constData()), 0);
    return folder;
}

// Only the browser of the profiles asked about counts: another profile's browser, a lock left by a
// browser that ended or naming another machine, or a lock naming a process that is no browser do not.
TEST(ChromeRunning, IsTheBrowserOfTheGivenProfiles)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const FakeBrowser browser(root.path(), QStringLiteral("chromium"));
    const FakeBrowser other(root.path(), QStringLiteral("sleeper"));
    ASSERT_GT(browser.pid(), 0);
    const QString host = QSysInfo::machineHostName();
    const QString own = profile(root.path(), QStringLiteral("own"), host + u'-' + QString::number(browser.pid()));
    const QString closed = profile(root.path(), QStringLiteral("closed"), QString());
    const QString ended = profile(root.path(), QStringLiteral("ended"), host + QStringLiteral("-999999999"));
    const QString elsewhere =
        profile(root.path(), QStringLiteral("elsewhere"), QStringLiteral("another-machine-") + QString::number(browser.pid()));
    const QString notBrowser = profile(root.path(), QStringLiteral("other"), host + u'-' + QString::number(other.pid()));

    EXPECT_TRUE(chromeapp::running({closed, own}));
    // The browser that runs belongs to another profile: the profile asked about is closed.
    EXPECT_FALSE(chromeapp::running({closed}));
    EXPECT_FALSE(chromeapp::running({ended}));
    EXPECT_FALSE(chromeapp::running({elsewhere}));
    EXPECT_FALSE(chromeapp::running({notBrowser}));
    EXPECT_FALSE(chromeapp::running({}));
}

}  // namespace
