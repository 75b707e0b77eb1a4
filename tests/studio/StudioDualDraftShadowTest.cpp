/*
 * Turns a project folder into two draft copies, A and B, and checks both the files on disk and the
 * records kept about them. Each test fills an empty project with put() and, where needed, git(),
 * then calls prepare(), which blocks until the shadows are ready. tree() reads a folder back from
 * disk so that copies, recorded originals and the listing can be compared with one another. All
 * folders sit under one temporary base, and the parent must not already hold copies.
 */
#include "studio/StudioDualDraftShadow.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/FileError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Expected as the first line of a listing whenever some project file was left out of the copy.
const QString kNotice = QStringLiteral("项目仅复制了部分可读文本，未列出文件不可覆盖。");

class DraftShadow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Links in the temporary path are resolved first, because the tests compare the returned
        // roots with these paths as strings.
        base = QDir(m_dir.path()).canonicalPath();
        project = base + QStringLiteral("/project");
        parent = base + QStringLiteral("/TamselDrafts-test");
        ASSERT_TRUE(QDir().mkpath(project));
        ASSERT_TRUE(QDir().mkpath(parent));
    }

    // A failed ASSERT here leaves only this helper, not the calling test. The bytes reach the disk
    // when the file object goes out of scope.
    void put(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = project + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void git(const QStringList& arguments, const QString& folder) const
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("/usr/bin/git"), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    QList<StudioDualDraft::Shadow> prepare(std::optional<QString> folder)
    {
        return async::runBlocking(StudioDualDraft::Shadow::prepare(std::move(folder), parent));
    }

    // Every file under folder (hidden ones included) with its bytes.
    static QMap<QString, QByteArray> tree(const QString& folder)
    {
        QMap<QString, QByteArray> out;
        // Hidden files are included so that a wrongly copied .env would show up. Linked folders
        // are not entered, since FollowSymlinks is not given.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/.git/")))
                continue;
            QFile file(path);
            // A file that cannot be opened gets a placeholder, so its path still counts in the
            // comparison.
            out.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "<link>");
        }
        return out;
    }

    QTemporaryDir m_dir;
    QString base;
    QString project;
    QString parent;
};

TEST_F(DraftShadow, AGitProjectCopiesOnlyWhatGitWouldTrackAndStaysUntouched)
{
    put(QStringLiteral("src/main.c"), "int main(void) { return 0; }\n");
    put(QStringLiteral("README.md"), "# readme\n");
    put(QStringLiteral("build/out.txt"), "ignored\n");
    put(QStringLiteral(".gitignore"), "build/\n");
    put(QStringLiteral(".env"), "API_KEY=secret\n");
    put(QStringLiteral("untracked.txt"), "new\n");
    // This folder lies outside the project and is reachable only through the link made below;
    // following that link would bring secret.txt into the copies.
    const QString elsewhere = base + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QFile outside(elsewhere + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("outside\n");
    outside.close();
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(project + QStringLiteral("/linked")).constData()), 0);
    git({QStringLiteral("init"), QStringLiteral("-q")}, project);
    // untracked.txt is deliberately not added: files that are neither tracked nor ignored should
    // be copied too. .gitignore is tracked but hidden, so it is absent from the expected names.
    git({QStringLiteral("add"), QStringLiteral("src"), QStringLiteral("README.md"), QStringLiteral(".gitignore")}, project);
    // Taken after the git commands, so a difference at the end can only come from prepare().
    const QMap<QString, QByteArray> before = tree(project);

    const QList<StudioDualDraft::Shadow> shadows = prepare(project);
    ASSERT_EQ(shadows.size(), 2);
    EXPECT_EQ(shadows[0].root, parent + QStringLiteral("/A"));
    EXPECT_EQ(shadows[1].root, parent + QStringLiteral("/B"));
    const QStringList copied{QStringLiteral("README.md"), QStringLiteral("src/main.c"), QStringLiteral("untracked.txt")};
    QStringList keys = shadows[0].original.keys();
    // Sorted so that the check does not depend on the order in which the container returns its
    // keys.
    keys.sort();
    EXPECT_EQ(keys, copied);
    EXPECT_EQ(shadows[0].original, shadows[1].original);
    EXPECT_EQ(shadows[0].listing, shadows[1].listing);
    // The index lists neither hidden files nor the link, so nothing was refused.
    EXPECT_EQ(shadows[0].listing, copied.join(u'\n'));
    for (const StudioDualDraft::Shadow& shadow : shadows) {
        const QMap<QString, QByteArray> copy = tree(shadow.root);
        EXPECT_EQ(copy.keys(), copied);
        EXPECT_EQ(copy.value(QStringLiteral("src/main.c")), "int main(void) { return 0; }\n");
    }
    EXPECT_EQ(tree(project), before);
}

