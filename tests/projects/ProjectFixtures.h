/*
 * Gives the project tests a throwaway folder to fill with files, links and git repositories, a
 * recorder that stands in for the user's approval, and a reader for the message of a failing task.
 * A test builds its folder, passes the path and the recorder's callback to the code under test,
 * then checks the returned text or the recorded questions. The callback points back at its
 * recorder, so the recorder has to outlive the tasks started with it.
 */
#pragma once

#include "base/Async.h"
#include "base/Errors.h"
#include "support/WritableTemporaryDir.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace projecttest {

// A temporary folder to build fixture projects in.
struct Folder {
    testsupport::WritableTemporaryDir dir;

    QString path(const QString& relative = {}) const
    {
        return relative.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + relative;
    }
    QString write(const QString& relative, const QByteArray& bytes) const
    {
        const QString file = path(relative);
        // QFile does not create parent folders, so they have to exist before the open.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return file;
    }
    QString mkdir(const QString& relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    void link(const QString& target, const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        // A fatal assertion returns from this void function only; the calling test goes on.
        ASSERT_TRUE(QFile::link(target, path(relative)));
    }
    // Runs git in the folder (setup only, never the code under test).
    void git(const QStringList& arguments, const QString& relative = {}) const
    {
        QProcess process;
        process.setWorkingDirectory(path(relative));
        process.start(QStringLiteral("/usr/bin/git"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                                  QStringLiteral("user.email=t@example.invalid")} +
                          arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

// An approval callback that records its calls and allows or declines.
struct Approvals {
    struct Asked {
        QString action, target, icon;
    };
    QList<Asked> asked;
    bool allow = true;

    // Strings taken by value live in the coroutine frame, where references could dangle. The
    // question is recorded before a decline is thrown, so declined ones count too.
    static QCoro::Task<> answer(Approvals* self, QString action, QString target, QString icon)
    {
        self->asked.append({action, target, icon});
        if (!self->allow)
            throw ApprovalDeclined(action);
        co_return;
    }
    std::function<QCoro::Task<>(QString, QString, QString)> callback()
    {
        return [this](QString a, QString t, QString i) { return answer(this, std::move(a), std::move(t), std::move(i)); };
    }
};

template <typename T>
QString messageOf(QCoro::Task<T> task)
{
    try {
        // The result is dropped; an exception of another type passes through to the test.
        async::runBlocking(std::move(task));
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace projecttest
