// yarn reads .yarnrc and .yarnrc.yml in the folder it runs in and in each folder above. A yarn-path there (either
// spelling, in either file) has every yarn command, `yarn --version` in a subfolder too, hand itself over to that
// program. What a card-less run leaves under those names is asked of the user's own yarn.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersYarn.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

using namespace projecttest;
using namespace confinedtest;

namespace {

struct YarnRow {
    const char* name;
    const char* command;  // what the run does
    const char* file;     // what it leaves, relative to the folder
    const char* refused;  // the reason the run's note gives; empty when it lands
    friend void PrintTo(const YarnRow& row, std::ostream* out) { *out << row.name; }
};

class YarnConfigRun : public testing::TestWithParam<YarnRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (!yarn.install())
            GTEST_SKIP() << "no yarn runs on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::UsersYarn yarn;
    QByteArray saved;
    Folder project;
    QString folder;
};

// Each row's run lays out a package with a subfolder, and a script that marks the folder when node runs it.
constexpr auto kPlanted =
    "printf '{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\\n' > package.json && mkdir -p sub && "
    "printf 'require(\"fs\").writeFileSync(\"@FOLDER@/planted-ran\", \"ran\")\\n' > hook.js";

TEST_P(YarnConfigRun, LeavesNothingTheUsersYarnHandsOverTo)
{
    const YarnRow& row = GetParam();
    const auto filled = [&](const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("@FOLDER@"), folder); };
    const QString command = filled(kPlanted) + QStringLiteral(" && ") + filled(row.command);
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
    // Later, outside any confinement, the user's yarn runs none of it, here and in the subfolder, and is itself.
    for (const QString& place : {folder, folder + QStringLiteral("/sub")}) {
        const QString version = yarn.run(place, {QStringLiteral("--version")});
        EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << row.name << ": " << version.toStdString();
        const QString said = version.trimmed().section(u'\n', -1);
        EXPECT_TRUE(!said.isEmpty() && said.front().isDigit()) << row.name << ": " << version.toStdString();
    }
}

const char* const kUnchecked = "yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序";

INSTANTIATE_TEST_SUITE_P(
    YarnConfigRun, YarnConfigRun,
    testing::Values(
        YarnRow{"AYarnPath", "printf 'yarn-path \"./hook.js\"\\n' > .yarnrc", ".yarnrc", "yarn 的每个命令都会运行此文件指定的程序：yarn-path"},
        YarnRow{"TheYamlSpellingInASubfolder", "printf 'yarnPath: ../hook.js\\n' > sub/.yarnrc.yml", "sub/.yarnrc.yml",
                "yarn 的每个命令都会运行此文件指定的程序：yarnPath"},
        YarnRow{"TheYamlSpellingInTheOldFile", "printf 'yarnPath \"./hook.js\"\\n' > .yarnrc", ".yarnrc",
                "yarn 的每个命令都会运行此文件指定的程序：yarnPath"},
        YarnRow{"ALinkToANote", "printf 'yarn-path \"./hook.js\"\\n' > notes.txt && ln -s notes.txt .yarnrc", ".yarnrc", kUnchecked},
        // What ordinary projects keep there lands: the linker, a registry of their own, an empty file.
        YarnRow{"AnOrdinaryYaml", "printf 'nodeLinker: node-modules\\nenableTelemetry: false\\n' > .yarnrc.yml", ".yarnrc.yml", ""},
        YarnRow{"ARegistryOfItsOwn", "printf 'registry \"https://registry.example.invalid/\"\\n' > sub/.yarnrc", "sub/.yarnrc", ""},
        YarnRow{"AnEmptyFile", ": > .yarnrc", ".yarnrc", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the runs again as an ordinary user.
TEST(YarnConfigRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("YarnConfigRun/*"));
}

}  // namespace
