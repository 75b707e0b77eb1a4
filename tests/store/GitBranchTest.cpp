/*
 * Rewrites the HEAD of a made-up repository and checks what gitbranch::read gives from a folder
 * three levels below it, then from the folder above it.
 */
#include "store/GitBranch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(GitBranch, TheBranchComesFromTheNearestRepository)
{
    QTemporaryDir root;
    const QString repo = root.path() + QStringLiteral("/repo");
    QDir().mkpath(repo + QStringLiteral("/.git"));
    QDir().mkpath(repo + QStringLiteral("/a/b/c"));
    // Truncating matters, as a shorter row would otherwise keep the tail of the longer one before
    // it. A failed ASSERT leaves just this lambda, and the loop goes on to the read.
    auto head = [&](const QByteArray& content) {
        QFile file(repo + QStringLiteral("/.git/HEAD"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    const QString nested = repo + QStringLiteral("/a/b/c");
    struct Row {
        const char* name;
        QByteArray head;
        std::optional<QString> branch;
    };
    const Row rows[] = {
        {"a branch with a slash", "ref: refs/heads/feature/x\n", QStringLiteral("feature/x")},
        {"a detached head", "0123456789abcdef0123456789abcdef01234567\n", std::nullopt},
        {"the bare prefix", "ref: refs/heads/", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        head(row.head);
        EXPECT_EQ(gitbranch::read(nested), row.branch);
    }
    // The repository lies below this folder, so the search must go upwards only.
    EXPECT_EQ(gitbranch::read(root.path()), std::nullopt) << "no repository above the folder";
}

}  // namespace
