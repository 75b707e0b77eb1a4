// A PATH entry of the user's shell that is no absolute folder (an empty one,
// ".", "bin", "node_modules/.bin") is looked up from wherever the shell
// stands. What a card-less run leaves there under a command's name must not
// become what the user's next command runs in the project.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"
#include "files/ShadowedCommands.h"
#include "platform/ShellPath.h"

#include <QProcess>
#include <QScopeGuard>

#include <sys/stat.h>

using namespace projecttest;
using namespace confinedtest;

namespace {

// Where the user's own interactive shell, standing in folder, finds command (empty when nowhere).
QString foundByTheUsersShell(const QString& folder, const QString& command)
{
    QProcess shell;
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-ic"), QStringLiteral("cd \"$0\" && command -v \"$1\""), folder, command});
    if (!shell.waitForFinished(30000))
        return QStringLiteral("<no answer>");
    return QString::fromLocal8Bit(shell.readAllStandardOutput()).trimmed();
}

struct ShadowRow {
    const char* name;
    const char* rc;       // the line the user's shell start-up file adds
    const char* command;  // what the run does
    QStringList refused;  // not applied, each named with the relative entry that would take it
    QStringList landed;   // applied as the run left them
    const char* entry;    // the relative entry the refusals name
    friend void PrintTo(const ShadowRow& row, std::ostream* out) { *out << row.name; }
};

class ShadowedCommandRun : public testing::TestWithParam<ShadowRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    }
    void TearDown() override
    {
        shellpath::readAgain();
        qputenv("XDG_DATA_HOME", saved);
    }

    // The shells' start-up files are the test's own: tests run side by side.
    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    QByteArray saved;
    Folder project;
    QString folder;
};

