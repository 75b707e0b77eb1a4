/*
 * Pins down the decisions AgentShell takes about a command text before anything runs. One table
 * covers the commands that need an explicit confirmation and the reason given for it; the ReadOnly
 * tests cover the diagnostics that may run without asking, judged against a real folder tree. The
 * two answers are independent: a find with -delete matches no confirmation rule and is still not a
 * read-only diagnostic. The other tests check how a management action is chosen, the tool
 * definitions, and the choice of shell that the description has to name.
 */
#include "shell/AgentShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ConfirmRow {
    const char* name;
    const char* command;
    const char* reason;  // empty: no confirmation
    // GoogleTest finds this through the argument's type and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const ConfirmRow& row, std::ostream* out) { *out << row.name; }
};

class Confirmation : public testing::TestWithParam<ConfirmRow> {};

TEST_P(Confirmation, FirstMatchingRuleDecides)
{
    const ConfirmRow& row = GetParam();
    const auto result = AgentShell::requiresExplicitConfirmation(QString::fromUtf8(row.command));
    // An empty reason in the row doubles as the expectation that no confirmation is needed.
    EXPECT_EQ(result.needed, *row.reason != '\0') << row.command;
    EXPECT_EQ(result.reason, QString::fromUtf8(row.reason)) << row.command;
}

// These texts are compared in full with the reasons AgentShell returns, so a change of wording
// there has to be made here too.
constexpr const char* kSudo = "请求管理员权限 (sudo)";
constexpr const char* kRemove = "高风险删除目录";
constexpr const char* kDisk = "高风险磁盘操作";
constexpr const char* kGit = "不可逆 Git 历史或工作区清理";
constexpr const char* kDeploy = "发布或部署到线上环境";
constexpr const char* kRemote = "连接远程服务器";

// Rows that ask stand beside near misses: "pseudo" contains sudo, "sshd_config" begins with ssh.
// For rm the recursive flag and the target decide: "rm -r .." asks without any force flag, while a
// folder below home or root does not ask. A flag counts only for its own command, so the -r of ls
// after && does not make the rm recursive. The last row matches two rules, which makes their order
// visible: sudo comes before removal.
INSTANTIATE_TEST_SUITE_P(
    AgentShell, Confirmation,
    testing::Values(
        ConfirmRow{"SudoUpperCase", "SUDO ls", kSudo},
        ConfirmRow{"SudoAfterSeparator", "echo ok; sudo rm x", kSudo},
        ConfirmRow{"PseudoIsNoSudo", "pseudo tool", ""},
        ConfirmRow{"RemoveRoot", "rm -rf /", kRemove},
        ConfirmRow{"RemoveHomeReversedFlags", "rm -fr ~", kRemove},
        ConfirmRow{"RemoveRecursiveNoForce", "rm -r ..", kRemove},
        ConfirmRow{"RemoveHomeVariable", "rm -rf $HOME", kRemove},
        ConfirmRow{"RemoveBuildIsFine", "rm -rf build", ""},
        // The forms the first rule let through.
        ConfirmRow{"RemoveHomeSlash", "rm -rf ~/", kRemove},
        ConfirmRow{"RemoveHomeContents", "rm -rf ~/*", kRemove},
        ConfirmRow{"RemoveRootContents", "rm -rf /*", kRemove},
        ConfirmRow{"RemoveHomeVariableSlash", "rm -rf $HOME/", kRemove},
        ConfirmRow{"RemoveHomeBraces", "rm -rf ${HOME}/*", kRemove},
        ConfirmRow{"RemoveQuotedHome", "rm -rf \"$HOME\"", kRemove},
        ConfirmRow{"RemoveAfterDoubleDash", "rm -rf -- /", kRemove},
        ConfirmRow{"RemoveSplitFlags", "rm -r -f /", kRemove},
        ConfirmRow{"RemoveForceFirst", "rm -f -r ~", kRemove},
        ConfirmRow{"RemoveLongFlags", "rm --recursive --force /", kRemove},
        ConfirmRow{"RemoveNoPreserveRoot", "rm -rf --no-preserve-root /", kRemove},
        ConfirmRow{"RemoveFlagsAfterTarget", "rm / -rf", kRemove},
        ConfirmRow{"RemoveAmongOperands", "rm -rf build /", kRemove},
        ConfirmRow{"RemoveThenMore", "rm -rf /*; echo done", kRemove},
        ConfirmRow{"RemoveParentContents", "rm -rf ../*", kRemove},
        ConfirmRow{"RemoveWithPath", "cd x && /bin/rm -rf ~/", kRemove},
        ConfirmRow{"RemoveSubfolderOfHomeIsFine", "rm -rf ~/project/build", ""},
        ConfirmRow{"RemoveAbsoluteSubfolderIsFine", "rm -rf /tmp/build", ""},
        ConfirmRow{"RemoveWithoutRecursionIsFine", "rm -f /tmp/x ~/y", ""},
        ConfirmRow{"RecursiveFlagOfAnotherCommand", "rm -f x && ls -r /", ""},
        ConfirmRow{"ForcePush", "git push origin main --force", kGit},
        ConfirmRow{"CleanForce", "git clean -fd", kGit},
        ConfirmRow{"ForcePushShortForm", "git push -f origin main", kGit},
        ConfirmRow{"PlainPushIsFine", "git push", ""},
        ConfirmRow{"VercelProd", "npx vercel --prod", kDeploy},
        ConfirmRow{"NpmPublish", "npm publish", kDeploy},
        ConfirmRow{"VercelAloneIsFine", "vercel", ""},
        ConfirmRow{"ResetHard", "git reset --hard HEAD~1", kGit},
        ConfirmRow{"ResetHardAfterFetch", "git fetch && git reset --hard origin/main", kGit},
        ConfirmRow{"SoftResetIsFine", "git reset --soft HEAD~1", ""},
        ConfirmRow{"Rsync", "rsync -a a b", kRemote},
        ConfirmRow{"Ssh", "ssh deploy@example.com uptime", kRemote},
        ConfirmRow{"SshAfterSeparator", "cd x && ssh host", kRemote},
        ConfirmRow{"Scp", "scp dist.tar.gz host:/srv", kRemote},
        ConfirmRow{"SshInAWordIsFine", "ls sshd_config", ""},
        // A find that deletes is no high-risk rule of its own: it is asked like any other command.
        ConfirmRow{"FindDelete", "find . -name '*.o' -delete", ""},
        ConfirmRow{"DiskFormat", "mkfs.ext4 /dev/sdb1", kDisk},
        ConfirmRow{"SeveralRulesFirstWins", "sudo rm -rf /", kSudo}),
    [](const auto& info) { return std::string(info.param.name); });

