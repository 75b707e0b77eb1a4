/*
 * Checks LocalFiles::readText, write and temporaryName against real files in temporary folders.
 * Calls that must fail run inside messageOf, whose result is compared with the expected message or
 * error number; the write tests then look at the disk again to see what was left. The reading
 * rules are a table of contents and outcomes, with a separate test for links, folders and pipes.
 * The write tests share a fixture whose folder listing shows up stray files.
 */
#include "FileTestSupport.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "files/LocalTextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filetest;

namespace {

const QString kTooLarge = QStringLiteral("文件超过 1 MB，请选取较小的文本文件。");
const QString kNotText = QStringLiteral("文件应为 1 MB 以内的 UTF-8 纯文本。");

struct ReadRow {
    const char* name;
    // Carries its own length, so a row can hold a zero byte in the middle.
    QByteArray content;
    QString expected;  // the error message, or empty when the read succeeds
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
    // object's raw bytes.
    friend void PrintTo(const ReadRow& row, std::ostream* out) { *out << row.name; }
};

}  // namespace

class ReadTextTest : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ReadTextTest, KeepsTheLimitsAndTheBytes)
{
    const ReadRow& row = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    writeAll(path, row.content);
    if (row.expected.isEmpty()) {
        const QString text = LocalFiles::readText(path);
        EXPECT_EQ(text.toUtf8(), row.content);  // the text's bytes are the file's, a BOM included
    } else {
        EXPECT_EQ(messageOf([&] { LocalFiles::readText(path); }), row.expected);
    }
}

