#pragma once

#include "support/OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

namespace testsupport {

// The machine's rustup (a parent running as root names a copy it can read), or empty.
inline QString machinesRustup()
{
    const QString named = qEnvironmentVariable("TAMSEL_TEST_RUSTUP");
    return named.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("rustup")) : named;
}

// A copy of the machine's rustup as the user's own, first on PATH, its cargo beside it, with a home of its
// own that holds no toolchain and installs none; all put back as it was at the end.
class UsersRustup {
public:
    // False when the machine has no rustup or the copy failed.
    bool install()
    {
        const QString rustup = machinesRustup();
        if (rustup.isEmpty() || !m_folder.isValid() || !QFile::copy(rustup, program(QStringLiteral("rustup"))) ||
            !QFile::setPermissions(program(QStringLiteral("rustup")), QFileDevice::ReadOwner | QFileDevice::ExeOwner) ||
            !QFile::link(QStringLiteral("rustup"), program(QStringLiteral("cargo"))))
            return false;
        for (const char* name : {"PATH", "RUSTUP_HOME", "CARGO_HOME", "RUSTUP_AUTO_INSTALL"})
            m_saved.append({name, qgetenv(name)});
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + qgetenv("PATH"));
        qputenv("RUSTUP_HOME", QFile::encodeName(m_folder.path() + QStringLiteral("/home/rustup")));
        qputenv("CARGO_HOME", QFile::encodeName(m_folder.path() + QStringLiteral("/home/cargo")));
        qputenv("RUSTUP_AUTO_INSTALL", "0");
        return true;
    }
    ~UsersRustup()
    {
        for (const auto& [name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    QString program(const QString& name) const { return m_folder.path() + u'/' + name; }

private:
    QTemporaryDir m_folder;
    QList<std::pair<const char*, QByteArray>> m_saved;
};

// Runs the tests filter names as an ordinary user (runAsOrdinaryUser) with a copy of the machine's rustup
// it can read; skips when the machine has none.
inline void runAsOrdinaryUserWithRustup(const QString& filter)
{
    const QString rustup = machinesRustup();
    if (rustup.isEmpty())
        GTEST_SKIP() << "no rustup on this machine";
    QTemporaryDir copy;
    const QString shared = copy.path() + QStringLiteral("/rustup");
    ASSERT_TRUE(QFile::copy(rustup, shared));
    ASSERT_TRUE(QFile::setPermissions(copy.path(), QFile::permissions(copy.path()) | QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QByteArray before = qgetenv("TAMSEL_TEST_RUSTUP");
    qputenv("TAMSEL_TEST_RUSTUP", QFile::encodeName(shared));
    runAsOrdinaryUser(filter);
    before.isNull() ? qunsetenv("TAMSEL_TEST_RUSTUP") : qputenv("TAMSEL_TEST_RUSTUP", before);
}

}  // namespace testsupport
