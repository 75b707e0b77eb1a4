#pragma once

#include "support/ChildRows.h"
#include "support/UsersPackageManagers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

// Whether a pnpm on PATH answers its version in an empty folder, corepack kept off the network.
inline bool pnpmStartsOffline()
{
    const QString pnpm = QStandardPaths::findExecutable(QStringLiteral("pnpm"));
    if (pnpm.isEmpty())
        return false;
    QTemporaryDir empty;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("COREPACK_ENABLE_NETWORK"), QStringLiteral("0"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(empty.path());
    child.start(pnpm, {QStringLiteral("--version")});
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Runs the disabled tests filter names in this program again with every pnpm on PATH hidden behind an empty
// device, or with shim, in its place corepack's shim of it (as `corepack enable` lays one), corepack left, as
// root or as an ordinary user (uid 65534), and expects count of them to pass, none skipped. Skips without
// bubblewrap or corepack.
inline void runWithPnpmHidden(const QString& filter, int count, bool ordinary, bool shim = false)
{
    const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    UsersPackageManagers tools;
    if (bwrap.isEmpty() || !tools.installCorepack())
        GTEST_SKIP() << "no bubblewrap or no corepack on this machine";
    if (ordinary && ::geteuid() != 0)
        GTEST_SKIP() << "already an ordinary user";
    // corepack's shim: node running corepack's own entry for pnpm.
    QTemporaryDir shims;
    const QString shimmed = shims.filePath(QStringLiteral("pnpm"));
    if (shim) {
        const QString entry = QFileInfo(QFileInfo(QStandardPaths::findExecutable(QStringLiteral("corepack"))).canonicalFilePath()).path() +
                              QStringLiteral("/pnpm.js");
        QFile file(shimmed);
        if (!QFileInfo(entry).isFile() || !file.open(QIODevice::WriteOnly))
            GTEST_SKIP() << "no shim of corepack's to lay";
        file.write("#!/usr/bin/env node\nrequire(" + QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ");\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    QStringList arguments{QStringLiteral("--dev-bind"), QStringLiteral("/"), QStringLiteral("/")};
    for (const QString& folder : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        const QString program = QFileInfo(folder + QStringLiteral("/pnpm")).canonicalFilePath();
        if (!program.isEmpty() && !arguments.contains(program))
            arguments << QStringLiteral("--ro-bind") << (shim ? shimmed : QStringLiteral("/dev/null")) << program;
    }
    arguments << QStringLiteral("--");
    if (ordinary)
        arguments << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups")
                  << QStringLiteral("--");
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_also_run_disabled_tests")
              << QStringLiteral("--gtest_filter=") + filter;
    QTemporaryDir home(QStringLiteral("/tmp/tamsel-user-home-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (ordinary) {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            environment.insert(QString::fromLatin1(name), home.path());
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(bwrap, arguments);
    ASSERT_TRUE(child.waitForFinished(280000));
    const QString output = QString::fromUtf8(child.readAll());
    judgeChildRows(child.exitCode(), output, QStringLiteral("[  PASSED  ] %1 test").arg(count));
}

}  // namespace testsupport
