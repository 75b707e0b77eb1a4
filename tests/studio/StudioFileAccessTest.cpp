/*
 * Opens project files through a gate that refuses links, special files and sensitive names, and
 * checks that no descriptor is left open. The fixture creates a small project with a normal source
 * file and a .env. Each test counts the process's open descriptors before and after its calls, so
 * a leak on a success, refusal or exception path shows as a difference. The public calls throw
 * WorkspaceError on refusal, while the lower-level walk returns a negative number.
 */
#include "studio/StudioFileAccess.h"

#include "base/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Listing the folder opens a descriptor too, but it does so in both counts and cancels out. The
// System flag keeps entries for pipes and sockets, which look like broken links.
qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

class CheckedGate : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = QDir(m_dir.path()).canonicalPath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("project/src")));
        write(QStringLiteral("project/src/a.txt"), "hello\n");
        write(QStringLiteral("project/.env"), "KEY=1\n");
    }

    void write(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(root + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The path is joined without cleaning, so "./" and ".." reach the gate as written.
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(root + u'/' + relative); }

    // Returns "opened" if nothing was thrown, so a wrongly accepted path shows up as a readable
    // mismatch.
    QString refusal(const QUrl& location) const
    {
        try {
            StudioFileAccess::checkedFile(location);
        } catch (const WorkspaceError& error) {
            return error.message();
        }
        return QStringLiteral("opened");
    }

    QTemporaryDir m_dir;
    QString root;
};

TEST_F(CheckedGate, ReadsARegularFileThroughTheCheckedDescriptor)
{
    const qsizetype before = openDescriptors();
    EXPECT_EQ(StudioFileAccess::readText(url(QStringLiteral("project/./src/a.txt"))), QStringLiteral("hello\n"));
    // The returned URL has the "./" removed, so callers get one spelling for the file.
    EXPECT_EQ(StudioFileAccess::checkedFile(url(QStringLiteral("project/./src/a.txt"))),
              url(QStringLiteral("project/src/a.txt")));
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(CheckedGate, RefusesEachForbiddenPath)
{
    ASSERT_EQ(::symlink(qPrintable(root + QStringLiteral("/project")), qPrintable(root + QStringLiteral("/linked"))), 0);
    // The relative target resolves from the link's own folder, so this link leads to the real
    // a.txt and is refused for being a link, not for being broken.
    ASSERT_EQ(::symlink("a.txt", qPrintable(root + QStringLiteral("/project/src/b.txt"))), 0);
    ASSERT_EQ(::mkfifo(qPrintable(root + QStringLiteral("/project/pipe")), 0600), 0);
    const QString noAccess = QStringLiteral("无法访问该路径。");
    const QString unreadable = QStringLiteral("文件不可读或路径含符号链接。");
    const QString notRegular = QStringLiteral("仅支持常规文件。");
    // server.pem does not exist yet expects the "no access" text, which shows that names are
    // judged before anything is opened. A missing file and a link share one message, so the answer
    // does not tell them apart.
    const struct {
        QUrl location;
        QString message;
    } cases[] = {
        {url(QStringLiteral("project/../project/src/a.txt")), noAccess},
        {url(QStringLiteral("project/.env")), noAccess},
        {url(QStringLiteral("project/server.pem")), noAccess},
        {QUrl(QStringLiteral("https://example.invalid/a.txt")), noAccess},
        {url(QStringLiteral("linked/src/a.txt")), unreadable},
        {url(QStringLiteral("project/src/b.txt")), unreadable},
        {url(QStringLiteral("project/src/missing.txt")), unreadable},
        {url(QStringLiteral("project/src")), notRegular},
        {url(QStringLiteral("project/pipe")), notRegular},
    };
    const qsizetype before = openDescriptors();
    const auto started = std::chrono::steady_clock::now();
    for (const auto& row : cases)
        EXPECT_EQ(refusal(row.location), row.message) << row.location.toString().toStdString();
    // The pipe has no writer: a blocking open would never return.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(CheckedGate, ABodyErrorPassesUnchangedAndClosesTheDescriptor)
{
    const qsizetype before = openDescriptors();
    // Starts at -1, so the later check proves that the body ran and received a real descriptor.
    int seen = -1;
    try {
        StudioFileAccess::withCheckedFile(url(QStringLiteral("project/src/a.txt")),
                                          [&](const QUrl&, StudioFileAccess::ReadHandle handle) -> int {
                                              seen = handle.fd;
                                              // A plain runtime_error, not one of the project's
                                              // own types, shows that the gate does not convert
                                              // errors from the body.
                                              throw std::runtime_error("body");
                                          });
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "body");
    }
    EXPECT_GE(seen, 0);
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(CheckedGate, TheComponentWalkRefusesALinkAnywhere)
{
    ASSERT_EQ(::symlink(qPrintable(root + QStringLiteral("/project")), qPrintable(root + QStringLiteral("/linked"))), 0);
    ASSERT_EQ(::symlink("a.txt", qPrintable(root + QStringLiteral("/project/src/b.txt"))), 0);
    // A valid path is opened first; otherwise a walk that failed on everything would pass the
    // checks below. The caller owns this descriptor and closes it before the count is taken.
    const int fd = StudioFileAccess::detail::openByWalk(QFile::encodeName(root + QStringLiteral("/project/src/a.txt")));
    ASSERT_GE(fd, 0);
    ::close(fd);
    const qsizetype before = openDescriptors();
    // The rows cover a link in the middle of the path, a link as the last part, and a missing
    // file; folders opened along the way must be closed in each case.
    for (const char* relative : {"/linked/src/a.txt", "/project/src/b.txt", "/project/src/none.txt"})
        EXPECT_LT(StudioFileAccess::detail::openByWalk(QFile::encodeName(root + QString::fromLatin1(relative))), 0)
            << relative;
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
