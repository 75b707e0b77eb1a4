#pragma once

// A repository whose file names are not all UTF-8, made and read with git's own -z output.
#include "projects/ProjectFixtures.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace rawnametest {

// Two names that differ only in a byte that is not UTF-8, a Latin-1 name beside its UTF-8 twin, a name with a
// line break (git quotes it in a diff's header).
inline const QByteArray kLoneFF = "a\xff.txt";
inline const QByteArray kLoneFE = "a\xfe.txt";
inline const QByteArray kLatin1 = "caf\xe9.txt";
inline const QByteArray kUtf8 = "caf\xc3\xa9.txt";
inline const QByteArray kNewline = "new\nline.txt";

struct Repo : projecttest::Folder {
    Repo() { git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}); }
    // The toolkit's removal goes by decoded names, which these have none of.
    ~Repo()
    {
        ::nftw(QFile::encodeName(path()).constData(),
               [](const char* entry, const struct stat*, int, FTW*) { return ::remove(entry); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }

    void writeRaw(const QByteArray& name, const QByteArray& bytes) const
    {
        const QByteArray file = QFile::encodeName(path()) + '/' + name;
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.toHex().toStdString();
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    QByteArray readRaw(const QByteArray& name) const
    {
        const QByteArray file = QFile::encodeName(path()) + '/' + name;
        QByteArray out;
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
        ::close(fd);
        return out;
    }
    // Standard output of git, as bytes.
    QByteArray output(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(path());
        process.start(QStringLiteral("/usr/bin/git"), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.readAllStandardOutput();
    }
    // Name to "XY" as `git status --porcelain=v1 -z` gives them.
    QMap<QByteArray, QByteArray> status() const
    {
        QMap<QByteArray, QByteArray> out;
        const QList<QByteArray> records =
            output({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                    QStringLiteral("--untracked-files=all"), QStringLiteral("--no-renames")})
                .split('\0');
        for (const QByteArray& record : records) {
            if (record.size() > 3)
                out.insert(record.mid(3), record.left(2));
        }
        return out;
    }
    // Which names a git subcommand lists with -z --name-only.
    QList<QByteArray> names(QStringList arguments) const
    {
        arguments << QStringLiteral("-z") << QStringLiteral("--name-only");
        QList<QByteArray> out = output(arguments).split('\0');
        out.removeAll(QByteArray());
        return out;
    }

    // The five names: the Latin-1 one, its UTF-8 twin and the one with a line break committed, then each
    // changed (the Latin-1 one in two hunks); the two lone-byte names new and untracked.
    void makeFixture() const
    {
        QByteArray lines;
        for (int i = 1; i <= 30; ++i)
            lines += "line " + QByteArray::number(i) + '\n';
        for (const QByteArray& name : {kLatin1, kUtf8, kNewline})
            writeRaw(name, lines);
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        writeRaw(kLatin1, QByteArray(lines).replace("line 2\n", "latin-1 two\n").replace("line 27\n", "latin-1 27\n"));
        writeRaw(kUtf8, QByteArray(lines).replace("line 2\n", "utf-8 two\n"));
        writeRaw(kNewline, QByteArray(lines).replace("line 5\n", "newline five\n"));
        writeRaw(kLoneFF, "ff\n");
        writeRaw(kLoneFE, "fe\n");
    }
};

}  // namespace rawnametest
