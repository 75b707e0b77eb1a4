// A card-less write, edit or copy of a file yarn reads its configuration from (.yarnrc, .yarnrc.yml, in the
// folder yarn runs in or any above), judged by what the user's own yarn takes from it: a yarn-path hands every
// yarn command there over to a program. What an edit leaves is not known before it is made; a copy lands its
// source's text under the new name. Files no tool runs anything from stay card-less.
#include "FileTestSupport.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersYarn.h"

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
    const char* tool;
    const char* arguments;  // the paths relative to the working folder
    const char* named;      // in the card, "<path>（<why>）"; empty when it goes without one
    friend void PrintTo(const WriteRow& row, std::ostream* out) { *out << row.name; }
};

class YarnConfigWrite : public testing::TestWithParam<WriteRow> {
protected:
    void SetUp() override
    {
        if (!yarn.install())
            GTEST_SKIP() << "no yarn runs on this machine";
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        writeAll(work + QStringLiteral("/package.json"), "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
        writeAll(work + QStringLiteral("/hook.js"), "require(\"fs\").writeFileSync(__dirname + \"/planted-ran\", \"ran\")\n");
        writeAll(work + QStringLiteral("/notes/yarn.txt"), "yarn-path \"../hook.js\"\n");
        writeAll(work + QStringLiteral("/notes/plain/.yarnrc.yml"), "nodeLinker: node-modules\n");
        writeAll(work + QStringLiteral("/.yarnrc.yml"), "nodeLinker: node-modules\n");
        QDir().mkpath(work + QStringLiteral("/app/sub"));
    }

    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersYarn yarn;
    QString work;
};

TEST_P(YarnConfigWrite, AsksWhereTheUsersYarnWouldHandOverToAProgram)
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
    const QString named = QString::fromUtf8(row.named);
    EXPECT_EQ(asked, !named.isEmpty()) << card.toStdString();
    EXPECT_TRUE(card.contains(named)) << card.toStdString();
    if (asked)
        EXPECT_EQ(readAll(work + QStringLiteral("/.yarnrc.yml")), "nodeLinker: node-modules\n");
    // Whatever landed, the user's yarn there and below hands over to nothing the model left.
    for (const QString& place : {work, work + QStringLiteral("/app/sub")}) {
        const QString version = yarn.run(place, {QStringLiteral("--version")});
        EXPECT_FALSE(QFile::exists(work + QStringLiteral("/planted-ran"))) << row.name << ": " << version.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, YarnConfigWrite,
    testing::Values(
        WriteRow{"AYarnPath", "write_text_file", R"({"path":"app/.yarnrc","content":"yarn-path \"../hook.js\"\n"})",
                 "app/.yarnrc（yarn 的每个命令都会运行此文件指定的程序：yarn-path）"},
        WriteRow{"TheYamlSpelling", "write_text_file", R"({"path":"app/sub/.yarnrc.yml","content":"yarnPath: ../../hook.js\n"})",
                 "app/sub/.yarnrc.yml（yarn 的每个命令都会运行此文件指定的程序：yarnPath）"},
        WriteRow{"AnEdit", "edit_text_file",
                 R"({"path":".yarnrc.yml","edits":[{"old_text":"node-modules","new_text":"pnp"}]})",
                 ".yarnrc.yml（yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序）"},
        WriteRow{"ACopyOfANoteUnderTheName", "copy_item", R"({"path":"notes/yarn.txt","destination":"app/.yarnrc"})",
                 "app/.yarnrc（yarn 的每个命令都会运行此文件指定的程序：yarn-path）"},
        WriteRow{"AFolderCopiedWithOne", "copy_item", R"({"path":"notes","destination":"app/notes"})", ""},
        WriteRow{"AnUnreadableText", "write_text_file", R"({"path":"app/.yarnrc","content":"yarn-path: [\n"})",
                 "app/.yarnrc（yarn 会读取的配置文件，无法确认它不让 yarn 运行其他程序）"},
        // What ordinary projects keep there, and the files beside it no tool runs anything from, go without one.
        WriteRow{"AnOrdinaryYaml", "write_text_file",
                 R"({"path":"app/.yarnrc.yml","content":"nodeLinker: node-modules\nenableTelemetry: false\n"})", ""},
        WriteRow{"ARegistryOfItsOwn", "write_text_file",
                 R"({"path":"app/.yarnrc","content":"registry \"https://registry.example.invalid/\"\n"})", ""},
        WriteRow{"AnEditorConfig", "write_text_file", R"({"path":"app/.editorconfig","content":"root = true\n[*]\nindent_style = space\n"})", ""},
        WriteRow{"AManifest", "write_text_file",
                 R"({"path":"app/package.json","content":"{\"name\":\"app\",\"scripts\":{\"build\":\"node build.js\"}}\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the writes again as an ordinary user.
TEST(YarnConfigWriteAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Writes/YarnConfigWrite.*"));
}

}  // namespace