TEST_F(DraftShadow, AProjectBelowTheRepositoryRootListsPathsRelativeToItself)
{
    // Moving project one level down makes put() write below the repository root. The paths
    // expected later start at lib/, not at app/lib/.
    const QString repository = project;
    project = repository + QStringLiteral("/app");
    put(QStringLiteral("lib/util.py"), "x = 1\n");
    git({QStringLiteral("init"), QStringLiteral("-q")}, repository);
    const QList<StudioDualDraft::Shadow> shadows = prepare(project);
    EXPECT_EQ(shadows[0].original.keys(), QStringList{QStringLiteral("lib/util.py")});
    EXPECT_EQ(shadows[0].listing, QStringLiteral("lib/util.py"));
}

TEST_F(DraftShadow, UnreadableTextIsSkippedWithTheNotice)
{
    put(QStringLiteral("ok.txt"), "fine\n");
    // This is 1,572,864 bytes of valid text, so only its size can rule it out.
    put(QStringLiteral("big.txt"), QByteArray(1536 * 1024, 'a'));
    // The length is given because the constructor would otherwise stop at the zero byte and store
    // just "a".
    put(QStringLiteral("zero.bin"), QByteArray("a\0b", 3));
    // The byte e9 followed by a newline is not valid UTF-8.
    put(QStringLiteral("latin1.txt"), "caf\xe9\n");
    const QList<StudioDualDraft::Shadow> shadows = prepare(project);
    EXPECT_EQ(shadows[0].original.keys(), QStringList{QStringLiteral("ok.txt")});
    EXPECT_EQ(shadows[0].listing, kNotice + QStringLiteral("\nok.txt"));
}

TEST_F(DraftShadow, NoProjectGivesTwoEmptyCopiesAndALeftoverSlotFails)
{
    const QList<StudioDualDraft::Shadow> shadows = prepare(std::nullopt);
    ASSERT_EQ(shadows.size(), 2);
    EXPECT_TRUE(shadows[0].original.isEmpty());
    EXPECT_TRUE(shadows[0].listing.isEmpty());
    EXPECT_TRUE(QDir(parent + QStringLiteral("/B")).isEmpty());

    // The first call left A and B in the parent, so a second call with the same parent must fail
    // instead of mixing two projects.
    put(QStringLiteral("a.txt"), "a\n");
    EXPECT_THROW(prepare(project), FileError);
}

TEST_F(DraftShadow, CopyingStopsAtTwelveHundredFiles)
{
    // Names are padded to four digits, f/0000.txt to f/1299.txt, so each path has the same length
    // of 10 bytes.
    for (int k = 0; k < 1300; ++k)
        put(QStringLiteral("f/%1.txt").arg(k, 4, 10, QLatin1Char('0')), "x\n");
    const QList<StudioDualDraft::Shadow> shadows = prepare(project);
    EXPECT_EQ(shadows[0].original.size(), 1200);
    EXPECT_TRUE(shadows[0].listing.startsWith(kNotice + u'\n'));
    // 1200 paths of 10 bytes with 1199 line breaks make 13,199 bytes, which is over 12,000. The
    // list is therefore cut, and the bound includes the closing marker. Sizes are taken in UTF-8
    // because the notice and marker are not ASCII.
    EXPECT_LE(shadows[0].listing.toUtf8().size(), kNotice.toUtf8().size() + 1 + 12000);
    EXPECT_TRUE(shadows[0].listing.endsWith(QStringLiteral("\n[… 已截取部分内容 …]")));
    // Shortening the listing does not reduce the copy itself.
    EXPECT_EQ(tree(shadows[1].root).size(), 1200);
}

}  // namespace
