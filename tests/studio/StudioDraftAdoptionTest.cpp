/*
 * Runs StudioDraftAdoption::apply against a real temporary project and checks what is left on
 * disk. A test lays out files with put, passes staged writes through adopt, and compares the
 * returned text before looking at contents, modes and the full name listing. A staged write
 * carries the hash of the text it expects to replace, or no hash for a new file, so the setup
 * alone can provoke a refusal. The commit callback runs while the new texts are in place, and a
 * throw from it must bring the earlier state back.
 */
#include "studio/StudioDraftAdoption.h"

#include "base/Async.h"
#include "base/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Gives each test its own project folder, which QTemporaryDir removes together with everything
// beside it when the fixture is destroyed.
class DraftAdoption : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The canonical path has its symbolic links resolved. Adoption refuses a project folder
        // reached through a link, so a linked temporary folder could otherwise make ordinary cases
        // fail.
        root = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/project");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/src")));
    }

    // Sets the mode with chmod after closing because, unlike the mode of a newly created file, it
    // is not filtered by the umask. A failed assertion returns only from this helper, so the
    // calling test goes on.
    void put(const QString& relative, const QByteArray& bytes, mode_t mode = 0644) const
    {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
    }

    // A file that cannot be opened reads as a marker text, which keeps an absent file distinct
    // from an empty one in a comparison.
    QByteArray read(const QString& relative) const
    {
        QFile file(root + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // lstat looks at a link itself rather than its target. The mask drops the file type and keeps
    // the permission, setuid, setgid and sticky bits; a failed call leaves the zeroed struct, so
    // the result is 0.
    mode_t mode(const QString& relative) const
    {
        struct stat status {};
        ::lstat(QFile::encodeName(root + u'/' + relative).constData(), &status);
        return status.st_mode & 07777;
    }

    bool exists(const QString& relative) const { return QFileInfo::exists(root + u'/' + relative); }

    // Every name in the project, hidden ones included: a leftover temporary file shows here.
    QStringList names() const
    {
        QStringList out;
        // Links to folders are listed but not entered, since FollowSymlinks is not set. System
        // also brings in broken links and special files.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(root).relativeFilePath(it.next()));
        // Directory order is not fixed, so sorting is what lets two listings be compared as a
        // whole.
        out.sort();
        return out;
    }

    // The hash is taken from the text the draft was based on, not from the disk; passing a
    // different text here simulates a file that changed in the meantime.
    static StagedWrite replacing(const QString& path, const QString& before, const QString& after)
    {
        return {path, after, StagedWrite::hash(before)};
    }
    // A missing hash states that the file must not exist yet, so the same write aimed at an
    // existing file is refused.
    static StagedWrite creating(const QString& path, const QString& content) { return {path, content, std::nullopt}; }

    // The adoption's error text; "adopted" when it went through.
    QString adopt(const QList<StagedWrite>& writes, std::function<QCoro::Task<>()> commit = {}, QString folder = {})
    {
        // An empty function would throw when called, so tests without interest in the commit get
        // one that succeeds at once.
        if (!commit)
            commit = []() -> QCoro::Task<> { co_return; };
        try {
            async::runBlocking(
                StudioDraftAdoption::apply(writes, QUrl::fromLocalFile(folder.isEmpty() ? root : folder), commit));
        } catch (const UserFacingError& error) {
            // Handlers are tried in order, so this one must stand before std::exception for the
            // user-facing text to be returned.
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("adopted");
    }

    QTemporaryDir m_dir;
    QString root;
};

// The two modes differ from each other and from the 0600 given to new files, so a replacement that
// lost the old mode would show.
TEST_F(DraftAdoption, ReplacesAFileKeepingItsModeAndLeavesNoTemporaryFile)
{
    put(QStringLiteral("run.sh"), "echo old\n", 0755);
    put(QStringLiteral("src/a.txt"), "a\n", 0640);
    EXPECT_EQ(adopt({replacing(QStringLiteral("run.sh"), QStringLiteral("echo old\n"), QStringLiteral("echo new\n")),
                     replacing(QStringLiteral("src/a.txt"), QStringLiteral("a\n"), QStringLiteral("b\n"))}),
              QStringLiteral("adopted"));
    EXPECT_EQ(read(QStringLiteral("run.sh")), "echo new\n");
    EXPECT_EQ(mode(QStringLiteral("run.sh")), 0755u);
    EXPECT_EQ(read(QStringLiteral("src/a.txt")), "b\n");
    EXPECT_EQ(mode(QStringLiteral("src/a.txt")), 0640u);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("run.sh"), QStringLiteral("src"), QStringLiteral("src/a.txt")}));
}

