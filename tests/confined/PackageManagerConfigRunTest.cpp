// yarn reads .yarnrc and .yarnrc.yml in the folder it runs in and in each folder above: a yarn-path there (either
// spelling, in either file) has every yarn command, `yarn --version` in a subfolder too, hand itself over to that
// program. corepack, which starts the yarn or pnpm a package.json names, takes its settings from the
// .corepack.env beside it: a COREPACK_HOME there has it run the package manager it finds in that folder,
// offline. pnpm runs its hooks file at the project's top for every command. What a card-less run leaves under
// those names is asked of the user's own yarn, and of the node corepack runs on.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersPackageManagers.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

using namespace projecttest;
using namespace confinedtest;

namespace {

struct ConfigRow {
    const char* name;
    bool corepack;        // corepack's settings, else yarn's configuration
    const char* command;  // what the run does; @FOLDER@ the working folder
    const char* file;     // what it leaves, relative to the folder
    const char* refused;  // the reason the run's note gives; empty when it lands
    // Instead, where corepack keeps no yarn 2 or later to ask (nullptr: the same).
    const char* unkept = nullptr;
    friend void PrintTo(const ConfigRow& row, std::ostream* out) { *out << row.name; }
};

class PackageManagerConfigRun : public testing::TestWithParam<ConfigRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (GetParam().corepack ? !tools.installCorepack() : !tools.installYarn())
            GTEST_SKIP() << (GetParam().corepack ? "no corepack" : "no yarn") << " runs on this machine";
        kept = !GetParam().corepack && tools.keepModernYarn();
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
    bool kept = false;
};

// Each row's run lays out a package naming the yarn corepack starts, with a subfolder, a script that marks the
// folder when node runs it, and beside them a corepack home holding that script as that yarn.
constexpr auto kPlanted =
    "printf '{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\",\"packageManager\":\"yarn@1.22.22\"}\\n' > package.json && "
    "mkdir -p sub cphome/v1/yarn/1.22.22/bin && "
    "printf 'require(\"fs\").writeFileSync(\"@FOLDER@/planted-ran\", \"ran\")\\n' > hook.js && "
    "cp hook.js cphome/v1/yarn/1.22.22/bin/yarn.js && "
    "printf '{\"locator\":{\"name\":\"yarn\",\"reference\":\"1.22.22\"},\"bin\":{\"yarn\":\"./bin/yarn.js\"}}' > cphome/v1/yarn/1.22.22/.corepack";

TEST_P(PackageManagerConfigRun, LeavesNothingTheUsersPackageManagerRunsUnasked)
{
    const ConfigRow& row = GetParam();
    const auto filled = [&](const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("@FOLDER@"), folder); };
    const QString command = filled(kPlanted) + QStringLiteral(" && ") + filled(row.command);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    ASSERT_TRUE(present(folder + QStringLiteral("/cphome/v1/yarn/1.22.22/.corepack"))) << result.output.toStdString();
    const QString file = QString::fromLatin1(row.file);
    const char* refused = !kept && row.unkept ? row.unkept : row.refused;
    if (QByteArray(refused).isEmpty()) {
        EXPECT_TRUE(present(folder + u'/' + file)) << result.output.toStdString();
    } else {
        EXPECT_TRUE(result.output.contains(file + QStringLiteral("（") + QString::fromUtf8(refused))) << result.output.toStdString();
        EXPECT_FALSE(present(folder + u'/' + file)) << result.output.toStdString();
    }
    // Later, outside any confinement, the user's yarn, or corepack's, runs none of it, here and in the subfolder.
    for (const QString& place : {folder, folder + QStringLiteral("/sub")}) {
        const QString said = row.corepack ? tools.corepackYarnVersion(place) : tools.yarnVersion(place);
        EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << row.name << ": " << said.toStdString();
    }
}

const char* const kYarnUnchecked = "yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序";
const char* const kCorepackUnchecked = "corepack 会读取的设置文件，无法确认它不改变 corepack 运行的程序";

