/*
 * Checks the file tree and the text report that describe a project folder. The tree tests pin
 * which entries are listed, in what order, how deep and how many. The report tests build small
 * projects and compare the text drawn from their configuration files, git branch and saved
 * commands, then check when looking at a folder needs approval. The report ends each root's
 * description with the same kind of tree, so a change to the tree's format also breaks report
 * tests.
 */
#include "ProjectFixtures.h"

#include "projects/ProjectOverview.h"
#include "projects/ProjectSourceTree.h"

using namespace projecttest;

namespace {

// The first line of a tree, present even when no entry follows.
const QString header = QStringLiteral("项目文件树（最多三级、100 项）");

TEST(ProjectSourceTree, ListsThreeLevelsWithoutHiddenSkippedOrCredentialEntries)
{
    Folder project;
    project.write(QStringLiteral("a.txt"), "hello world!");
    project.write(QStringLiteral("src/main.c"), "");
    project.write(QStringLiteral("a/b/c/d/deep.txt"), "x");
    project.write(QStringLiteral(".env"), "x");
    project.write(QStringLiteral("secrets.yml"), "x");
    project.write(QStringLiteral("server.pem"), "x");
    project.write(QStringLiteral("node_modules/x.js"), "x");
    project.write(QStringLiteral("Zeta.md"), "x");
    project.link(project.path(QStringLiteral("a.txt")), QStringLiteral("link.txt"));
    // Siblings sort by bare name in code unit order: Z comes before a, and the folder a with its
    // contents before a.txt. Comparing "a/" with "a.txt" would turn the last two round, as a dot
    // sorts before a slash. The folder a/b/c/ is on the third level, so d and its file are
    // missing. The link is left out along with the hidden, skipped and credential names.
    EXPECT_EQ(ProjectOverview::sourceTree(project.path()),
              (QStringList{header, "Zeta.md  (1 B)", "a/", "a/b/", "a/b/c/", "a.txt  (12 B)", "src/", "src/main.c  (0 B)"}));

    Folder other;
    other.link(project.path(), QStringLiteral("linked"));
    // A root that is itself a link is not followed, although its target has plenty to list.
    EXPECT_EQ(ProjectOverview::sourceTree(other.path(QStringLiteral("linked"))), QStringList{header});
}

TEST(ProjectSourceTree, StopsAtOneHundredLines)
{
    Folder project;
    // Padding to three digits gives f000.txt to f149.txt, 50 files more than the tree may hold.
    for (int i = 0; i < 150; ++i)
        project.write(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "");
    const QStringList lines = ProjectOverview::sourceTree(project.path());
    // The header plus 100 entries; no further line tells of the cut.
    EXPECT_EQ(lines.size(), 101);
}

QString report(const QStringList& roots, const std::optional<QString>& path, const QList<SavedProjectCommand>& saved,
               Access mode, Approvals& approvals)
{
    return async::runBlocking(ProjectOverview::report(roots, path, saved, mode, approvals.callback()));
}

TEST(ProjectOverviewReport, DescribesAnNpmProjectOnItsBranch)
{
    Folder project;
    // The scripts are written out of order and reported sorted. The test entry is an object
    // instead of a string, so it is not counted as a script.
    project.write(QStringLiteral("package.json"),
                  R"({"scripts":{"format":"x","dev":"x","build":"x","test":{"no":1}},"dependencies":{"react":"1"},"devDependencies":{"vitest":"1"}})");
    project.write(QStringLiteral("pnpm-lock.yaml"), "");
    project.write(QStringLiteral("vercel.json"), "{}");
    project.write(QStringLiteral("index.js"), QByteArray(120, 'x'));
    // Naming the branch keeps the result independent of the machine's git settings. Nothing is
    // committed, so the branch has to be read from a repository without commits.
    project.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    // A repository warning on stderr must not become part of the branch name.
    project.git({QStringLiteral("config"), QStringLiteral("core.fsmonitor"), QStringLiteral("/nonexistent/hook")});
    SavedProjectCommand command{QUuid::createUuid(), StoredUrl::fromLocalPath(project.path(), true), QStringLiteral("构建"),
                                QStringLiteral("make")};
    // This command belongs to a folder below the project and must not appear: the report lists
    // commands saved for the folder itself.
    SavedProjectCommand elsewhere{QUuid::createUuid(), StoredUrl::fromLocalPath(project.path(QStringLiteral("sub")), true),
                                  QStringLiteral("子目录"), QStringLiteral("make")};
    Approvals approvals;
    const QString text = report({project.path()}, std::nullopt, {command, elsewhere}, Access::full, approvals);
    // The size of package.json is taken from disk, so editing the JSON above does not break this
    // text. The .git folder is hidden and thus not in the tree.
    EXPECT_EQ(text, QStringLiteral("工作目录 ") + project.path() +
                        QStringLiteral("\n配置文件 package.json、pnpm-lock.yaml、vercel.json\n"
                                       "包管理器 pnpm；已定义脚本 build、dev、format\n"
                                       "关键依赖 react、vitest\n"
                                       "部署平台配置 Vercel (npx vercel)\n"
                                       "Git 分支 main\n") +
                        header + QStringLiteral("\nindex.js  (120 B)\npackage.json  (") +
                        QString::number(QFileInfo(project.path(QStringLiteral("package.json"))).size()) +
                        QStringLiteral(" B)\npnpm-lock.yaml  (0 B)\nvercel.json  (2 B)\n已保存命令 构建"));
    EXPECT_TRUE(approvals.asked.isEmpty());
}

TEST(ProjectOverviewReport, StacksOfPythonMakefileAndUnreadablePackages)
{
    Folder area;
    area.write(QStringLiteral("py/pyproject.toml"), "[tool.pytest.ini_options]\n");
    area.write(QStringLiteral("py/uv.lock"), "");
    area.write(QStringLiteral("make/Makefile"), "all:\n");
    area.write(QStringLiteral("bad/package.json"), "[1, 2]");
    Approvals approvals;
    // A path of blanks only counts as no path, so all three roots are described, one block each
    // with a blank line between them.
    const QString text = report({area.path(QStringLiteral("py")), area.path(QStringLiteral("make")), area.path(QStringLiteral("bad"))},
                                QStringLiteral("   "), {}, Access::full, approvals);
    const QStringList blocks = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_TRUE(blocks.at(0).contains(QStringLiteral("\nPython 项目（推荐使用 uv run 执行脚本或 pytest）。\n")));
    // Blocks after the first open with a different label. A lone Makefile adds no line about a
    // stack, so the tree follows directly.
    EXPECT_TRUE(blocks.at(1).startsWith(QStringLiteral("其他源目录 ") + area.path(QStringLiteral("make")) +
                                        QStringLiteral("\n配置文件 Makefile\n") + header));
    // The file holds valid JSON, but an array instead of an object. It is reported as unreadable,
    // and no package manager is guessed.
    EXPECT_TRUE(blocks.at(2).contains(QStringLiteral("\n未能读取 package.json，脚本情况未知。\n")));
    EXPECT_FALSE(blocks.at(2).contains(QStringLiteral("包管理器")));
}

TEST(ProjectOverviewReport, ApprovalByModeAndScope)
{
    Folder area;
    area.mkdir(QStringLiteral("proj/inner"));
    // The path of proj2 begins with the path of proj without lying inside it, so a plain prefix
    // comparison would wrongly let it through.
    area.mkdir(QStringLiteral("proj2"));
    const QStringList roots{area.path(QStringLiteral("proj"))};
    Approvals approvals;
    // Scoped mode asks nothing for a folder inside a root, nor for the root itself on the next
    // line.
    report(roots, area.path(QStringLiteral("proj/inner")), {}, Access::scoped, approvals);
    report(roots, std::nullopt, {}, Access::scoped, approvals);
    EXPECT_TRUE(approvals.asked.isEmpty());
    report(roots, area.path(QStringLiteral("proj2")), {}, Access::scoped, approvals);
    ASSERT_EQ(approvals.asked.size(), 1);
    EXPECT_EQ(approvals.asked.at(0).action, QStringLiteral("查看项目配置"));
    EXPECT_EQ(approvals.asked.at(0).icon, QStringLiteral("folder"));
    // Full mode asks nothing even with no roots at all, so the count stays at one.
    report({}, area.path(QStringLiteral("proj")), {}, Access::full, approvals);
    EXPECT_EQ(approvals.asked.size(), 1);
    approvals.allow = false;
    // Ask mode asks even for the root itself, and the message of the decline quotes the action.
    EXPECT_EQ(messageOf(ProjectOverview::report(roots, std::nullopt, {}, Access::ask, approvals.callback())),
              QStringLiteral("你已拒绝「查看项目配置」，任务已停止。"));
    // With neither roots nor a path there is no folder to describe, which is an error in full mode
    // too.
    EXPECT_EQ(messageOf(ProjectOverview::report({}, std::nullopt, {}, Access::full, approvals.callback())),
              QStringLiteral("当前对话尚未绑定项目目录。请传入 path 参数，或先用 bind_project_directory 绑定项目文件夹。"));
}

}  // namespace
