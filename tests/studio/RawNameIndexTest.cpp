// The project index over names that are not UTF-8: they are left out, and never pass for the file whose name
// holds U+FFFD, which keeps its one row, its own status and its own text.
#include "studio/StudioProjectIndex.h"

#include "base/RawName.h"
#include "studio/StudioContext.h"

#include "base/Async.h"
#include "review/RawNameRepository.h"

#include <QDir>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

using namespace rawnametest;

TEST(RawNameIndex, NamesThatAreNotUtf8AreLeftOutAndTheirTwinKeepsItsOwnRow)
{
    Repo repo;
    const QByteArray replacement = "a\xef\xbf\xbd.txt";
    for (const QByteArray& name : {kLatin1, kUtf8, replacement, QByteArray("gone\xff.txt")})
        repo.writeRaw(name, "one\n");
    repo.git({QStringLiteral("add"), QStringLiteral("-A")});
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    for (const QByteArray& name : {kLatin1, kUtf8})
        repo.writeRaw(name, "two\n");
    repo.writeRaw(replacement, "its own text\n");
    ASSERT_EQ(::unlink((QFile::encodeName(repo.path()) + "/gone\xff.txt").constData()), 0);
    repo.writeRaw(kLoneFF, "ff\n");
    repo.writeRaw(kLoneFE, "fe\n");
    ASSERT_EQ(::mkdir((QFile::encodeName(repo.path()) + "/dir\xff").constData(), 0755), 0);
    repo.writeRaw("dir\xff/inner.txt", "inner\n");

    const StudioProjectIndex index = async::runBlocking(StudioProjectIndex::scan(repo.path(), true));
    EXPECT_TRUE(index.isGit);
    EXPECT_FALSE(index.error);
    QStringList rows;
    for (const StudioProjectIndex::Entry& entry : index.entries)
        rows.append(entry.path + QLatin1Char(' ') + entry.status.value_or(QStringLiteral("-")));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("a\uFFFD.txt M"), QStringLiteral("café.txt M")}));

    const OperationCodePreview preview =
        async::runBlocking(StudioProjectIndex::source(QStringLiteral("a\uFFFD.txt"), repo.path()));
    EXPECT_EQ(preview.content.toString(), QStringLiteral("its own text\n"));
}

// The git changes cited to a model: a name that is not UTF-8 is left out, its twin is cited.
TEST(RawNameGitContext, CitesTheNamesThatAreTextAlone)
{
    Repo repo;
    repo.makeFixture();
    // The names a lossy encoding of theirs would give, present, so that a check of those is not taken for theirs.
    repo.writeRaw("caf\xef\xbf\xbd.txt", "replacement\n");
    repo.writeRaw("a\xef\xbf\xbd.txt", "replacement\n");
    const QString cited = async::runBlocking(StudioContext::gitDiffNow(repo.path(), CancellationToken::none()));
    EXPECT_TRUE(cited.contains(QStringLiteral(" M café.txt\n"))) << cited.toStdString();
    EXPECT_TRUE(cited.contains(QStringLiteral("+utf-8 two")));
    EXPECT_FALSE(cited.contains(QStringLiteral("latin-1"))) << cited.toStdString();
    EXPECT_FALSE(cited.contains(QStringLiteral("a\\x")));
    EXPECT_FALSE(rawname::hasRawBytes(cited)) << cited.toStdString();
}

}  // namespace
