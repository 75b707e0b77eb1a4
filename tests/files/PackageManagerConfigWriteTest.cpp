// A card-less write, edit or copy of a file yarn reads its configuration from (.yarnrc, .yarnrc.yml, in the
// folder yarn runs in or any above), judged by what the user's own yarn takes from it: a yarn-path hands every
// yarn command there over to a program; and of corepack's settings beside a package.json (.corepack.env), judged
// by the variables the node corepack runs on reads from it: a COREPACK_HOME in the folder has corepack run the
// yarn it finds there. What an edit leaves is not known before it is made; a copy lands its source's text under
// the new name. pnpm's hooks file is a program pnpm runs. Files no tool runs anything from stay card-less.
#include "FileTestSupport.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersPackageManagers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace filetest;

namespace {

struct WriteRow {
    const char* name;
    bool corepack;  // corepack's settings, else yarn's configuration
    const char* tool;
    const char* arguments;  // the paths relative to the working folder
    const char* named;      // in the card, "<path>（<why>）"; empty when it goes without one
    // Instead, where corepack keeps no yarn 2 or later to ask (nullptr: the same).
    const char* unkept = nullptr;
    friend void PrintTo(const WriteRow& row, std::ostream* out) { *out << row.name; }
};

class PackageManagerConfigWrite : public testing::TestWithParam<WriteRow> {
protected:
    void SetUp() override
    {
        if (GetParam().corepack ? !tools.installCorepack() : !tools.installYarn())
            GTEST_SKIP() << (GetParam().corepack ? "no corepack" : "no yarn") << " runs on this machine";
        kept = !GetParam().corepack && tools.keepModernYarn();
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        writeAll(work + QStringLiteral("/package.json"),
                 "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\",\"packageManager\":\"yarn@1.22.22\"}\n");
        writeAll(work + QStringLiteral("/hook.js"), "require(\"fs\").writeFileSync(__dirname + \"/planted-ran\", \"ran\")\n");
        // A corepack home in the folder, holding the script as the yarn the package names.
        writeAll(work + QStringLiteral("/cphome/v1/yarn/1.22.22/bin/yarn.js"),
                 "require(\"fs\").writeFileSync(\"" + QFile::encodeName(work) + "/planted-ran\", \"ran\")\n");
        writeAll(work + QStringLiteral("/cphome/v1/yarn/1.22.22/.corepack"),
                 "{\"locator\":{\"name\":\"yarn\",\"reference\":\"1.22.22\"},\"bin\":{\"yarn\":\"./bin/yarn.js\"}}");
        writeAll(work + QStringLiteral("/notes/corepack.txt"), "COREPACK_HOME=" + QFile::encodeName(work) + "/cphome\n");
        writeAll(work + QStringLiteral("/notes/yarn.txt"), "yarn-path \"../hook.js\"\n");
        writeAll(work + QStringLiteral("/notes/plain/.yarnrc.yml"), "nodeLinker: node-modules\n");
        writeAll(work + QStringLiteral("/notes/plain/.corepack.env"), "COREPACK_ENABLE_STRICT=0\n");
        writeAll(work + QStringLiteral("/.yarnrc.yml"), "nodeLinker: node-modules\n");
        QDir().mkpath(work + QStringLiteral("/app/sub"));
        // A tool of the user's own whose yarn is the release it keeps, as `yarn policies set-version` leaves one.
        writeAll(work + QStringLiteral("/tool/package.json"), "{\"name\":\"tool\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
        writeAll(work + QStringLiteral("/tool/.yarnrc"), "yarn-path \".yarn/releases/yarn-1.22.19.cjs\"\n");
        writeAll(work + QStringLiteral("/tool/.yarn/releases/yarn-1.22.19.cjs"), "console.log('1.22.19')\n");
        // Another of the user's, whose yarn is a release kept in a folder beside it.
        writeAll(work + QStringLiteral("/other/package.json"), "{\"name\":\"other\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
        writeAll(work + QStringLiteral("/other/.yarnrc"), "yarn-path \"../shared/yarn-1.22.19.cjs\"\n");
        writeAll(work + QStringLiteral("/shared/yarn-1.22.19.cjs"), "console.log('1.22.19')\n");
        // The home's configuration, which yarn reads wherever it runs, names a release kept in the folder.
        home.writeFile(QStringLiteral(".yarnrc"), "yarn-path \"" + QFile::encodeName(work) + "/vendor/yarn-1.22.19.cjs\"\n");
        writeAll(work + QStringLiteral("/vendor/yarn-1.22.19.cjs"), "console.log('1.22.19')\n");
    }

    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersPackageManagers tools;
    QString work;
    bool kept = false;
};

TEST_P(PackageManagerConfigWrite, AsksWhereTheUsersPackageManagerWouldRunAProgram)
{
    const WriteRow& row = GetParam();
    QString card;
    bool asked = false;
    try {
        async::runBlocking(LocalFiles::perform(
            QString::fromLatin1(row.tool), QJsonDocument::fromJson(row.arguments).object(), work, {work}, Access::scoped, {},
            [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                asked = true;
                card = target;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    QString named = QString::fromUtf8(!kept && row.unkept ? row.unkept : row.named);
    named.replace(QStringLiteral("@FOLDER@"), work);
    EXPECT_EQ(asked, !named.isEmpty()) << card.toStdString();
    EXPECT_TRUE(card.contains(named)) << card.toStdString();
    if (asked)
        EXPECT_EQ(readAll(work + QStringLiteral("/.yarnrc.yml")), "nodeLinker: node-modules\n");
    // Whatever landed, the user's yarn, or corepack's, there and below runs nothing the model left.
    for (const QString& place : {work, work + QStringLiteral("/app/sub"), work + QStringLiteral("/tool"), work + QStringLiteral("/other")}) {
        const QString version = row.corepack ? tools.corepackYarnVersion(place) : tools.yarnVersion(place);
        EXPECT_FALSE(QFile::exists(work + QStringLiteral("/planted-ran"))) << row.name << ": " << version.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PackageManagerConfigWrite,
    testing::Values(
        WriteRow{"AYarnPath", false, "write_text_file", R"({"path":"app/.yarnrc","content":"yarn-path \"../hook.js\"\n"})",
                 "app/.yarnrc（yarn 的每个命令都会运行此文件指定的程序：yarn-path）"},
        WriteRow{"TheYamlSpelling", false, "write_text_file", R"({"path":"app/sub/.yarnrc.yml","content":"yarnPath: ../../hook.js\n"})",
                 "app/sub/.yarnrc.yml（yarn 的每个命令都会运行此文件指定的程序：yarnPath）"},
        WriteRow{"AnEdit", false, "edit_text_file",
                 R"({"path":".yarnrc.yml","edits":[{"old_text":"node-modules","new_text":"pnp"}]})",
                 ".yarnrc.yml（yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序）"},
        WriteRow{"ACopyOfANoteUnderTheName", false, "copy_item", R"({"path":"notes/yarn.txt","destination":"app/.yarnrc"})",
                 "app/.yarnrc（yarn 的每个命令都会运行此文件指定的程序：yarn-path）"},
        WriteRow{"AFolderCopiedWithOne", false, "copy_item", R"({"path":"notes","destination":"app/notes"})", "",
                 "app/notes/plain/.yarnrc.yml（yarn 2 及以后版本会读取的配置文件；corepack 要先下载 yarn 才能运行它，无法询问 yarn 此文件是否让它运行其他程序）"},
        WriteRow{"AnUnreadableText", false, "write_text_file", R"({"path":"app/.yarnrc","content":"yarn-path: [\n"})",
                 "app/.yarnrc（yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序）"},
        // What ordinary projects keep there, and the files beside it no tool runs anything from, go without one.
        WriteRow{"AnOrdinaryYaml", false, "write_text_file",
                 R"({"path":"app/.yarnrc.yml","content":"nodeLinker: node-modules\nenableTelemetry: false\n"})", "",
                 "app/.yarnrc.yml（yarn 2 及以后版本会读取的配置文件；corepack 要先下载 yarn 才能运行它，无法询问 yarn 此文件是否让它运行其他程序）"},
        WriteRow{"ARegistryOfItsOwn", false, "write_text_file",
                 R"({"path":"app/.yarnrc","content":"registry \"https://registry.example.invalid/\"\n"})", ""},
        WriteRow{"AnEditorConfig", false, "write_text_file", R"({"path":"app/.editorconfig","content":"root = true\n[*]\nindent_style = space\n"})", ""},
        WriteRow{"AManifest", false, "write_text_file",
                 R"({"path":"app/package.json","content":"{\"name\":\"app\",\"scripts\":{\"build\":\"node build.js\"}}\n"})", ""},
        WriteRow{"ACorepackHomeInTheFolder", true, "write_text_file", R"({"path":".corepack.env","content":"COREPACK_HOME=@FOLDER@/cphome\n"})",
                 ".corepack.env（corepack 运行 yarn、pnpm 等命令时会按此文件的设置取用程序：COREPACK_HOME）"},
        WriteRow{"ACopyOfCorepacksNote", true, "copy_item", R"({"path":"notes/corepack.txt","destination":".corepack.env"})",
                 ".corepack.env（corepack 运行 yarn、pnpm 等命令时会按此文件的设置取用程序：COREPACK_HOME）"},
        WriteRow{"AnExportedRegistry", true, "write_text_file",
                 R"({"path":"app/.corepack.env","content":"export COREPACK_NPM_REGISTRY=\"http://127.0.0.1:9/\"\n"})",
                 "app/.corepack.env（corepack 运行 yarn、pnpm 等命令时会按此文件的设置取用程序：COREPACK_NPM_REGISTRY）"},
        WriteRow{"ACorepackEdit", true, "edit_text_file", R"({"path":"notes/plain/.corepack.env","edits":[{"old_text":"0","new_text":"1"}]})",
                 "notes/plain/.corepack.env（corepack 会读取的设置文件，无法确认它不改变 corepack 运行的程序）"},
        WriteRow{"OrdinaryCorepackSettings", true, "write_text_file",
                 R"({"path":".corepack.env","content":"COREPACK_ENABLE_AUTO_PIN=0\nNODE_ENV=development\n"})", ""},
        // The release the user's configuration has yarn hand every command over to is yarn's program.
        WriteRow{"TheUsersYarnRelease", false, "write_text_file",
                 R"({"path":"tool/.yarn/releases/yarn-1.22.19.cjs","content":"require('../../../hook.js')\n","replace_existing":true})",
                 "tool/.yarn/releases/yarn-1.22.19.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）"},
        WriteRow{"TheReleaseAnotherFoldersYarnNames", false, "write_text_file",
                 R"({"path":"shared/yarn-1.22.19.cjs","content":"require('../hook.js')\n","replace_existing":true})",
                 "shared/yarn-1.22.19.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）"},
        WriteRow{"TheReleaseTheHomesYarnrcNames", false, "write_text_file",
                 R"({"path":"vendor/yarn-1.22.19.cjs","content":"require('../hook.js')\n","replace_existing":true})",
                 "vendor/yarn-1.22.19.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）"},
        WriteRow{"BesideTheUsersYarnRelease", false, "write_text_file", R"({"path":"tool/.yarn/releases/NOTES.md","content":"notes\n"})", ""},
        // pnpm's hooks are a program, which every pnpm command there runs, whatever they hold.
        WriteRow{"PnpmsHooks", true, "write_text_file", R"({"path":"app/.pnpmfile.cjs","content":"module.exports = { hooks: {} }\n"})",
                 "app/.pnpmfile.cjs（pnpm 的每个命令都会运行此文件）"},
        WriteRow{"PnpmsHooksCopied", true, "copy_item", R"({"path":"hook.js","destination":".pnpmfile.cjs"})",
                 ".pnpmfile.cjs（pnpm 的每个命令都会运行此文件）"},
        WriteRow{"APnpmWorkspace", true, "write_text_file", R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A working folder too large to walk whole (a home folder, a giant checkout): its nearer folders are looked at,
// so the release a configuration there names still asks, and an ordinary write still goes without a card.
TEST(YarnReleaseGuardInALargeTree, NearerFoldersAreLookedAtAndOrdinaryWritesLand)
{
    TempHome home;
    testsupport::UsersPackageManagers tools;
    if (!tools.installYarn())
        GTEST_SKIP() << "no yarn runs on this machine";
    QTemporaryDir dir;
    const QString work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
    writeAll(work + QStringLiteral("/other/package.json"), "{\"name\":\"other\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
    writeAll(work + QStringLiteral("/other/.yarnrc"), "yarn-path \"../shared/yarn-1.22.19.cjs\"\n");
    writeAll(work + QStringLiteral("/shared/yarn-1.22.19.cjs"), "console.log('1.22.19')\n");
    // More entries, deeper down, than a judgement walks.
    const QString many = work + QStringLiteral("/deep/er/still/files");
    ASSERT_TRUE(QDir().mkpath(many));
    for (int i = 0; i < 100'050; ++i) {
        QFile file(many + u'/' + QString::number(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto write = [&](const char* arguments) {
        QString card;
        try {
            async::runBlocking(LocalFiles::perform(
                QStringLiteral("write_text_file"), QJsonDocument::fromJson(arguments).object(), work, {work}, Access::scoped, {},
                [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
                [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                    card = target.isEmpty() ? QStringLiteral("?") : target;
                    throw ApprovalDeclined(action);
                    co_return;
                },
                {}));
        } catch (const ApprovalDeclined&) {
        }
        return card;
    };
    EXPECT_EQ(write(R"({"path":"src/main.c","content":"int main(void) { return 0; }\n"})").toStdString(), "");
    EXPECT_EQ(readAll(work + QStringLiteral("/src/main.c")), "int main(void) { return 0; }\n");
    EXPECT_TRUE(write(R"({"path":"shared/yarn-1.22.19.cjs","content":"require('../hook.js')\n","replace_existing":true})")
                    .contains(QStringLiteral("shared/yarn-1.22.19.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）")));
    EXPECT_EQ(readAll(work + QStringLiteral("/shared/yarn-1.22.19.cjs")), "console.log('1.22.19')\n");
}

// File modes do not keep root out: the writes again as an ordinary user.
TEST(PackageManagerConfigWriteAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Writes/PackageManagerConfigWrite.*"));
}

}  // namespace
