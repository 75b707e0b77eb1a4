#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the benchmarks that generate a git repository share.
namespace benchrepository {

// Plain git with an identity of its own, to set a repository up.
inline void git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/usr/bin/git"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("user.name=b"), QStringLiteral("-c"),
                              QStringLiteral("user.email=b@example.invalid")} +
                      arguments);
    process.waitForFinished(-1);
}

// text as the file at path, its folders made.
inline void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
}

}  // namespace benchrepository
