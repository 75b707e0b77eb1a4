#pragma once

#include "support/ChildRows.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

// Makes folder uid 65534's own runtime folder and names it in environment:
// without one, a child run as that user has the toolkit make
// /tmp/runtime-nobody, which stays behind.
inline bool giveOrdinaryUserRuntime(QProcessEnvironment& environment, const QString& folder)
{
    if (!QDir().mkpath(folder) || ::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    return true;
}

// File modes do not keep root out: run as root, this runs the tests that
// filter names again in this program as an ordinary user (uid 65534), in a
// home of its own, and expects every one of them to pass, none skipped.
// Skips when already an ordinary user or setpriv is missing.
inline void runAsOrdinaryUser(const QString& filter)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "already an ordinary user";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is missing";
    QTemporaryDir home(QStringLiteral("/tmp/tamsel-user-home-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), home.path());
    QTemporaryDir runtime(QStringLiteral("/tmp/tamsel-user-runtime-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(giveOrdinaryUserRuntime(environment, runtime.path()));
    // uid 65534's passwd shell is nologin; the user modelled logs in to bash, as a session's $SHELL says.
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                          QStringLiteral("--"), QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForFinished(280000));
    const QString output = QString::fromUtf8(child.readAll());
    judgeChildRows(child.exitCode(), output, QStringLiteral("[  PASSED  ]"));
    // What the ordinary user's runs left closed is opened for the removal.
    QProcess::execute(QStringLiteral("/bin/chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwx"), home.path()});
}

}  // namespace testsupport