// The limit is inclusive: 1048576 bytes (1024 * 1024) pass and 1048577 do not. The explicit length
// 5 keeps the bytes after the zero, and the split literal stops "cd" from being taken as more hex
// digits of \xFF. E4 B8 is the start of a three-byte character, and ED A0 80 would decode to the
// surrogate U+D800, which UTF-8 forbids.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadTextTest,
    ::testing::Values(ReadRow{"ExactlyTheLimit", QByteArray(1048576, 'a'), {}},
                      ReadRow{"OneByteOverTheLimit", QByteArray(1048577, 'a'), kTooLarge},
                      ReadRow{"Empty", QByteArray(), {}},
                      ReadRow{"ZeroByte", QByteArray("ab\0cd", 5), kNotText},
                      ReadRow{"InvalidByte", QByteArray("ab\xFF" "cd"), kNotText},
                      ReadRow{"CutMultibyteAtTheEnd", QByteArray("ok \xE4\xB8"), kNotText},
                      ReadRow{"EncodedSurrogate", QByteArray("\xED\xA0\x80"), kNotText},
                      ReadRow{"ByteOrderMarkKept", QByteArray("\xEF\xBB\xBF" "text\r\n"), {}},
                      ReadRow{"ChineseText", QStringLiteral("你好，世界\n").toUtf8(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadText, RefusesALinkAsLastComponentButFollowsLinkedFolders)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real"));
    writeAll(real + QStringLiteral("/a.txt"), "hello");
    // Both links lead to the same readable file, so only the link's place in the path can explain
    // the different results.
    makeLink(real + QStringLiteral("/a.txt"), dir.filePath(QStringLiteral("link.txt")));
    makeLink(real, dir.filePath(QStringLiteral("linked")));

    int code = 0;
    EXPECT_EQ(messageOf([&] { LocalFiles::readText(dir.filePath(QStringLiteral("link.txt"))); }, &code),
              QStringLiteral("FileError ") + QString::number(ELOOP));
    EXPECT_EQ(LocalFiles::readText(dir.filePath(QStringLiteral("linked/a.txt"))), QStringLiteral("hello"));

    EXPECT_EQ(messageOf([&] { LocalFiles::readText(real); }), QStringLiteral("请选择常规文本文件：") + real);
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(messageOf([&] { LocalFiles::readText(fifo); }), QStringLiteral("请选择常规文本文件：") + fifo);
    EXPECT_EQ(messageOf([&] { LocalFiles::readText(dir.filePath(QStringLiteral("missing"))); }, &code),
              QStringLiteral("FileError ") + QString::number(ENOENT));
}

class WriteTextTest : public ::testing::Test {
protected:
    QString file(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Nothing but the named items is left in the folder (no temporary files).
    void expectOnly(const QString& folder, const QStringList& names) const { EXPECT_EQ(entries(folder), names); }

    // GoogleTest builds a new fixture for each test, so each starts with an empty folder, removed
    // again on destruction.
    QTemporaryDir m_dir;
};

TEST_F(WriteTextTest, CreatesMissingFoldersAndTheFile)
{
    const QString target = file("a/b/c/new.txt");
    // The returned optional holds the replaced text; with no earlier file it is empty.
    EXPECT_FALSE(LocalFiles::write("new", target, false).has_value());
    EXPECT_EQ(readAll(target), "new");
    expectOnly(file("a/b/c"), {QStringLiteral("new.txt")});
}

TEST_F(WriteTextTest, NeverClobbersWithoutReplace)
{
    const QString target = file("old.txt");
    writeAll(target, "old");
    EXPECT_EQ(messageOf([&] { LocalFiles::write("new", target, false); }),
              QStringLiteral("同名文件已存在：") + target + QStringLiteral("。替换现有文本需要用户在任务中提出，随后传 replace_existing=true。"));
    EXPECT_EQ(readAll(target), "old");
    expectOnly(m_dir.path(), {QStringLiteral("old.txt")});
}

TEST_F(WriteTextTest, ReplacingReturnsThePreviousTextAndKeepsTheMode)
{
    const QString target = file("run.sh");
    writeAll(target, "#!/bin/sh\necho old\n");
    // 0750 has execute bits that an ordinary newly created file lacks, so finding it afterwards
    // shows the mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0750), 0);
    EXPECT_EQ(LocalFiles::write("#!/bin/sh\necho new\n", target, true), QStringLiteral("#!/bin/sh\necho old\n"));
    EXPECT_EQ(readAll(target), "#!/bin/sh\necho new\n");
    EXPECT_EQ(modeOf(target), 0750u);
    expectOnly(m_dir.path(), {QStringLiteral("run.sh")});
}

TEST_F(WriteTextTest, RefusesAFileThatChangedSinceItWasRead)
{
    const QString target = file("edit.txt");
    writeAll(target, "version 2");
    // The last argument is the content the caller believes is there. Both versions are 9 bytes
    // long, so comparing sizes alone would miss the change.
    EXPECT_EQ(messageOf([&] { LocalFiles::write("mine", target, true, QByteArray("version 1")); }),
              QStringLiteral("文件已变化，未覆盖，请重新读取。"));
    EXPECT_EQ(readAll(target), "version 2");
    expectOnly(m_dir.path(), {QStringLiteral("edit.txt")});

    // Expected content for a file that was deleted meanwhile: no new file appears.
    const QString gone = file("gone.txt");
    int code = 0;
    EXPECT_EQ(messageOf([&] { LocalFiles::write("mine", gone, true, QByteArray("before")); }, &code),
              QStringLiteral("FileError ") + QString::number(ENOENT));
    EXPECT_FALSE(exists(gone));
}

TEST_F(WriteTextTest, ReplacingRefusesABinaryFile)
{
    const QString target = file("image.bin");
    // The length 6 keeps the two trailing zero bytes. Byte 0x89 cannot start a UTF-8 character
    // either, so the old content could not be returned as text.
    writeAll(target, QByteArray("\x89PNG\0\0", 6));
    EXPECT_EQ(messageOf([&] { LocalFiles::write("text", target, true); }), kNotText);
    EXPECT_EQ(readAll(target), QByteArray("\x89PNG\0\0", 6));
}

TEST_F(WriteTextTest, AFailedWriteLeavesNoTemporaryFile)
{
    // The file-size limit makes the write fail after the temporary file was created.
    const QString target = file("big.txt");
    writeAll(target, "small");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; once ignored, the oversized write fails with EFBIG
    // instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    // Only the soft limit drops, so it can be raised again without privileges. The 4096-byte
    // writes exceed it.
    tight.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    int code = 0;
    // Results are only collected here and checked after the limit is restored, because it applies
    // to the whole process, including any report file the test run writes.
    const QString message = messageOf([&] { LocalFiles::write(QByteArray(4096, 'x'), target, true); }, &code);
    const QString created = messageOf([&] { LocalFiles::write(QByteArray(4096, 'y'), file("fresh.txt"), false); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(code, EFBIG) << message.toStdString();
    EXPECT_TRUE(created.startsWith(QStringLiteral("FileError"))) << created.toStdString();
    EXPECT_EQ(readAll(target), "small");
    // The listing also proves that the failed creation left no fresh.txt.
    expectOnly(m_dir.path(), {QStringLiteral("big.txt")});
}

TEST(TemporaryName, IsHiddenWithAnUpperCaseUuid)
{
    const QString name = LocalFiles::temporaryName();
    EXPECT_TRUE(name.startsWith(QStringLiteral(".halvex-")));
    // The prefix has 8 characters; a UUID without braces has 32 hex digits and 4 hyphens.
    EXPECT_EQ(name.size(), 8 + 36);
    // Upper-casing leaves digits and hyphens alone, so equality fails only if the tail has a
    // lower-case letter.
    EXPECT_EQ(name, name.left(8) + name.mid(8).toUpper());
    EXPECT_NE(name, LocalFiles::temporaryName());
}
