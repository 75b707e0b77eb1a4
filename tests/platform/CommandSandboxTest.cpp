#include "platform/CommandSandbox.h"
#include "platform/DraftSandbox.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The index of the first occurrence of a flag with its operand, or -1.
qsizetype indexOf(const QStringList& arguments, const QString& flag, const QString& operand)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == flag && arguments[i + 1] == operand)
            return i;
    }
    return -1;
}

TEST(CommandSandbox, ScopedRunsHideHomesAndSocketsThenBindTheFoldersWithTheirRepositoryReadOnly)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    const QString home = root + QStringLiteral("/home");
    const QString project = home + QStringLiteral("/project");
    const QString nested = project + QStringLiteral("/sub");
    QDir().mkpath(project + QStringLiteral("/.git"));
    QDir().mkpath(nested);

    const QStringList args = commandsandbox::scopedArguments({nested, project}, home, project, QStringLiteral("/bin/zsh"),
                                                             {QStringLiteral("-lc"), QStringLiteral("ls")});
    // The namespaces and the read-only root come first.
    EXPECT_EQ(args.mid(0, 5), (QStringList{"--die-with-parent", "--new-session", "--unshare-all", "--cap-drop", "ALL"}));
    const qsizetype rootBind = indexOf(args, QStringLiteral("--ro-bind"), QStringLiteral("/"));
    ASSERT_GE(rootBind, 0);
    EXPECT_EQ(args[rootBind + 2], QStringLiteral("/"));

    const QStringList hidden = commandsandbox::hiddenFolders(home);
    EXPECT_TRUE(hidden.contains(QStringLiteral("/tmp")));
    EXPECT_TRUE(hidden.contains(home));
    EXPECT_LT(hidden.indexOf(QStringLiteral("/tmp")), hidden.indexOf(home));  // a parent before what lies in it
    qsizetype lastHidden = -1;
    for (const QString& path : hidden) {
        const qsizetype at = indexOf(args, QStringLiteral("--tmpfs"), path);
        ASSERT_GT(at, rootBind) << path.toStdString();
        lastHidden = std::max(lastHidden, at);
    }
    // Folders bind after the tmpfs that would hide them, a parent before its child.
    const qsizetype projectBind = indexOf(args, QStringLiteral("--bind"), project);
    const qsizetype nestedBind = indexOf(args, QStringLiteral("--bind"), nested);
    EXPECT_GT(projectBind, lastHidden);
    EXPECT_GT(nestedBind, projectBind);
    const qsizetype repository = indexOf(args, QStringLiteral("--ro-bind"), project + QStringLiteral("/.git"));
    EXPECT_GT(repository, nestedBind);
    EXPECT_EQ(indexOf(args, QStringLiteral("--ro-bind"), nested + QStringLiteral("/.git")), -1);
    EXPECT_EQ(args.mid(args.size() - 5),
              (QStringList{"--chdir", project, "/bin/zsh", "-lc", "ls"}));
}

TEST(CommandSandbox, TheDraftsShareTheNamespacesAndTheStandIn)
{
    const QStringList draft = draftsandbox::arguments(QStringLiteral("/r"), QStringLiteral("/r/.tmp"), QStringLiteral("/r"),
                                                      QStringLiteral("make"));
    EXPECT_EQ(draft.mid(0, commandsandbox::systemArguments().size()), commandsandbox::systemArguments());
    EXPECT_EQ(draftsandbox::probeArguments(), commandsandbox::probeArguments());
    draftsandbox::setExecutable(QStringLiteral("/nonexistent/bwrap"));
    EXPECT_EQ(commandsandbox::executable(), QStringLiteral("/nonexistent/bwrap"));
    commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap"));
    EXPECT_EQ(draftsandbox::executable(), QStringLiteral("/usr/bin/bwrap"));
}

}  // namespace
