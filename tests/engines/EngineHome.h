/*
 * Gives engine tests a throwaway home in which copies of one script stand in for the real
 * programs. SetUp() redirects TMPDIR and fills in locations; a test then installs programs, writes
 * the control files that steer them, runs the code under test and reads launch.log back through
 * launches().
 */
#pragma once

#include "base/Async.h"
#include "engines/EngineLocations.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A temporary home with fake engine programs in .local/bin and a private TMPDIR.
class EngineHome : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_tmp.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        locations.home = m_home.path();
        locations.proxy = []() -> QCoro::Task<CLISystemProxy> { co_return CLISystemProxy::none(); };
        QDir().mkpath(m_home.filePath(".local/bin"));
    }
    void TearDown() override
    {
        // An unset variable and an empty one both read as empty here, so both end up unset.
        if (m_oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }

    QString home() const { return m_home.path(); }
    QString tmp() const { return m_tmp.path(); }
    QString path(const QString& name) const { return m_home.filePath(name); }

    // Installs the fake engine under a program name.
    QString install(const QString& name)
    {
        const QString target = path(".local/bin/" + name);
        // QFile::copy never overwrites, so the old copy must go first for a test to install the
        // same program twice.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QStringLiteral(TAMSEL_TEST_DATA "/fake_engine.py"), target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return target;
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        // No folders are created here; the parent folder of the name must already exist.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void scenario(const QByteArray& name) { write("scenario", name); }
    QByteArray read(const QString& name) const
    {
        // A missing file reads as empty, so launches() returns an empty list when no program has
        // run.
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QList<QJsonObject> launches() const
    {
        QList<QJsonObject> list;
        for (const QByteArray& line : read("launch.log").split('\n'))
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object();
        return list;
    }
    // Folders left in the private TMPDIR.
    QStringList leftovers() const { return QDir(tmp()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    EngineLocations locations;

private:
    QTemporaryDir m_home;
    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
};

// The message of the error a task ends with, or "" when it succeeds.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    // The task is run to its end on this thread, so callers can compare the message at once.
    try {
        async::runBlocking(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}