TEST_F(DraftAdoption, CreatesNestedFoldersAndTakesThemBackWhenTheCommitFails)
{
    // The umask belongs to the whole process, so it is fixed for predictable folder modes and put
    // back before the checks. Under 022 a folder requested with 0777 ends as 0777 & ~022 = 0755.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(adopt({creating(QStringLiteral("lib/deep/new.txt"), QStringLiteral("x"))}), QStringLiteral("adopted"));
    EXPECT_EQ(mode(QStringLiteral("lib")), 0755u);
    EXPECT_EQ(mode(QStringLiteral("lib/deep")), 0755u);
    // A new file is readable by its owner only, whereas a replaced file keeps the mode it had.
    EXPECT_EQ(mode(QStringLiteral("lib/deep/new.txt")), 0600u);

    put(QStringLiteral("src/keep.txt"), "keep\n", 0700);
    // One new file and one replacement share the failing adoption, so undoing has to remove the
    // whole gen folder chain and also restore a text with its 0700 mode.
    const QString failed = adopt({creating(QStringLiteral("gen/one/two.txt"), QStringLiteral("y")),
                                  replacing(QStringLiteral("src/keep.txt"), QStringLiteral("keep\n"), QStringLiteral("changed\n"))},
                                 []() -> QCoro::Task<> {
                                     throw WorkspaceError(QStringLiteral("commit failed"));
                                     // Never reached, but it makes the lambda a coroutine; without
                                     // it the exception would leave the call itself instead of the
                                     // awaited task.
                                     co_return;
                                 });
    ::umask(mask);
    EXPECT_EQ(failed, QStringLiteral("commit failed"));
    EXPECT_FALSE(exists(QStringLiteral("gen")));
    EXPECT_EQ(read(QStringLiteral("src/keep.txt")), "keep\n");
    EXPECT_EQ(mode(QStringLiteral("src/keep.txt")), 0700u);
    EXPECT_FALSE(names().join(u' ').contains(QStringLiteral(".tamsel-draft-")));
}

TEST_F(DraftAdoption, RefusesBadListsAndUnsafeTargetsTouchingNothing)
{
    put(QStringLiteral("src/a.txt"), "a\n");
    // The link to this file is tried with a baseline that matches its text, so only the link check
    // can refuse that case.
    put(QStringLiteral("outside.txt"), "o\n");
    ::symlink("../outside.txt", QFile::encodeName(root + QStringLiteral("/src/link.txt")).constData());
    ::symlink(QFile::encodeName(root + QStringLiteral("/src")).constData(),
              QFile::encodeName(root + QStringLiteral("/linked")).constData());
    // The alias lies beside the project, not in it, and therefore never appears in names().
    const QString linkedProject = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/alias");
    ::symlink(QFile::encodeName(root).constData(), QFile::encodeName(linkedProject).constData());

    // Forty-nine valid new files, one more than an adoption takes; the first forty-eight are used
    // again at the end.
    QList<StagedWrite> many;
    for (int k = 0; k < 49; ++k)
        many.append(creating(QStringLiteral("n%1.txt").arg(k), QStringLiteral("n")));
    struct Case {
        const char* name;
        QList<StagedWrite> writes;
        QString folder;
        QString expected;
    };
    // An empty list, an oversized list and names differing only in case share this message. A.txt
    // and a.txt would be one file on a file system that ignores case.
    const QString list = QStringLiteral("草稿文件列表异常或存在重名文件。");
    const QList<Case> cases{
        {"empty", {}, {}, list},
        {"fortyNine", many, {}, list},
        {"caseTwins", {creating(QStringLiteral("A.txt"), QStringLiteral("1")), creating(QStringLiteral("a.txt"), QStringLiteral("2"))}, {}, list},
        {"unsafePath", {creating(QStringLiteral("../x.txt"), QStringLiteral("1"))}, {}, QStringLiteral("草稿仅允许项目内的安全相对路径。")},
        {"changedTarget", {replacing(QStringLiteral("src/a.txt"), QStringLiteral("before\n"), QStringLiteral("after\n"))}, {},
         QStringLiteral("文件已变化，未采纳：src/a.txt")},
        {"newFileExists", {creating(QStringLiteral("src/a.txt"), QStringLiteral("new"))}, {}, QStringLiteral("文件已变化，未采纳：src/a.txt")},
        {"linkTarget", {replacing(QStringLiteral("src/link.txt"), QStringLiteral("o\n"), QStringLiteral("x"))}, {},
         QStringLiteral("目标不可读或包含符号链接：link.txt")},
        {"linkFolder", {creating(QStringLiteral("linked/x.txt"), QStringLiteral("x"))}, {},
         QStringLiteral("目录无效或包含符号链接：linked")},
        {"linkedProject", {creating(QStringLiteral("x.txt"), QStringLiteral("x"))}, linkedProject,
         QStringLiteral("目标目录不存在或包含符号链接。")},
    };
    // Taken after the links are made, so comparing it after each case catches both an adopted file
    // and a leftover temporary one.
    const QStringList before = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adopt(c.writes, {}, c.folder), c.expected);
        EXPECT_EQ(names(), before);
    }
    EXPECT_EQ(read(QStringLiteral("outside.txt")), "o\n");
    EXPECT_EQ(read(QStringLiteral("src/a.txt")), "a\n");

    // Forty-eight, the most one adoption takes, all go in.
    EXPECT_EQ(adopt(many.mid(0, 48)), QStringLiteral("adopted"));
    EXPECT_EQ(read(QStringLiteral("n47.txt")), "n");
    EXPECT_FALSE(exists(QStringLiteral("n48.txt")));
}