// The action is trimmed and used if text remains; otherwise a task_id means status, and with
// neither the answer is list.
TEST(AgentShell, ManagementAction)
{
    EXPECT_EQ(AgentShell::managementAction({{"action", " stop "}}), QStringLiteral("stop"));
    EXPECT_EQ(AgentShell::managementAction({{"task_id", "bg-12345678"}}), QStringLiteral("status"));
    EXPECT_EQ(AgentShell::managementAction({}), QStringLiteral("list"));
    // A number is not taken for text, so the action counts as absent.
    EXPECT_EQ(AgentShell::managementAction({{"action", 3}}), QStringLiteral("list"));
    // An unknown word is passed on unchanged; refusing it is left to the code that carries out the
    // action.
    EXPECT_EQ(AgentShell::managementAction({{"action", "restart"}}), QStringLiteral("restart"));
    // Blank texts count as absent for both keys, so the empty task_id does not lead to status.
    EXPECT_EQ(AgentShell::managementAction({{"action", "  "}, {"task_id", ""}}), QStringLiteral("list"));
}

TEST(AgentShell, Definitions)
{
    const QJsonArray& defs = AgentShell::definitions();
    ASSERT_EQ(defs.size(), 2);
    const QJsonObject run = defs.at(0).toObject().value("function").toObject();
    EXPECT_EQ(run.value("name").toString(), QStringLiteral("run_command"));
    const QJsonObject params = run.value("parameters").toObject();
    EXPECT_EQ(params.value("required").toArray(), QJsonArray{"command"});
    // Compared as a JSON value because toBool() would also give false for a missing key.
    EXPECT_EQ(params.value("additionalProperties"), QJsonValue(false));
    EXPECT_EQ(params.value("properties").toObject().value("wait_ms").toObject().value("type").toString(), QStringLiteral("integer"));
    // The schema states no lower bound; a small wait is accepted and raised to three polls by the
    // manager.
    EXPECT_FALSE(params.value("properties").toObject().value("wait_ms").toObject().contains("minimum"));
    const QJsonObject manage = defs.at(1).toObject().value("function").toObject();
    EXPECT_EQ(manage.value("name").toString(), QStringLiteral("manage_background_command"));
    EXPECT_EQ(manage.value("parameters").toObject().value("required").toArray(), QJsonArray{});
    // The extra parentheses keep the macro from splitting the list at its commas. The order of the
    // entries counts as well.
    EXPECT_EQ(manage.value("parameters").toObject().value("properties").toObject().value("action").toObject().value("enum").toArray(),
              (QJsonArray{"list", "status", "stop"}));
}

