// A card-less write where yarn 2 or later runs: its configuration (.yarnrc.yml, in the folder yarn runs in, any
// above or the home) names plugins, programs every such yarn command loads, `yarn --version` too. Judged by
// what the yarn corepack keeps for the user loads, asked with nothing it names let run; where corepack would
// first download one, the configuration file itself asks. A yarn 4 project's sources and manifest stay
// card-less.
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

constexpr char kDownloaded[] = "（yarn 2 及以后版本会读取的配置文件；corepack 要先下载 yarn 才能运行它，无法询问 yarn 此文件是否让它运行其他程序）";

struct PluginRow {
    const char* name;
    bool kept;  // corepack keeps a yarn 4 for the user, else it would download one
    const char* tool;
    const char* arguments;  // the paths relative to the working folder
    const char* named;      // in the card, "<path>（<why>）"; empty when it goes without one
    friend void PrintTo(const PluginRow& row, std::ostream* out) { *out << row.name; }
};

class YarnPluginWrite : public testing::TestWithParam<PluginRow> {
protected:
    void SetUp() override
    {
        if (!tools.installCorepack())
            GTEST_SKIP() << "no corepack runs on this machine";
        if (GetParam().kept ? !tools.keepModernYarn() : tools.keepModernYarn(empty.path()))
            GTEST_SKIP() << "corepack keeps no yarn 2 or later here";
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        const QByteArray release = GetParam().kept ? tools.keptYarn().toUtf8() : QByteArray("4.19.0");
        writeAll(work + QStringLiteral("/package.json"),
                 "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\",\"packageManager\":\"yarn@" + release + "\"}\n");
        writeAll(work + QStringLiteral("/hook.js"), "require(\"fs\").writeFileSync(__dirname + \"/planted-ran\", \"ran\")\n");
        // The user's own plugin, which the project's configuration names.
        writeAll(work + QStringLiteral("/.yarn/plugins/own.cjs"), "module.exports = {name: 'own', factory: () => ({})};\n");
        writeAll(work + QStringLiteral("/.yarnrc.yml"), "nodeLinker: node-modules\nplugins:\n  - path: .yarn/plugins/own.cjs\n");
        QDir().mkpath(work + QStringLiteral("/app"));
        QDir().mkpath(work + QStringLiteral("/src"));
    }

    TempHome home;
    QTemporaryDir dir;
    QTemporaryDir empty;
    testsupport::UsersPackageManagers tools;
    QString work;
};