TEST_F(DraftAdoption, AWriteFailureTakesBackTheFilesAlreadyPrepared)
{
    put(QStringLiteral("src/a.txt"), "a\n");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/src/folder")));
    // A target that is a folder fails in the text reader after the first write was prepared.
    const QString failed = adopt({replacing(QStringLiteral("src/a.txt"), QStringLiteral("a\n"), QStringLiteral("b\n")),
                                  replacing(QStringLiteral("src/folder"), QStringLiteral(""), QStringLiteral("x"))});
    // The wording belongs to the text reader, so only the refusal is checked, not its text.
    EXPECT_NE(failed, QStringLiteral("adopted"));
    EXPECT_EQ(read(QStringLiteral("src/a.txt")), "a\n");
    EXPECT_FALSE(names().join(u' ').contains(QStringLiteral(".tamsel-draft-")));
}

// The user edits an adopted file while the commit waits: undoing must not
// take that edit away. It stays, and the earlier text stays as the backup.
TEST_F(DraftAdoption, AnEditDuringTheCommitIsKeptAndNamedInTheConflict)
{
    put(QStringLiteral("src/a.txt"), "original\n");
    put(QStringLiteral("src/b.txt"), "b\n");
    const QString path = root + QStringLiteral("/src/a.txt");
    const QString failed = adopt(
        {replacing(QStringLiteral("src/a.txt"), QStringLiteral("original\n"), QStringLiteral("draft\n")),
         replacing(QStringLiteral("src/b.txt"), QStringLiteral("b\n"), QStringLiteral("draft b\n")),
         creating(QStringLiteral("src/new.txt"), QStringLiteral("new"))},
        [path]() -> QCoro::Task<> {
            // Writes in place after adoption has put the draft text there, so the file then
            // matches neither the draft nor the original.
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write("user edit\n");
            file.close();
            throw WorkspaceError(QStringLiteral("save failed"));
            co_return;
        });
    // The conflict is reported instead of the "save failed" that started the undo, because the
    // user has to act on the backup.
    ASSERT_TRUE(failed.startsWith(QStringLiteral("回退遇到冲突，请检查目录中的备份：.tamsel-draft-"))) << qPrintable(failed);
    EXPECT_EQ(read(QStringLiteral("src/a.txt")), "user edit\n");
    // A conflict in one file does not stop the others from being undone.
    EXPECT_EQ(read(QStringLiteral("src/b.txt")), "b\n");
    EXPECT_FALSE(exists(QStringLiteral("src/new.txt")));
    // Everything after the first full-width colon is the backup's bare name; it lies in the folder
    // of the edited file, hence the src/ prefix below.
    const QString backup = failed.section(u'：', 1);
    EXPECT_EQ(read(QStringLiteral("src/") + backup), "original\n");
}

}  // namespace