// The shell is zsh when it can run, else the account's own, else /bin/sh; the
// run_command description names the one the commands run in.
TEST(AgentShell, TheDescriptionNamesTheShellTheCommandsRunIn)
{
    struct Row {
        const char* name;
        QStringList runnable;
        QString login;
        QString program;
    };
    // The login shell is used only if it can run: fish is missing in the third row, so /bin/sh
    // takes over. /bin/sh is the last resort and is chosen even though the row does not list it as
    // runnable.
    const QList<Row> rows = {
        {"zsh_present", {"/bin/zsh", "/bin/bash"}, "/bin/bash", "/bin/zsh"},
        {"no_zsh_login_bash", {"/bin/bash"}, "/bin/bash", "/bin/bash"},
        {"login_shell_missing", {}, "/usr/bin/fish", "/bin/sh"},
        {"no_login_shell", {}, "", "/bin/sh"},
    };
    for (const Row& row : rows) {
        // Stands in for the look at the file system, so the rows give the same result whatever
        // shells the machine has.
        const auto runnable = [&](const QString& path) { return row.runnable.contains(path); };
        EXPECT_EQ(AgentShell::program(runnable, row.login), row.program) << row.name;
    }
    // From here on the machine's real shell is used: if it is /bin/zsh, the description has to
    // begin with "在本机 zsh 执行".
    const QString used = AgentShell::program();
    const QJsonObject run = AgentShell::definitions().at(0).toObject().value("function").toObject();
    const QString description = run.value("description").toString();
    EXPECT_TRUE(description.startsWith(QStringLiteral("在本机 ") + QFileInfo(used).fileName() + QStringLiteral(" 执行")))
        << description.toStdString() << " / " << used.toStdString();
}

// A project folder with sources, a tests folder, a credential file and a git folder.
class ReadOnly : public testing::Test {
protected:
    // The secrets sit in .env, .git and config, while src, docs and tests hold none. A recursive
    // search of src may therefore pass where the same search of the whole folder must ask.
    void SetUp() override
    {
        // The temporary path may itself run through a link; the canonical form gives the checks
        // one fixed spelling of the root.
        root = QDir(dir.path()).canonicalPath();
        write("README.md");
        write("app.log");
        write("src/main.c");
        write("src/util/helpers.c");
        write("tests/test_a.py");
        write(".env");
        write(".git/config");
        write("config/secrets.yaml");
        write("docs/guide.md");
        // A name inside the folder that leads out of it, for the "cat outside/hosts" case.
        QFile::link(QStringLiteral("/etc"), root + QStringLiteral("/outside"));
    }

    // Creates the parent folders first, so the files can be written in any order. A failed
    // assertion here leaves only this helper, not the test that called it.
    void write(const QString& relative)
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\n");
    }

    bool safe(const char* command) const { return AgentShell::isSafeReadOnlyDiagnostic(QString::fromUtf8(command), root); }

    QTemporaryDir dir;
    QString root;
};

// Surrounding blanks do not matter, as "  pwd\t" shows. The find over the whole folder passes
// although .env lies there, since it prints names and not contents. The recursive searches name
// src or docs, whose trees hold no credentials.
TEST_F(ReadOnly, CommandsThatRunWithoutAsking)
{
    for (const char* command :
         {"git status", "node -v", "npm --version", "head -n 20 README.md", "tail -50 app.log", "grep -rn main src", "grep -r main src docs",
          "find . -name main -type f", "ps aux", "ls", "lsof -i", "cat -n README.md", "wc -l src/main.c", "grep -n main README.md",
          "rg -n main src", "rg --files src", "ls -la src", "  pwd\t", "python3 -m unittest discover -s tests -v",
          "python3 -V", "python3 --version", "cargo -v"}) {
        EXPECT_TRUE(safe(command)) << command;
    }
}

