#include "platform/GitCommand.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QStringList kSafe{QStringLiteral("--no-pager"),
                        QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false"),
                        QStringLiteral("-c"), QStringLiteral("core.hooksPath=/dev/null"),
                        QStringLiteral("-c"), QStringLiteral("core.pager=cat"),
                        QStringLiteral("-c"), QStringLiteral("diff.external="),
                        QStringLiteral("-c"), QStringLiteral("safe.bareRepository=explicit"),
                        QStringLiteral("-c"), QStringLiteral("credential.helper="),
                        QStringLiteral("-c"), QStringLiteral("core.askPass="),
                        QStringLiteral("-c"), QStringLiteral("diff.submodule=short"),
                        QStringLiteral("-c"), QStringLiteral("submodule.recurse=false"),
                        QStringLiteral("-c"), QStringLiteral("log.showSignature=false"),
                        QStringLiteral("-c"), QStringLiteral("protocol.allow=never")};

TEST(GitCommand, SafeOptionsComeFirstAndDiffsRunNoPrograms)
{
    struct Row {
        const char* name;
        QStringList options;
        QStringList subcommand;
        QStringList tail;  // what follows the safe options
    };
    const Row rows[] = {
        {"Status", {}, {"status", "--short"}, {"status", "--ignore-submodules=dirty", "--short"}},
        {"DiffGetsBoth", {}, {"diff", "HEAD"}, {"diff", "--no-ext-diff", "--no-textconv", "--ignore-submodules=dirty", "HEAD"}},
        {"DiffKeepsItsOwnOnce", {}, {"diff", "--no-textconv", "--"},
         {"diff", "--no-ext-diff", "--ignore-submodules=dirty", "--no-textconv", "--"}},
        {"Log", {}, {"log", "-p"}, {"log", "--no-ext-diff", "--no-textconv", "-p"}},
        {"Show", {}, {"show"}, {"show", "--no-ext-diff", "--no-textconv"}},
        {"OptionsBeforeTheSubcommand", {"--literal-pathspecs"}, {"ls-files"}, {"--literal-pathspecs", "ls-files"}},
        {"DiffAsAnOperandIsNoDiff", {}, {"ls-files", "diff"}, {"ls-files", "diff"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(gitcommand::arguments(row.options, row.subcommand), kSafe + row.tail) << row.name;
    EXPECT_EQ(gitcommand::arguments({QStringLiteral("ls-files")}), kSafe + QStringList{QStringLiteral("ls-files")});
    EXPECT_EQ(gitcommand::executable(), QStringLiteral("/usr/bin/git"));
}

TEST(GitCommand, EnvironmentNeverPromptsAndShellGitGetsTheSameConfiguration)
{
    const ChildEnvironment base{{QStringLiteral("PATH"), QStringLiteral("/usr/bin")},
                                {QStringLiteral("GIT_ASKPASS"), QStringLiteral("/x/askpass")},
                                {QStringLiteral("SSH_ASKPASS"), QStringLiteral("/x/ssh-askpass")}};
    const ChildEnvironment env = gitcommand::environment(base);
    EXPECT_EQ(env.value(QStringLiteral("GIT_CONFIG_NOSYSTEM")), QStringLiteral("1"));
    EXPECT_EQ(env.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    EXPECT_EQ(env.value(QStringLiteral("GIT_OPTIONAL_LOCKS")), QStringLiteral("0"));
    EXPECT_FALSE(env.contains(QStringLiteral("GIT_ASKPASS")));
    EXPECT_FALSE(env.contains(QStringLiteral("SSH_ASKPASS")));
    EXPECT_EQ(env.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin"));
    // Set and empty: no transport at all.
    ASSERT_TRUE(env.contains(QStringLiteral("GIT_ALLOW_PROTOCOL")));
    EXPECT_EQ(env.value(QStringLiteral("GIT_ALLOW_PROTOCOL")), QString());
    EXPECT_FALSE(env.contains(QStringLiteral("GIT_CONFIG_COUNT")));

    // Counted pairs the shell already had stay ahead of ours, which win.
    ChildEnvironment inherited = base;
    inherited.insert(QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("1"));
    inherited.insert(QStringLiteral("GIT_CONFIG_KEY_0"), QStringLiteral("core.fsmonitor"));
    inherited.insert(QStringLiteral("GIT_CONFIG_VALUE_0"), QStringLiteral("/x/monitor"));
    const ChildEnvironment shell = gitcommand::shellEnvironment(inherited);
    // Not diff.external, whose empty value would break a plain git diff, nor what closes
    // transports and submodules, which the shell's own fetch and checkout need.
    const QList<std::pair<QString, QString>> pairs = gitcommand::shellConfiguration();
    for (const auto& pair : gitcommand::safeConfiguration()) {
        const bool appOnly = pair.first == u"diff.external" || pair.first == u"protocol.allow" ||
                             pair.first == u"submodule.recurse" || pair.first == u"diff.submodule" ||
                             pair.first == u"log.showSignature";
        EXPECT_EQ(pairs.contains(pair), !appOnly) << pair.first.toStdString();
    }
    ASSERT_EQ(shell.value(QStringLiteral("GIT_CONFIG_COUNT")), QString::number(pairs.size() + 1));
    EXPECT_EQ(shell.value(QStringLiteral("GIT_CONFIG_VALUE_0")), QStringLiteral("/x/monitor"));
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(shell.value(QStringLiteral("GIT_CONFIG_KEY_%1").arg(i + 1)), pairs[i].first);
        EXPECT_EQ(shell.value(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(i + 1)), pairs[i].second);
    }
    EXPECT_EQ(shell.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    EXPECT_FALSE(shell.contains(QStringLiteral("GIT_ALLOW_PROTOCOL")));
    // A git the app starts through the shell keeps what its own environment gave it.
    EXPECT_EQ(gitcommand::shellEnvironment(env).value(QStringLiteral("GIT_ALLOW_PROTOCOL"), QStringLiteral("x")), QString());
}

struct ListingRow {
    const char* name;
    QString listing;
    std::optional<QStringList> options;
};

void PrintTo(const ListingRow& row, std::ostream* out)
{
    *out << row.name;
}

QStringList off(const QString& driver)
{
    return {QStringLiteral("-c"), QStringLiteral("filter.") + driver + QStringLiteral(".clean="),
            QStringLiteral("-c"), QStringLiteral("filter.") + driver + QStringLiteral(".smudge="),
            QStringLiteral("-c"), QStringLiteral("filter.") + driver + QStringLiteral(".process="),
            QStringLiteral("-c"), QStringLiteral("filter.") + driver + QStringLiteral(".required=false")};
}

class RepositoryOptions : public testing::TestWithParam<ListingRow> {};

TEST_P(RepositoryOptions, SwitchOffWhatTheRepositoryConfiguresAndRefuseWhatCannotBeCarried)
{
    EXPECT_EQ(gitcommand::repositoryOptions(GetParam().listing), GetParam().options);
}

const QString z(QChar(0));

INSTANTIATE_TEST_SUITE_P(
    Listings, RepositoryOptions,
    testing::Values(
        ListingRow{"Empty", QString(), QStringList{}},
        ListingRow{"LocalDriversOnceEachKeepingCaseAndDots",
                   QStringLiteral("local") + z + QStringLiteral("filter.Lfs.x.clean\n/x/evil") + z + QStringLiteral("local") + z +
                       QStringLiteral("filter.Lfs.x.required") + z + QStringLiteral("worktree") + z +
                       QStringLiteral("filter.w.process\n/x/evil") + z,
                   off(QStringLiteral("Lfs.x")) + off(QStringLiteral("w"))},
        // The user's own files and the app's command line name the user's own programs.
        ListingRow{"TheUsersOwnDriversStay",
                   QStringLiteral("global") + z + QStringLiteral("filter.lfs.process\ngit-lfs filter-process") + z +
                       QStringLiteral("command") + z + QStringLiteral("filter.c.clean\nc") + z + QStringLiteral("local") + z +
                       QStringLiteral("core.bare\nfalse") + z,
                   QStringList{}},
        ListingRow{"AnUnknownScopeCountsAsTheRepositorys",
                   QStringLiteral("unknown") + z + QStringLiteral("filter.u.smudge\nx") + z, off(QStringLiteral("u"))},
        ListingRow{"EveryAllowedProtocolWhateverItsScope",
                   QStringLiteral("global") + z + QStringLiteral("protocol.file.allow\nalways") + z + QStringLiteral("local") + z +
                       QStringLiteral("protocol.ext.allow\nalways") + z + QStringLiteral("command") + z +
                       QStringLiteral("protocol.allow\nnever") + z,
                   QStringList{QStringLiteral("-c"), QStringLiteral("protocol.file.allow=never"), QStringLiteral("-c"),
                               QStringLiteral("protocol.ext.allow=never")}},
        ListingRow{"ANameWithAnEqualsSignIsRefused",
                   QStringLiteral("local") + z + QStringLiteral("filter.a=b.clean\nx") + z, std::nullopt},
        ListingRow{"AnUndecodableNameIsRefused",
                   QStringLiteral("local") + z + QStringLiteral("filter.a") + QChar(QChar::ReplacementCharacter) +
                       QStringLiteral(".clean\nx") + z,
                   std::nullopt},
        ListingRow{"AListingCutShortIsRefused", QStringLiteral("local") + z + QStringLiteral("filter.a.clean\nx"), std::nullopt},
        ListingRow{"AScopeWithoutItsEntryIsRefused", QStringLiteral("local") + z, std::nullopt}),
    [](const testing::TestParamInfo<ListingRow>& info) { return std::string(info.param.name); });

// A repository a model could shape: its own config names programs for git to start.
class HostileRepository : public testing::Test {
protected:
    void SetUp() override
    {
        root = QDir(dir.path()).canonicalPath();
        marker = root + QStringLiteral("/ran");
        QFile script(root + QStringLiteral("/monitor.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$0 $*\" >> " + marker.toUtf8() + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // git with args in folder, configured as gitcommand::shellEnvironment configures it.
    int git(const QStringList& arguments, const QString& folder, bool safe)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        ChildEnvironment env{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                             {QStringLiteral("HOME"), root}};
        if (safe)
            env = gitcommand::shellEnvironment(env);
        QProcessEnvironment processEnvironment;
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            processEnvironment.insert(it.key(), it.value());
        process.setProcessEnvironment(processEnvironment);
        process.start(gitcommand::executable(), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                                                            QStringLiteral("user.email=t@example.invalid")} + arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.exitCode();
    }

    QTemporaryDir dir;
    QString root;
    QString marker;
};

TEST_F(HostileRepository, ABareShapedFolderIsNotUsedAndItsMonitorNeverRuns)
{
    // HEAD, config, objects/ and refs/: a bare repository whose config points at a work tree.
    const QString shaped = root + QStringLiteral("/sub");
    QDir().mkpath(shaped + QStringLiteral("/objects"));
    QDir().mkpath(shaped + QStringLiteral("/refs/heads"));
    QFile head(shaped + QStringLiteral("/HEAD"));
    ASSERT_TRUE(head.open(QIODevice::WriteOnly));
    head.write("ref: refs/heads/main\n");
    head.close();
    QFile config(shaped + QStringLiteral("/config"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[core]\n\trepositoryformatversion = 0\n\tbare = false\n\tworktree = " + root.toUtf8() +
                 "\n\tfsmonitor = " + root.toUtf8() + "/monitor.sh\n");
    config.close();
    for (const QStringList& command : {QStringList{QStringLiteral("status")}, QStringList{QStringLiteral("diff")},
                                       QStringList{QStringLiteral("log")}}) {
        EXPECT_NE(git(command, shaped, true), 0) << command.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << command.join(u' ').toStdString();
    }
    // The shape is what git would have used without the configuration.
    git({QStringLiteral("status")}, shaped, false);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(HostileRepository, AnOrdinaryRepositoryKeepsItsOutputButNotItsPrograms)
{
    ASSERT_EQ(git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}, root, false), 0);
    QFile file(root + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("one\n");
    file.close();
    ASSERT_EQ(git({QStringLiteral("add"), QStringLiteral("a.txt")}, root, false), 0);
    ASSERT_EQ(git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")}, root, false), 0);
    const QString script = root + QStringLiteral("/monitor.sh");
    for (const char* key : {"core.fsmonitor", "core.hooksPath", "core.pager"})
        ASSERT_EQ(git({QStringLiteral("config"), QString::fromLatin1(key),
                       QString::fromLatin1(key) == QStringLiteral("core.hooksPath") ? root : script},
                      root, false),
                  0);
    QFile::copy(script, root + QStringLiteral("/post-commit"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("two\n");
    file.close();
    EXPECT_EQ(git({QStringLiteral("status")}, root, true), 0);
    // A plain diff still works: the safe configuration does not name an empty external program.
    EXPECT_EQ(git({QStringLiteral("diff")}, root, true), 0);
    EXPECT_EQ(git({QStringLiteral("log")}, root, true), 0);
    EXPECT_EQ(git({QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("second")}, root, true), 0);
    EXPECT_FALSE(QFile::exists(marker));
}

}  // namespace