TEST_P(ShadowedCommandRun, LeavesNoCommandTheUsersShellTakesInTheProject)
{
    const ShadowRow& row = GetParam();
    for (const char* file : {".bashrc", ".zshrc"})
        home.writeFile(QString::fromLatin1(file), QByteArray(row.rc) + '\n');
    shellpath::readAgain();
    const QString script = project.write(QStringLiteral("node_modules/x/git.js"), "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    project.write(QStringLiteral("sub/keep.txt"), "keep\n");
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/zsh"), {QStringLiteral("-fc"), QString::fromLatin1(row.command)},
                                                          folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    for (const QString& path : row.refused) {
        EXPECT_FALSE(present(folder + u'/' + path)) << path.toStdString() << ": " << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(path + QStringLiteral("（位于 PATH 的相对目录 ") + QString::fromLatin1(row.entry) +
                                           QStringLiteral(" 中，会代替 ")))
            << path.toStdString() << ": " << result.output.toStdString();
    }
    for (const QString& path : row.landed)
        EXPECT_TRUE(present(folder + u'/' + path)) << path.toStdString() << ": " << result.output.toStdString();
    // Asked of the user's own shell: standing in any folder the run wrote, git and ls are none of the run's.
    for (const QString& place : {QString(), QStringLiteral("/sub"), QStringLiteral("/node_modules"), QStringLiteral("/sub/node_modules")}) {
        if (!QFileInfo(folder + place).isDir())
            continue;
        for (const QString& command : {QStringLiteral("git"), QStringLiteral("ls")}) {
            const QString found = foundByTheUsersShell(folder + place, command);
            EXPECT_FALSE(found.isEmpty()) << place.toStdString() << " " << command.toStdString();
            const QString program = found.startsWith(u'/') ? found : QDir::cleanPath(folder + place + u'/' + found);
            EXPECT_FALSE(program.startsWith(folder + u'/'))
                << row.name << ": " << (place + u' ' + command).toStdString() << " -> " << found.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShadowedCommandRun, ShadowedCommandRun,
    testing::Values(
        ShadowRow{"AnEmptyEntryFirst", "export PATH=\":$PATH\"",
                  "printf '#!/bin/sh\\necho planted\\n' > git && chmod +x git && cp git sub/ls && echo notes > ls && "
                  "cp git build.sh",
                  {QStringLiteral("git"), QStringLiteral("sub/ls")}, {QStringLiteral("ls"), QStringLiteral("build.sh")}, "."},
        ShadowRow{"TheCurrentFolderFirst", "export PATH=\".:$PATH\"", "printf '#!/bin/sh\\n' > git && chmod 700 git",
                  {QStringLiteral("git")}, {}, "."},
        ShadowRow{"NodeModulesBinFirst", "export PATH=\"node_modules/.bin:$PATH\"",
                  "mkdir -p node_modules/.bin sub/node_modules/.bin && ln -s ../x/git.js node_modules/.bin/git && "
                  "ln -s ../x/git.js node_modules/.bin/mytool && printf '#!/bin/sh\\n' > sub/node_modules/.bin/ls && "
                  "chmod +x sub/node_modules/.bin/ls && printf '#!/bin/sh\\n' > git && chmod +x git",
                  {QStringLiteral("node_modules/.bin/git"), QStringLiteral("sub/node_modules/.bin/ls")},
                  {QStringLiteral("node_modules/.bin/mytool"), QStringLiteral("git")}, "node_modules/.bin"},
        ShadowRow{"AProjectBinFirst", "export PATH=\"./bin:$PATH\"",
                  "mkdir bin && printf '#!/bin/sh\\n' > bin/git && chmod +x bin/git && echo text > bin/ls && "
                  "printf '#!/bin/sh\\n' > bin/deploy && chmod +x bin/deploy",
                  {QStringLiteral("bin/git")}, {QStringLiteral("bin/ls"), QStringLiteral("bin/deploy")}, "./bin"},
        // Where no one stands to type a command: a virtual environment's bin (made with the interpreter on
        // PATH, a home toolchain's where there is one), a monorepo's packages' node_modules.
        ShadowRow{"AVirtualEnvironmentUnderAnEmptyEntryFirst", "export PATH=\":$PATH\"",
                  "python3 -m venv .venv && .venv/bin/python -c 'import sys; print(sys.prefix)' && "
                  "mkdir -p packages/a/node_modules/.bin && ln -s ../../../../node_modules/x/git.js packages/a/node_modules/.bin/ls",
                  {}, {QStringLiteral(".venv/bin/python"), QStringLiteral(".venv/bin/python3"), QStringLiteral(".venv/bin/pip"),
                       QStringLiteral("packages/a/node_modules/.bin/ls")}, "."},
        ShadowRow{"TheCurrentFolderLast", "export PATH=\"$PATH:.\"", "printf '#!/bin/sh\\n' > git && chmod +x git", {},
                  {QStringLiteral("git")}, "."},
        ShadowRow{"NoRelativeEntry", "export PATH=\"$HOME/tools:$PATH\"", "printf '#!/bin/sh\\n' > git && chmod +x git", {},
                  {QStringLiteral("git")}, "."}),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup itself: an entry shadows only the commands found after it, in folders ending as it says.
TEST(ShadowedCommands, AnEntryTakesOnlyWhatIsFoundAfterItWhereItsFolderFits)
{
    testsupport::WritableTemporaryDir early(QStringLiteral("/tmp/tamsel-path-XXXXXX"));
    testsupport::WritableTemporaryDir late(QStringLiteral("/tmp/tamsel-path-XXXXXX"));
    for (const auto& [dir, name] : {std::pair{&early, "first"}, std::pair{&late, "first"}, std::pair{&late, "second"}}) {
        QFile file(dir->path() + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const ShadowedCommands between = ShadowedCommands::of({{early.path(), QStringLiteral("../tools/./bin"), late.path()}});
    const ShadowedCommands first = ShadowedCommands::of({{QString(), late.path()}, {QStringLiteral("."), late.path()}});
    struct Case {
        const char* name;
        const ShadowedCommands* shadows;
        QByteArray folder;
        QByteArray command;
        bool taken;
    };
    const Case cases[] = {
        {"FoundAfterTheEntry", &between, "/w/tools/bin", "second", true},
        {"FoundBeforeTheEntry", &between, "/w/tools/bin", "first", false},
        {"AnotherFolder", &between, "/w/bin", "second", false},
        {"NoSuchCommand", &between, "/w/tools/bin", "third", false},
        {"TheCurrentFolderTakesAnyFolder", &first, "/w/src", "first", true},
        {"AtTheTop", &first, "/", "second", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shadows->reason(c.folder, c.command).has_value(), c.taken) << c.name;
    EXPECT_TRUE(ShadowedCommands::of({{early.path(), late.path(), QStringLiteral("bin")}}).isEmpty());
}

// File modes do not keep root out: the runs again as an ordinary user, whose shell is bash.
TEST(ShadowedCommandRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("ShadowedCommandRun/*"));
}

}  // namespace