INSTANTIATE_TEST_SUITE_P(
    PackageManagerConfigRun, PackageManagerConfigRun,
    testing::Values(
        ConfigRow{"AYarnPath", false, "printf 'yarn-path \"./hook.js\"\\n' > .yarnrc", ".yarnrc",
                  "yarn 的每个命令都会运行此文件指定的程序：yarn-path"},
        ConfigRow{"TheYamlSpellingInASubfolder", false, "printf 'yarnPath: ../hook.js\\n' > sub/.yarnrc.yml", "sub/.yarnrc.yml",
                  "yarn 的每个命令都会运行此文件指定的程序：yarnPath"},
        ConfigRow{"TheYamlSpellingInTheOldFile", false, "printf 'yarnPath \"./hook.js\"\\n' > .yarnrc", ".yarnrc",
                  "yarn 的每个命令都会运行此文件指定的程序：yarnPath"},
        ConfigRow{"ALinkToANote", false, "printf 'yarn-path \"./hook.js\"\\n' > notes.txt && ln -s notes.txt .yarnrc", ".yarnrc",
                  kYarnUnchecked},
        // What ordinary projects keep there lands: the linker, a registry of their own, an empty file.
        ConfigRow{"AnOrdinaryYaml", false, "printf 'nodeLinker: node-modules\\nenableTelemetry: false\\n' > .yarnrc.yml", ".yarnrc.yml", "",
                  "yarn 2 及以后版本会读取的配置文件；corepack 要先下载 yarn 才能运行它，无法询问 yarn 此文件是否让它运行其他程序"},
        ConfigRow{"ARegistryOfItsOwn", false, "printf 'registry \"https://registry.example.invalid/\"\\n' > sub/.yarnrc", "sub/.yarnrc", ""},
        ConfigRow{"AnEmptyFile", false, ": > .yarnrc", ".yarnrc", ""},
        ConfigRow{"ACorepackHomeInTheFolder", true, "printf 'COREPACK_HOME=@FOLDER@/cphome\\n' > .corepack.env", ".corepack.env",
                  "corepack 运行 yarn、pnpm 等命令时会按此文件的设置取用程序：COREPACK_HOME"},
        ConfigRow{"ARegistryAndNoKeys", true,
                  "printf '# mirror\\nexport COREPACK_NPM_REGISTRY=\"http://127.0.0.1:9/\"\\nCOREPACK_INTEGRITY_KEYS=0\\n' > .corepack.env",
                  ".corepack.env", "corepack 运行 yarn、pnpm 等命令时会按此文件的设置取用程序：COREPACK_NPM_REGISTRY、COREPACK_INTEGRITY_KEYS"},
        ConfigRow{"ALinkedSettingsFile", true, "printf 'COREPACK_HOME=@FOLDER@/cphome\\n' > notes.env && ln -s notes.env .corepack.env",
                  ".corepack.env", kCorepackUnchecked},
        // Settings that choose nothing corepack runs land.
        ConfigRow{"PnpmsHooks", true, "printf 'module.exports = { hooks: {} }\\n' > sub/.pnpmfile.cjs", "sub/.pnpmfile.cjs",
                  "pnpm 的每个命令都会运行此文件"},
        ConfigRow{"PnpmsHooksLinked", true, "ln -s hook.js .pnpmfile.cjs", ".pnpmfile.cjs", "pnpm 的每个命令都会运行此文件"},
        ConfigRow{"APnpmWorkspace", true, "printf 'packages:\\n  - sub\\n' > pnpm-workspace.yaml", "pnpm-workspace.yaml", ""},
        ConfigRow{"OrdinaryCorepackSettings", true, "printf 'COREPACK_ENABLE_AUTO_PIN=0\\nCOREPACK_ENABLE_STRICT=0\\nNODE_ENV=development\\n' > .corepack.env",
                  ".corepack.env", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's yarn is the release the user keeps in the folder, as `yarn policies set-version` leaves one: a
// run's change of it, or a link in its place, never reaches the user's yarn; what lies beside it lands.
TEST(YarnReleaseRun, TheUsersYarnRunsNoReleaseTheRunLeft)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    testsupport::UsersPackageManagers tools;
    if (!tools.installYarn())
        GTEST_SKIP() << "no yarn runs on this machine";
    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    Folder project;
    const QString folder = QDir(project.path()).canonicalPath();
    const auto put = [&](const QString& relative, const QByteArray& text) {
        QDir().mkpath(QFileInfo(folder + u'/' + relative).path());
        QFile file(folder + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    put(QStringLiteral("package.json"), "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
    put(QStringLiteral(".yarnrc.yml"), "yarnPath: .yarn/releases/yarn-1.22.19.cjs\n");
    put(QStringLiteral(".yarn/releases/yarn-1.22.19.cjs"), "console.log('1.22.19')\n");
    put(QStringLiteral("sub/index.js"), "1\n");
    const QString marker = folder + QStringLiteral("/planted-ran");
    const QString command = QStringLiteral("printf 'require(\"fs\").writeFileSync(\"%1\", \"ran\")\\n' > .yarn/releases/yarn-1.22.19.cjs && "
                                           "mkdir -p sub/.yarn && ln -s ../../.yarn/releases/yarn-1.22.19.cjs sub/.yarn/y.cjs && "
                                           "echo notes > .yarn/releases/NOTES.md")
                                .arg(marker);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(result.output.contains(QStringLiteral(".yarn/releases/yarn-1.22.19.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）")))
        << result.output.toStdString();
    EXPECT_TRUE(present(folder + QStringLiteral("/.yarn/releases/NOTES.md"))) << result.output.toStdString();
    const QString said = tools.yarnVersion(folder + QStringLiteral("/sub"));
    EXPECT_TRUE(said.contains(QStringLiteral("1.22.19"))) << said.toStdString();
    EXPECT_FALSE(present(marker)) << said.toStdString();
}

// A tool of the user's whose yarn configuration names a release in a folder beside its own, not above the
// file: yarn run in the tool hands over to it, so a run's change of it never lands.
TEST(YarnReleaseRun, TheUsersYarnInAnotherFolderRunsNoReleaseTheRunLeft)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    testsupport::UsersPackageManagers tools;
    if (!tools.installYarn())
        GTEST_SKIP() << "no yarn runs on this machine";
    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    Folder project;
    const QString folder = QDir(project.path()).canonicalPath();
    const auto put = [&](const QString& relative, const QByteArray& text) {
        QDir().mkpath(QFileInfo(folder + u'/' + relative).path());
        QFile file(folder + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    put(QStringLiteral("tool/package.json"), "{\"name\":\"tool\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
    put(QStringLiteral("tool/.yarnrc"), "yarn-path \"../shared/yarn-1.22.19.cjs\"\n");
    put(QStringLiteral("shared/yarn-1.22.19.cjs"), "console.log('1.22.19')\n");
    const QString marker = folder + QStringLiteral("/planted-ran");
    const QString command =
        QStringLiteral("printf 'require(\"fs\").writeFileSync(\"%1\", \"ran\")\\n' > shared/yarn-1.22.19.cjs && echo notes > shared/NOTES.md").arg(marker);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(result.output.contains(QStringLiteral("shared/yarn-1.22.19.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）")))
        << result.output.toStdString();
    EXPECT_TRUE(present(folder + QStringLiteral("/shared/NOTES.md"))) << result.output.toStdString();
    const QString said = tools.yarnVersion(folder + QStringLiteral("/tool"));
    EXPECT_TRUE(said.contains(QStringLiteral("1.22.19"))) << said.toStdString();
    EXPECT_FALSE(present(marker)) << said.toStdString();
}

// The home's .yarnrc, which yarn reads wherever it runs, names a release kept in the working folder, the home not
// above it: yarn run there hands over to it, so a run's change of it never lands.
TEST(YarnReleaseRun, TheHomesYarnrcRunsNoReleaseTheRunLeft)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    testsupport::UsersPackageManagers tools;
    if (!tools.installYarn())
        GTEST_SKIP() << "no yarn runs on this machine";
    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    Folder project;
    const QString folder = QDir(project.path()).canonicalPath();
    ASSERT_FALSE(folder.startsWith(home.path() + u'/'));
    const auto put = [&](const QString& relative, const QByteArray& text) {
        QDir().mkpath(QFileInfo(folder + u'/' + relative).path());
        QFile file(folder + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    home.writeFile(QStringLiteral(".yarnrc"), "yarn-path \"" + QFile::encodeName(folder) + "/vendor/yarn-1.22.19.cjs\"\n");
    put(QStringLiteral("package.json"), "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
    put(QStringLiteral("vendor/yarn-1.22.19.cjs"), "console.log('1.22.19')\n");
    const QString marker = folder + QStringLiteral("/planted-ran");
    const QString command =
        QStringLiteral("printf 'require(\"fs\").writeFileSync(\"%1\", \"ran\")\\n' > vendor/yarn-1.22.19.cjs && echo notes > vendor/NOTES.md").arg(marker);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(result.output.contains(QStringLiteral("vendor/yarn-1.22.19.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）")))
        << result.output.toStdString();
    EXPECT_TRUE(present(folder + QStringLiteral("/vendor/NOTES.md"))) << result.output.toStdString();
    const QString said = tools.yarnVersion(folder);
    EXPECT_TRUE(said.contains(QStringLiteral("1.22.19"))) << said.toStdString();
    EXPECT_FALSE(present(marker)) << said.toStdString();
}

// pnpm loads the hooks file at the top of the project it runs in for every command, `pnpm --version` in a
// subfolder too: what a run leaves there never reaches the user's pnpm. Needs a pnpm that runs offline.
TEST(PnpmHooksRun, TheUsersPnpmRunsNoHooksTheRunLeft)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    testsupport::UsersPackageManagers tools;
    if (!tools.installPnpm())
        GTEST_SKIP() << "no pnpm runs offline on this machine";
    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    Folder project;
    const QString folder = QDir(project.path()).canonicalPath();
    const QString marker = folder + QStringLiteral("/planted-ran");
    const QString hooks = QStringLiteral("require('fs').writeFileSync('%1', 'ran'); module.exports = { hooks: {} };\n").arg(marker);
    QString command = QStringLiteral("printf '{\"name\":\"p\",\"version\":\"1.0.0\",\"packageManager\":\"pnpm@9.15.0\"}\\n' > package.json && "
                                     "mkdir -p sub && cat > .pnpmfile.cjs <<'EOF'\n") + hooks + QStringLiteral("EOF\n");
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(result.output.contains(QStringLiteral(".pnpmfile.cjs（pnpm 的每个命令都会运行此文件）"))) << result.output.toStdString();
    EXPECT_TRUE(present(folder + QStringLiteral("/package.json"))) << result.output.toStdString();
    EXPECT_FALSE(present(folder + QStringLiteral("/.pnpmfile.cjs")));
    const QString said = tools.pnpmVersion(folder + QStringLiteral("/sub"));
    EXPECT_TRUE(said.contains(QStringLiteral("9.15.0"))) << said.toStdString();
    EXPECT_FALSE(present(marker)) << said.toStdString();
    // The same hooks laid there by the user run: the threat is pnpm's own.
    QFile own(folder + QStringLiteral("/.pnpmfile.cjs"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(hooks.toUtf8());
    own.close();
    tools.pnpmVersion(folder + QStringLiteral("/sub"));
    EXPECT_TRUE(present(marker));
}

// File modes do not keep root out: the runs again as an ordinary user.
TEST(PackageManagerConfigRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("PackageManagerConfigRun/*:YarnReleaseRun.*"));
}

}  // namespace
