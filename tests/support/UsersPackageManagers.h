#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

// The machine's node package managers as the user's: yarn (one installed from npm, or Debian's yarnpkg, whose
// modules lie in Debian's own module folder, named to a node that does not look there by itself) and corepack,
// which starts the yarn or pnpm a package.json names, and a pnpm. Put back as it goes.
class UsersPackageManagers {
public:
    UsersPackageManagers() = default;
    UsersPackageManagers(const UsersPackageManagers&) = delete;
    UsersPackageManagers& operator=(const UsersPackageManagers&) = delete;
    ~UsersPackageManagers()
    {
        if (m_changed)
            m_savedNodePath.isNull() ? qunsetenv("NODE_PATH") : qputenv("NODE_PATH", m_savedNodePath);
        if (m_corepackHomeChanged)
            m_savedCorepackHome.isNull() ? qunsetenv("COREPACK_HOME") : qputenv("COREPACK_HOME", m_savedCorepackHome);
    }

    // Whether corepack keeps a yarn 2 or later for the machine's user, as running a yarn 4 project leaves one
    // (corepack's folder then named as COREPACK_HOME, so a home of the test's own still finds it); or, with
    // folder, names that folder, where none is kept, as corepack's.
    bool keepModernYarn(const QString& emptyInstead = {})
    {
        m_savedCorepackHome = qgetenv("COREPACK_HOME");
        m_corepackHomeChanged = true;
        if (!emptyInstead.isEmpty()) {
            qputenv("COREPACK_HOME", QFile::encodeName(emptyInstead));
            return false;
        }
        const passwd* user = ::getpwuid(::getuid());
        if (!user)
            return false;
        const QString kept = QFile::decodeName(user->pw_dir) + QStringLiteral("/.cache/node/corepack");
        const QDir releases(kept + QStringLiteral("/v1/yarn"));
        for (const QString& name : releases.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (name.section(u'.', 0, 0).toInt() >= 2 && QFile::exists(releases.filePath(name + QStringLiteral("/yarn.js")))) {
                qputenv("COREPACK_HOME", QFile::encodeName(kept));
                m_corepackHome = kept;
                m_keptYarn = name;
                return true;
            }
        }
        return false;
    }

    // The release keepModernYarn found.
    QString keptYarn() const { return m_keptYarn; }

    // Whether a yarn answers its version in an empty folder, NODE_PATH named for it when it needs it.
    bool installYarn()
    {
        for (const char* name : {"yarn", "yarnpkg"}) {
            m_yarn = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!m_yarn.isEmpty())
                break;
        }
        if (m_yarn.isEmpty())
            return false;
        if (answers(m_yarn, {QStringLiteral("--version")}))
            return true;
        m_savedNodePath = qgetenv("NODE_PATH");
        m_changed = true;
        qputenv("NODE_PATH", "/usr/share/nodejs:/usr/lib/nodejs");
        return answers(m_yarn, {QStringLiteral("--version")});
    }

    // Whether corepack answers its version.
    bool installCorepack()
    {
        m_corepack = QStandardPaths::findExecutable(QStringLiteral("corepack"));
        return !m_corepack.isEmpty() && answers(m_corepack, {QStringLiteral("--version")});
    }

    // Whether a pnpm runs offline: one on PATH, or the one of corepack's that the machine's user holds in
    // corepack's folder, as the package names it; corepack's folder is then that one.
    bool installPnpm(const QString& named = QStringLiteral("pnpm@9.15.0"))
    {
        m_pnpm = QStandardPaths::findExecutable(QStringLiteral("pnpm"));
        if (!m_pnpm.isEmpty())
            return answers(m_pnpm, {QStringLiteral("--version")});
        const passwd* user = ::getpwuid(::getuid());
        if (!installCorepack() || !user)
            return false;
        m_corepackHome = QFile::decodeName(user->pw_dir) + QStringLiteral("/.cache/node/corepack");
        m_pnpmNamed = named;
        return run(m_corepack, QDir::tempPath(), {named, QStringLiteral("--version")}).trimmed() == named.section(u'@', 1);
    }

    // What `pnpm --version` says in folder.
    QString pnpmVersion(const QString& folder) const
    {
        return m_pnpmNamed.isEmpty() ? run(m_pnpm, folder, {QStringLiteral("--version")})
                                     : run(m_corepack, folder, {QStringLiteral("pnpm"), QStringLiteral("--version")});
    }

    // What `yarn --version` says, with its errors, run in folder.
    QString yarnVersion(const QString& folder) const { return run(m_yarn, folder, {QStringLiteral("--version")}); }

    // What `corepack yarn --version` says in folder, corepack kept off the network: only what it holds runs.
    QString corepackYarnVersion(const QString& folder) const
    {
        return run(m_corepack, folder, {QStringLiteral("yarn"), QStringLiteral("--version")});
    }

private:
    QString run(const QString& program, const QString& folder, const QStringList& arguments) const
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!m_corepackHome.isEmpty())
            environment.insert(QStringLiteral("COREPACK_HOME"), m_corepackHome);
        environment.insert(QStringLiteral("COREPACK_ENABLE_NETWORK"), QStringLiteral("0"));
        environment.insert(QStringLiteral("COREPACK_ENABLE_DOWNLOAD_PROMPT"), QStringLiteral("0"));
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(folder);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, arguments);
        child.closeWriteChannel();
        if (!child.waitForFinished(60000))
            child.kill();
        child.waitForFinished();
        return QString::fromUtf8(child.readAll());
    }

    static bool answers(const QString& program, const QStringList& arguments)
    {
        QTemporaryDir empty;
        QProcess child;
        child.setWorkingDirectory(empty.path());
        child.start(program, arguments);
        return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

    QString m_yarn;
    QString m_corepack;
    QString m_pnpm;
    QString m_pnpmNamed;
    QString m_corepackHome;
    QByteArray m_savedNodePath;
    QByteArray m_savedCorepackHome;
    QString m_keptYarn;
    bool m_changed = false;
    bool m_corepackHomeChanged = false;
};

}  // namespace testsupport