// Small differences decide: "python3 -V" prints the version, but "python3 -v" starts an
// interpreter. Pipes, wildcards, line breaks and $(...) ask whatever the command is. A recursive
// search without a folder means the whole root, and one operand that holds credentials, such as
// config beside docs, is enough to ask.
TEST_F(ReadOnly, CommandsThatAsk)
{
    for (const char* command :
         {"git status -s", "node -v x", "python3 -v", "cat /etc/hosts", "cat ../x", "cat .env", "ls .git", "cat a | head", "ls *", "ls\npwd",
          "grep -x a b", "tail -5x f", "cat outside/hosts", "cat config/secrets.yaml", "rm -rf /", "sudo ls",
          // Destructive or remote commands, whether or not a rule asks for them.
          "find . -delete", "find . -name main -type f -delete", "find src -print -delete", "git reset --hard", "ssh host", "scp README.md host:x",
          // Recursive searches whose tree holds credentials.
          "grep -rn password .", "grep -r token", "rg -n token", "rg token .", "rg --files", "grep -rn key config", "rg -i password config",
          "grep -rn main src .", "rg -l main docs config",
          // Discovery of anything but the tests folder or the folder itself.
          "python3 -m unittest discover -s ../x", "python3 -m unittest discover -s /tmp", "python3 -m unittest discover -s $(id)"}) {
        EXPECT_FALSE(safe(command)) << command;
    }
}

// A clean folder with a link to an ordinary folder outside it: the operand
// is judged where the link leads, the recursive search does not follow it.
TEST(ReadOnlyThroughLinks, OperandsAreJudgedWhereTheLinkLeads)
{
    QTemporaryDir dir;
    QTemporaryDir other;
    const QString root = QDir(dir.path()).canonicalPath();
    QDir().mkpath(root + QStringLiteral("/src"));
    // One file goes on each side of the link, so the paths in the rows below exist.
    for (const QString& path : {root + QStringLiteral("/src/a.c"), other.path() + QStringLiteral("/file")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\n");
    }
    ASSERT_TRUE(QFile::link(other.path(), root + QStringLiteral("/link")));
    // The search of "." passes here because this tree holds no credentials; in the ReadOnly folder
    // the same kind of search asks.
    const struct {
        const char* command;
        bool safe;
    } rows[] = {
        {"cat link/file", false},
        {"head -n 1 link/file", false},
        {"ls link", false},
        {"grep -rn x .", true},
        {"grep -rn x src", true},
        {"cat src/a.c", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AgentShell::isSafeReadOnlyDiagnostic(QString::fromUtf8(row.command), root), row.safe) << row.command;
}

// Without a root nobody can tell what a recursive search would read, so it asks; the same operands
// without -r pass.
TEST_F(ReadOnly, RecursiveSearchNeedsAFolderToVouchFor)
{
    EXPECT_FALSE(AgentShell::isSafeReadOnlyDiagnostic(QStringLiteral("grep -rn main src"), std::nullopt));
    EXPECT_TRUE(AgentShell::isSafeReadOnlyDiagnostic(QStringLiteral("grep -n main src"), std::nullopt));
}

// Discovery imports and so runs the test modules it finds, which is why the place it starts from
// must be known to lie inside the folder.
TEST_F(ReadOnly, UnitTestDiscoveryNeedsItsTestsInsideTheFolder)
{
    EXPECT_FALSE(AgentShell::isSafeReadOnlyDiagnostic(QStringLiteral("python3 -m unittest discover -s tests -v"), std::nullopt));
    QTemporaryDir bare;
    // Without -s the discovery starts in the folder itself, so no tests folder is needed.
    EXPECT_TRUE(AgentShell::isSafeReadOnlyDiagnostic(QStringLiteral("python3 -m unittest discover"), bare.path()));
    QTemporaryDir linked;
    // The name "tests" is the accepted one, but the link leads to /usr, and the target is what
    // counts.
    QFile::link(QStringLiteral("/usr"), linked.path() + QStringLiteral("/tests"));
    EXPECT_FALSE(AgentShell::isSafeReadOnlyDiagnostic(QStringLiteral("python3 -m unittest discover -s tests"), linked.path()));
}

}  // namespace
