#pragma once

#include "support/OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

// rustup's own home, wherever a test put HOME.
inline QString machinesRustupHome()
{
    const QString named = qEnvironmentVariable("RUSTUP_HOME");
    if (!named.isEmpty())
        return named;
    const passwd* user = ::getpwuid(::getuid());
    return user ? QFile::decodeName(user->pw_dir) + QStringLiteral("/.rustup") : QString();
}

// The machine's own cargo program (not rustup's proxy; a parent running as root names a copy it can read),
// or empty.
inline QString machinesCargo()
{
    const QString named = qEnvironmentVariable("TAMSEL_TEST_CARGO");
    if (!named.isEmpty())
        return named;
    const QString rustup = QStandardPaths::findExecutable(QStringLiteral("rustup"));
    if (rustup.isEmpty())
        return QStandardPaths::findExecutable(QStringLiteral("cargo"));
    QProcess which;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RUSTUP_HOME"), machinesRustupHome());
    which.setProcessEnvironment(environment);
    which.start(rustup, {QStringLiteral("which"), QStringLiteral("cargo")});
    if (!which.waitForFinished(30000) || which.exitCode() != 0)
        return {};
    return QString::fromUtf8(which.readAllStandardOutput()).trimmed();
}

// A copy of the machine's cargo as the user's own, first on PATH, with a home of its own and, beside it, the
// user's installed "cargo fmt" (a cargo-fmt that says "formatted") and a rustc that answers nothing. rustup's proxies, which the
// user's shells may find first, keep rustup's home. All put back as it was at the end.
class UsersCargo {
public:
    // False when the machine has no cargo or the copy failed.
    bool install()
    {
        const QString cargo = machinesCargo();
        if (cargo.isEmpty() || !m_folder.isValid() || !QFile::copy(cargo, program(QStringLiteral("cargo"))) ||
            !QFile::setPermissions(program(QStringLiteral("cargo")), QFileDevice::ReadOwner | QFileDevice::ExeOwner) ||
            !QDir().mkpath(m_folder.path() + QStringLiteral("/home")) || !script(QStringLiteral("cargo-fmt"), "echo formatted") ||
            !script(QStringLiteral("rustc"), "exit 1"))
            return false;
        const QString rustupHome = machinesRustupHome();
        for (const char* name : {"PATH", "CARGO_HOME", "RUSTC", "RUSTUP_HOME"})
            m_saved.append({name, qgetenv(name)});
        if (!rustupHome.isEmpty())
            qputenv("RUSTUP_HOME", QFile::encodeName(rustupHome));
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + qgetenv("PATH"));
        qputenv("CARGO_HOME", QFile::encodeName(m_folder.path() + QStringLiteral("/home")));
        qunsetenv("RUSTC");
        return true;
    }
    ~UsersCargo()
    {
        for (const auto& [name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    QString program(const QString& name) const { return m_folder.path() + u'/' + name; }

    // What the user's cargo prints for arguments standing in place, later and outside any confinement; with a
    // rustc that answers nothing, what the folder's configuration has it run runs all the same.
    QString run(const QString& place, const QStringList& arguments) const
    {
        QProcess cargo;
        cargo.setWorkingDirectory(place);
        cargo.setProcessChannelMode(QProcess::MergedChannels);
        cargo.setStandardInputFile(QProcess::nullDevice());
        cargo.start(program(QStringLiteral("cargo")), arguments);
        return cargo.waitForFinished(30000) ? QString::fromUtf8(cargo.readAll()) : QStringLiteral("<no answer>");
    }

private:
    bool script(const QString& name, const char* body) const
    {
        QFile file(program(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray("#!/bin/sh\n") + body + '\n') < 0)
            return false;
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir m_folder;
    QList<std::pair<const char*, QByteArray>> m_saved;
};

// Runs the tests filter names as an ordinary user (runAsOrdinaryUser) with a copy of the machine's cargo
// it can read; skips when the machine has none.
inline void runAsOrdinaryUserWithCargo(const QString& filter)
{
    const QString cargo = machinesCargo();
    if (cargo.isEmpty())
        GTEST_SKIP() << "no cargo on this machine";
    QTemporaryDir copy;
    const QString shared = copy.path() + QStringLiteral("/cargo");
    ASSERT_TRUE(QFile::copy(cargo, shared));
    ASSERT_TRUE(QFile::setPermissions(copy.path(), QFile::permissions(copy.path()) | QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QByteArray before = qgetenv("TAMSEL_TEST_CARGO");
    qputenv("TAMSEL_TEST_CARGO", QFile::encodeName(shared));
    runAsOrdinaryUser(filter);
    before.isNull() ? qunsetenv("TAMSEL_TEST_CARGO") : qputenv("TAMSEL_TEST_CARGO", before);
}

}  // namespace testsupport
