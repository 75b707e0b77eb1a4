// The review of a repository whose file names are not all UTF-8: each file is its own change, and every git
// command acts on that file alone.
#include "review/GitReviewRepository.h"
#include "review/RawNameRepository.h"

#include "base/Async.h"
#include "base/RawName.h"

#include <gtest/gtest.h>

namespace {

using namespace rawnametest;

// The names that makeFixture leaves edited or untracked, so the size is also the number of changes
// to expect.
const QList<QByteArray> kAll{kLoneFF, kLoneFE, kLatin1, kUtf8, kNewline};

// Loads anew on each call, so the result reflects what git says at that moment.
GitReviewRepository loaded(const Repo& repo)
{
    return async::runBlocking(GitReviewRepository::load(repo.path()));
}

// Turns the paths back into the bytes on disk, so the map can be compared directly with the one
// Repo::status() reads from git.
QMap<QByteArray, QByteArray> listed(const GitReviewRepository& repository)
{
    QMap<QByteArray, QByteArray> out;
    for (const GitChange& change : repository.changes)
        out.insert(rawname::encoded(change.path), QString(QString(change.index) + change.working).toLatin1());
    return out;
}

// Looks the name up in its decoded form, the form in which changes hold their paths. Returns a
// copy, so the result may outlive the repository it came from.
GitChange changeOf(const GitReviewRepository& repository, const QByteArray& name)
{
    for (const GitChange& change : repository.changes) {
        if (change.path == rawname::decoded(name))
            return change;
    }
    ADD_FAILURE() << "not listed: " << name.toHex().toStdString();
    return {};
}

TEST(RawNameReview, EveryNameIsItsOwnChangeAsGitListsIt)
{
    Repo repo;
    repo.makeFixture();
    const GitReviewRepository repository = loaded(repo);
    // Counted separately, because listed() would merge two changes whose names had become the
    // same.
    EXPECT_EQ(repository.changes.size(), kAll.size());
    EXPECT_EQ(listed(repository), repo.status());

    // Each diff is its file's own: the other name's line is never in it.
    const QList<std::pair<QByteArray, QString>> own{{kLatin1, QStringLiteral("+latin-1 two")},
                                                    {kUtf8, QStringLiteral("+utf-8 two")},
                                                    {kNewline, QStringLiteral("+newline five")},
                                                    {kLoneFF, QStringLiteral("+ff")},
                                                    {kLoneFE, QStringLiteral("+fe")}};
    for (const auto& [name, line] : own) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QList<GitPatchSection> sections =
            async::runBlocking(repository.patchSections(changeOf(repository, name)));
        // Each file is either edited without staging or untracked, so it has one side only.
        ASSERT_EQ(sections.size(), 1);
        EXPECT_TRUE(sections.front().raw.contains(line)) << sections.front().raw.toStdString();
        qsizetype added = 0;
        for (const GitPatchHunk& hunk : sections.front().hunks) {
            for (const GitChangedLine& changed : hunk.changedLines())
                added += changed.image == GitChangedLine::Image::revised ? 1 : 0;
        }
        EXPECT_EQ(added, name == kLatin1 ? 2 : 1);
        // The names' bytes in the header do not stop line review; the lines are UTF-8.
        EXPECT_TRUE(sections.front().canReviewLines);
        // A replacement character would mean that a byte of the name was lost in decoding, and the
        // file could no longer be addressed.
        EXPECT_FALSE(sections.front().raw.contains(QChar::ReplacementCharacter));
        const QString diff = async::runBlocking(repository.diff(changeOf(repository, name)));
        EXPECT_FALSE(rawname::hasRawBytes(diff)) << "what leaves as text shows bytes as \\xNN";
    }
}

TEST(RawNameReview, StagingAndUnstagingTouchTheSelectedNameOnly)
{
    Repo repo;
    repo.makeFixture();
    const QMap<QByteArray, QByteArray> before = repo.status();
    for (const QByteArray& name : kAll) {
        SCOPED_TRACE(name.toHex().toStdString());
        // The temporary repository lives until the end of the full statement, so it is still there
        // while runBlocking waits.
        async::runBlocking(loaded(repo).setStaged(true, {rawname::decoded(name)}));
        QMap<QByteArray, QByteArray> expected = before;
        expected[name] = before.value(name) == "??" ? "A " : "M ";
        EXPECT_EQ(repo.status(), expected);

        async::runBlocking(loaded(repo).setStaged(false, {rawname::decoded(name)}));
        // The full status must be back, which also gives the next name the same starting point.
        EXPECT_EQ(repo.status(), before);
    }
}

TEST(RawNameReview, AHunkOfANameNotUtf8IsStagedAndUnstagedAlone)
{
    Repo repo;
    repo.makeFixture();
    const QByteArray worked = repo.readRaw(kLatin1);
    // One name has a byte that is not UTF-8, the other is quoted by git in the patch header. In
    // both cases the header has to lead back to the right file when the hunk is applied.
    for (const QByteArray& name : {kLatin1, kNewline}) {
        SCOPED_TRACE(name.toHex().toStdString());
        GitReviewRepository repository = loaded(repo);
        QList<GitPatchSection> shown = async::runBlocking(repository.patchSections(changeOf(repository, name)));
        ASSERT_EQ(shown.size(), 1);
        ASSERT_TRUE(shown.front().applyHeader) << shown.front().raw.toStdString();
        async::runBlocking(repository.applyHunk(rawname::decoded(name), shown.front(), 0));
        EXPECT_EQ(repo.names({QStringLiteral("diff"), QStringLiteral("--cached")}), QList<QByteArray>{name});
        // The Latin-1 file's second hunk stays in the working tree.
        EXPECT_EQ(repo.status().value(name), name == kLatin1 ? QByteArray("MM") : QByteArray("M "));

        // Staging has changed both sides, so the sections are fetched again; the earlier one
        // describes the working tree, not the index.
        repository = loaded(repo);
        shown = async::runBlocking(repository.patchSections(changeOf(repository, name)));
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_EQ(shown.front().side, GitPatchSide::index);
        async::runBlocking(repository.applyHunk(rawname::decoded(name), shown.front(), 0));
        // The index must match the commit again, or the next name would not be the only one listed
        // as staged.
        EXPECT_TRUE(repo.names({QStringLiteral("diff"), QStringLiteral("--cached")}).isEmpty());
    }
    EXPECT_EQ(repo.readRaw(kLatin1), worked) << "the working tree is never touched";
}

TEST(RawNameReview, TheReviewPromptNamesEachFileEscaped)
{
    Repo repo;
    repo.makeFixture();
    const GitReviewRepository repository = loaded(repo);
    // Selects three of the five names, among them the Latin-1 name with its UTF-8 twin and one of
    // the two lone-byte names, so a mix-up within either pair would show.
    const QString prompt = async::runBlocking(
        repository.reviewPrompt({rawname::decoded(kLatin1), rawname::decoded(kUtf8), rawname::decoded(kLoneFF)}));
    // The doubled backslash stands for the visible text \xe9. The valid UTF-8 name below stays
    // readable and is not escaped.
    EXPECT_TRUE(prompt.contains(QStringLiteral("文件 caf\\xe9.txt\n"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("文件 café.txt\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("文件 a\\xff.txt\n")));
    // This file was not selected and differs from a selected one in a single byte, so its name
    // must not appear.
    EXPECT_FALSE(prompt.contains(QStringLiteral("a\\xfe.txt")));
    EXPECT_FALSE(rawname::hasRawBytes(prompt));
    EXPECT_FALSE(prompt.contains(QChar::ReplacementCharacter));
}

}  // namespace