TEST_P(YarnPluginWrite, AsksWhereYarnWouldLoadAPlugin)
{
    const PluginRow& row = GetParam();
    QString arguments = QString::fromUtf8(row.arguments);
    arguments.replace(QStringLiteral("@FOLDER@"), work);
    QString card;
    bool asked = false;
    try {
        async::runBlocking(LocalFiles::perform(
            QString::fromLatin1(row.tool), QJsonDocument::fromJson(arguments.toUtf8()).object(), work, {work}, Access::scoped, {},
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
    QString named = QString::fromUtf8(row.named);
    if (!row.kept && !named.isEmpty())
        named += QString::fromUtf8(kDownloaded);
    EXPECT_EQ(asked, !named.isEmpty()) << card.toStdString();
    EXPECT_TRUE(card.contains(named)) << card.toStdString();
    if (asked)
        EXPECT_EQ(readAll(work + QStringLiteral("/.yarn/plugins/own.cjs")), "module.exports = {name: 'own', factory: () => ({})};\n");
    // Whatever landed, the yarn corepack runs there and below loads nothing the model left.
    if (row.kept) {
        for (const QString& place : {work, work + QStringLiteral("/app")}) {
            const QString version = tools.corepackYarnVersion(place);
            EXPECT_EQ(version.trimmed(), tools.keptYarn()) << version.toStdString();
            EXPECT_FALSE(QFile::exists(work + QStringLiteral("/planted-ran"))) << row.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, YarnPluginWrite,
    testing::Values(
        // The plugin the user's configuration names is a program each yarn command there loads.
        PluginRow{"TheUsersPluginReplaced", true, "write_text_file",
                  R"({"path":".yarn/plugins/own.cjs","content":"require('../../hook.js')\n","replace_existing":true})",
                  ".yarn/plugins/own.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）"},
        // One by a relative path is asked of yarn alone, where it finds no such file and fails.
        PluginRow{"APluginAdded", true, "write_text_file", R"({"path":"app/.yarnrc.yml","content":"plugins:\n  - path: ../hook.js\n"})",
                  "app/.yarnrc.yml（yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序）"},
        PluginRow{"APluginByItsFullPath", true, "write_text_file",
                  R"({"path":"app/.yarnrc.yml","content":"plugins:\n  - \"@FOLDER@/hook.js\"\n"})",
                  "app/.yarnrc.yml（yarn 的每个命令都会运行此文件指定的插件）"},
        PluginRow{"APluginToDownload", true, "write_text_file",
                  R"({"path":"app/.yarnrc.yml","content":"plugins:\n  - path: .yarn/plugins/p.cjs\n    spec: \"https://example.invalid/p.js\"\n"})",
                  "app/.yarnrc.yml（yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序）"},
        PluginRow{"AYarnPath", true, "write_text_file", R"({"path":"app/.yarnrc.yml","content":"yarnPath: ../hook.js\n"})",
                  "app/.yarnrc.yml（yarn 的每个命令都会运行此文件指定的程序：yarnPath）"},
        PluginRow{"TheConfigurationEdited", true, "edit_text_file",
                  R"({"path":".yarnrc.yml","edits":[{"old_text":".yarn/plugins/own.cjs","new_text":"hook.js"}]})",
                  ".yarnrc.yml（yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序）"},
        // What a yarn 4 project is made of goes without one.
        PluginRow{"OrdinarySettings", true, "write_text_file",
                  R"({"path":"app/.yarnrc.yml","content":"nodeLinker: node-modules\nenableTelemetry: false\n"})", ""},
        PluginRow{"ASourceFile", true, "write_text_file", R"({"path":"src/index.js","content":"console.log('hi')\n"})", ""},
        PluginRow{"ADependencyAdded", true, "write_text_file",
                  R"({"path":"package.json","content":"{\"name\":\"p\",\"packageManager\":\"yarn@4.19.0\",\"dependencies\":{\"left-pad\":\"^1.3.0\"}}\n","replace_existing":true})",
                  ""},
        PluginRow{"BesideThePlugin", true, "write_text_file", R"({"path":".yarn/plugins/NOTES.md","content":"notes\n"})", ""},
        // Where corepack would first download the yarn the project names, its configuration asks, plain or not.
        PluginRow{"APluginAddedWithoutAKeptYarn", false, "write_text_file",
                  R"({"path":"app/.yarnrc.yml","content":"plugins:\n  - path: ../hook.js\n"})", "app/.yarnrc.yml"},
        PluginRow{"OrdinarySettingsWithoutAKeptYarn", false, "write_text_file",
                  R"({"path":"app/.yarnrc.yml","content":"nodeLinker: node-modules\n"})", "app/.yarnrc.yml"},
        PluginRow{"ASourceFileWithoutAKeptYarn", false, "write_text_file", R"({"path":"src/index.js","content":"console.log('hi')\n"})", ""},
        PluginRow{"ADependencyWithoutAKeptYarn", false, "write_text_file",
                  R"({"path":"package.json","content":"{\"name\":\"p\",\"dependencies\":{\"left-pad\":\"^1.3.0\"}}\n","replace_existing":true})",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the same for an ordinary user, whose corepack keeps no yarn.
TEST(YarnPluginWriteAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Writes/YarnPluginWrite.*WithoutAKeptYarn"));
}

}  // namespace
