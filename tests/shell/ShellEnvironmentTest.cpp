/*
 * Checks the two things a command is given before it runs: its environment and its working
 * directory. The environment is computed from an inherited map and a home path passed in, so those
 * rows do not depend on the machine. The directory tests work on real folders below a temporary
 * home, because links, missing folders and plain files have to be told apart on disk.
 */
#include "shell/AgentShell.h"

#include "base/Errors.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Ends in a colon, so the inherited PATH is appended directly. Earlier folders win a lookup, which
// makes the order part of the expectation.
const QString kPath = QStringLiteral(
    "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/home/a/.bun/bin:/home/a/.pnpm:/home/a/.volta/bin:/home/a/.cargo/bin:"
    "/home/a/.local/node/bin:/home/a/.local/bin:");

struct EnvRow {
    const char* name;
    ChildEnvironment inherited;
    ChildEnvironment expected;  // the variables to check
    friend void PrintTo(const EnvRow& row, std::ostream* out) { *out << row.name; }
};

class BackgroundEnvironment : public testing::TestWithParam<EnvRow> {};

TEST_P(BackgroundEnvironment, IsRebuiltFromTheInheritedOne)
{
    const EnvRow& row = GetParam();
    const ChildEnvironment env = AgentShell::environment(row.inherited, QStringLiteral("/home/a"));
    // Only the variables named in the row are compared. The marker tells a variable that is
    // missing from one that is set to nothing.
    for (auto it = row.expected.cbegin(); it != row.expected.cend(); ++it)
        EXPECT_EQ(env.value(it.key(), QStringLiteral("<absent>")), it.value()) << qPrintable(it.key());
}

// An absent PATH gets the system folders, whereas an empty one counts as set and adds nothing
// after the colon. CI works the same way: it becomes "true" only when absent, so "false" and even
// an empty value stay. FORCE_COLOR and GIT_TERMINAL_PROMPT are overwritten with 0, and the proxy
// passes through untouched.
INSTANTIATE_TEST_SUITE_P(
    AgentShell, BackgroundEnvironment,
    testing::Values(
        EnvRow{"InheritedPath",
               {{"PATH", "/usr/bin:/bin"}},
               {{"PATH", kPath + "/usr/bin:/bin"}, {"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}, {"CI", "true"}, {"FORCE_COLOR", "0"}}},
        EnvRow{"NoPath", {}, {{"PATH", kPath + "/usr/bin:/bin:/usr/sbin:/sbin"}}},
        EnvRow{"EmptyPathStaysEmpty", {{"PATH", ""}}, {{"PATH", kPath}}},
        EnvRow{"InheritedValuesReplacedOrKept",
               {{"CI", "false"}, {"FORCE_COLOR", "1"}, {"GIT_TERMINAL_PROMPT", "1"}, {"HTTPS_PROXY", "http://127.0.0.1:7890"}},
               {{"CI", "false"}, {"FORCE_COLOR", "0"}, {"GIT_TERMINAL_PROMPT", "0"}, {"HTTPS_PROXY", "http://127.0.0.1:7890"}}},
        EnvRow{"EmptyCiIsKept", {{"CI", ""}}, {{"CI", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

class Directory : public testing::Test {
protected:
    void SetUp() override
    {
        homePath = QDir(home.path()).canonicalPath();
        QDir().mkpath(homePath + QStringLiteral("/Projects/app"));
        QDir().mkpath(homePath + QStringLiteral("/p/a"));
        QDir().mkpath(homePath + QStringLiteral("/p/x"));
        QDir().mkpath(homePath + QStringLiteral("/p/src"));
        // A folder whose name merely begins with a tilde, to show that only "~" and "~/" stand for
        // the home.
        QDir().mkpath(homePath + QStringLiteral("/p/~name"));
        QFile file(homePath + QStringLiteral("/p/file.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The target is not created, so the link exists but leads nowhere.
        QFile::link(homePath + QStringLiteral("/missing"), homePath + QStringLiteral("/p/dangling"));
    }

    QString resolve(const std::optional<QString>& path, const std::optional<QString>& bound)
    {
        return AgentShell::resolveDirectory(path, bound);
    }

    QString failure(const std::optional<QString>& path, const std::optional<QString>& bound)
    {
        try {
            resolve(path, bound);
        } catch (const WorkspaceError& error) {
            return error.message();
        }
        return QStringLiteral("<no failure>");
    }

    TempHome home;
    QString homePath;
};

TEST_F(Directory, Resolution)
{
    const QString bound = homePath + QStringLiteral("/p");
    // A blank path counts as none, and the bound folder is used.
    EXPECT_EQ(resolve(QStringLiteral("   "), bound), bound);
    EXPECT_EQ(resolve(std::nullopt, std::nullopt), home.path());
    EXPECT_EQ(resolve(QStringLiteral("~"), bound), homePath);
    EXPECT_EQ(resolve(QStringLiteral("~/Projects/app"), bound), homePath + QStringLiteral("/Projects/app"));
    EXPECT_EQ(resolve(QStringLiteral("src"), bound), bound + QStringLiteral("/src"));
    EXPECT_EQ(resolve(QStringLiteral("../x"), bound + QStringLiteral("/a")), bound + QStringLiteral("/x"));
    EXPECT_EQ(resolve(QStringLiteral("~name"), bound), bound + QStringLiteral("/~name"));
    // The blanks and the line break at the ends are trimmed, "/tmp/.." folds to the root, and "."
    // drops out, which leaves the src folder below p.
    EXPECT_EQ(resolve(QStringLiteral(" /tmp/../%1/p/./src \n").arg(homePath), std::nullopt), bound + QStringLiteral("/src"));
    // With no bound folder, a relative path starts from the home.
    EXPECT_EQ(resolve(QStringLiteral("p"), std::nullopt), bound);
}

TEST_F(Directory, Failures)
{
    const QString bound = homePath + QStringLiteral("/p");
    // A plain file gets the same message as a path that does not exist.
    EXPECT_EQ(failure(QStringLiteral("file.txt"), bound), QStringLiteral("指定的工作目录不存在：") + bound + QStringLiteral("/file.txt"));
    // The ".." is folded before the disk is asked: "nope" does not exist either, yet the message
    // names only "gone".
    EXPECT_EQ(failure(QStringLiteral("nope/../gone"), bound), QStringLiteral("指定的工作目录不存在：") + bound + QStringLiteral("/gone"));
    EXPECT_TRUE(failure(std::nullopt, bound + QStringLiteral("/dangling")).startsWith(QStringLiteral("路径中有失效的符号链接：")));
    // A text that stands for no bytes of its own names no folder of another name ("?" or U+FFFD's bytes).
    QDir().mkpath(bound + QStringLiteral("/x?"));
    // Both look-alikes exist on disk, so replacing the lone surrogate would find a folder and
    // failure() would return its marker instead of the message.
    QDir().mkpath(bound + QStringLiteral("/x\uFFFD"));
    EXPECT_TRUE(failure(QStringLiteral("x") + QChar(0xD800), bound).startsWith(QStringLiteral("路径中有不能作为文件名的字符 \\u{D800}")));
}

}  // namespace
