#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// The machine's yarn as the user's: one installed from npm, or Debian's yarnpkg, whose modules lie in Debian's
// own module folder, named to a node that does not look there by itself. Put back as it goes.
class UsersYarn {
public:
    UsersYarn() = default;
    UsersYarn(const UsersYarn&) = delete;
    UsersYarn& operator=(const UsersYarn&) = delete;
    ~UsersYarn()
    {
        if (m_changed)
            m_savedNodePath.isNull() ? qunsetenv("NODE_PATH") : qputenv("NODE_PATH", m_savedNodePath);
    }

    // Whether a yarn answers its version in an empty folder, NODE_PATH named for it when it needs it.
    bool install()
    {
        for (const char* name : {"yarn", "yarnpkg"}) {
            m_program = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!m_program.isEmpty())
                break;
        }
        if (m_program.isEmpty())
            return false;
        if (answers())
            return true;
        m_savedNodePath = qgetenv("NODE_PATH");
        m_changed = true;
        qputenv("NODE_PATH", "/usr/share/nodejs:/usr/lib/nodejs");
        return answers();
    }

    // What yarn says, with its errors, run in folder.
    QString run(const QString& folder, const QStringList& arguments) const
    {
        QProcess yarn;
        yarn.setWorkingDirectory(folder);
        yarn.setProcessChannelMode(QProcess::MergedChannels);
        yarn.start(m_program, arguments);
        if (!yarn.waitForFinished(60000))
            yarn.kill();
        yarn.waitForFinished();
        return QString::fromUtf8(yarn.readAll());
    }

private:
    bool answers() const
    {
        QTemporaryDir empty;
        QProcess yarn;
        yarn.setWorkingDirectory(empty.path());
        yarn.start(m_program, {QStringLiteral("--version")});
        return yarn.waitForFinished(60000) && yarn.exitStatus() == QProcess::NormalExit && yarn.exitCode() == 0;
    }

    QString m_program;
    QByteArray m_savedNodePath;
    bool m_changed = false;
};

}  // namespace testsupport
