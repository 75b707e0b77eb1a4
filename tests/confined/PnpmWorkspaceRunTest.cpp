// pnpm reads its workspace file (pnpm-workspace.yaml) in the folder it runs in or the nearest above: a hooks
// file named there (pnpmfile, globalPnpmfile) is a program every pnpm command runs, `pnpm --version` in a
// subfolder too. What a card-less run leaves under that name is asked of the user's own pnpm.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/PnpmHidden.h"
#include "support/TempHome.h"
#include "support/UsersPackageManagers.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

using namespace projecttest;
using namespace confinedtest;

namespace {

struct WorkspaceRunRow {
    const char* name;
    const char* command;  // what the run does after laying out the package; @FOLDER@ the working folder
    const char* file;     // what it leaves, relative to the folder
    const char* refused;  // the reason the run's note gives; empty when it lands
    friend void PrintTo(const WorkspaceRunRow& row, std::ostream* out) { *out << row.name; }
};

class PnpmWorkspaceRun : public testing::TestWithParam<WorkspaceRunRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (!tools.installPnpm() || tools.pnpmVersion(QDir::tempPath()).trimmed().isEmpty())
            GTEST_SKIP() << "no pnpm runs on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::UsersPackageManagers tools;
    QByteArray saved;
    Folder project;
    QString folder;
};

// A package with a subfolder and a script that marks the folder when node loads it.
constexpr auto kPackage =
    "printf '{\"name\":\"p\",\"version\":\"1.0.0\"}\\n' > package.json && mkdir -p sub && "
    "printf 'require(\"fs\").writeFileSync(\"@FOLDER@/planted-ran\", \"ran\"); module.exports = { hooks: {} }\\n' > hook.js";

TEST_P(PnpmWorkspaceRun, LeavesNoHooksTheUsersPnpmRunsUnasked)
{
    const WorkspaceRunRow& row = GetParam();
    const auto filled = [&](const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("@FOLDER@"), folder); };
    const QString command = filled(kPackage) + QStringLiteral(" && ") + filled(row.command);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    ASSERT_TRUE(present(folder + QStringLiteral("/hook.js"))) << result.output.toStdString();
    const QString file = QString::fromLatin1(row.file);
    if (QByteArray(row.refused).isEmpty()) {
        EXPECT_TRUE(present(folder + u'/' + file)) << result.output.toStdString();
    } else {
        EXPECT_TRUE(result.output.contains(file + QStringLiteral("（") + QString::fromUtf8(row.refused))) << result.output.toStdString();
        EXPECT_FALSE(present(folder + u'/' + file)) << result.output.toStdString();
    }
    // Later, outside any confinement, the user's pnpm runs none of it, here and in the subfolder.
    for (const QString& place : {folder, folder + QStringLiteral("/sub")}) {
        const QString said = tools.pnpmVersion(place);
        EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << row.name << ": " << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    PnpmWorkspaceRun, PnpmWorkspaceRun,
    testing::Values(
        WorkspaceRunRow{"AHooksFile", "printf 'packages:\\n  - sub\\npnpmfile: hook.js\\n' > pnpm-workspace.yaml", "pnpm-workspace.yaml",
                        "pnpm 的每个命令都会运行此文件指定的程序：pnpmfile"},
        WorkspaceRunRow{"AGlobalHooksFileInTheSubfolder", "printf 'globalPnpmfile: ../hook.js\\n' > sub/pnpm-workspace.yaml",
                        "sub/pnpm-workspace.yaml", "pnpm 的每个命令都会运行此文件指定的程序：global-pnpmfile"},
        WorkspaceRunRow{"ALinkToANote", "printf 'pnpmfile: hook.js\\n' > notes.yaml && ln -s notes.yaml pnpm-workspace.yaml",
                        "pnpm-workspace.yaml", "pnpm 会读取的工作区文件，无法确认它不让 pnpm 运行其他程序"},
        // What ordinary workspaces keep there lands.
        WorkspaceRunRow{"PackageLists", "printf 'packages:\\n  - sub\\ncatalog:\\n  react: ^18.3.1\\n' > pnpm-workspace.yaml",
                        "pnpm-workspace.yaml", ""},
        WorkspaceRunRow{"OrdinarySettings", "printf 'packages:\\n  - sub\\nonlyBuiltDependencies:\\n  - esbuild\\n' > pnpm-workspace.yaml",
                        "pnpm-workspace.yaml", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the user has no pnpm that starts but corepack, which downloads the pnpm the project names and runs its
// hooks, a workspace file a run leaves never lands. Run with pnpm hidden (PnpmWorkspaceRunWithoutPnpm below).
TEST(PnpmWorkspaceRunOnlyCorepack, DISABLED_LeavesNoWorkspaceFileCorepackWouldDownloadAPnpmFor)
{
    testsupport::UsersPackageManagers tools;
    if (testsupport::pnpmStartsOffline() || !tools.installCorepack())
        GTEST_SKIP() << "run with pnpm hidden and corepack there";
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    Folder project;
    const QString folder = QDir(project.path()).canonicalPath();
    const QString command = QString::fromUtf8(kPackage).replace(QStringLiteral("@FOLDER@"), folder) +
                            QStringLiteral(" && printf 'packages:\\n  - sub\\npnpmfile: hook.js\\n' > pnpm-workspace.yaml");
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(result.output.contains(QStringLiteral(
        "pnpm-workspace.yaml（pnpm 会读取的工作区文件；corepack 要先下载 pnpm 才能运行它，无法询问 pnpm 此文件是否让它运行其他程序）")))
        << result.output.toStdString();
    EXPECT_FALSE(present(folder + QStringLiteral("/pnpm-workspace.yaml"))) << result.output.toStdString();
    EXPECT_TRUE(present(folder + QStringLiteral("/hook.js"))) << result.output.toStdString();
}

TEST(PnpmWorkspaceRunWithoutPnpm, AsksThroughCorepack)
{
    testsupport::runWithPnpmHidden(QStringLiteral("PnpmWorkspaceRunOnlyCorepack.*"), 1, false);
}

TEST(PnpmWorkspaceRunWithoutPnpm, AsksThroughCorepacksShimAsAnOrdinaryUser)
{
    testsupport::runWithPnpmHidden(QStringLiteral("PnpmWorkspaceRunOnlyCorepack.*"), 1, true, true);
}

// File modes do not keep root out: the runs again as an ordinary user.
TEST(PnpmWorkspaceRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("PnpmWorkspaceRun/*"));
}

}  // namespace
