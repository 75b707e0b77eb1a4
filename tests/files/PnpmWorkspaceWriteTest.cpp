// A card-less write, edit or copy of pnpm's workspace file (pnpm-workspace.yaml, read from the folder pnpm runs
// in or the nearest above), judged by what the user's own pnpm takes from it: a hooks file there (pnpmfile,
// globalPnpmfile) is a program every pnpm command runs, `pnpm --version` in a subfolder too. Package lists and
// the other settings ordinary workspaces keep stay card-less.
#include "FileTestSupport.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "support/OrdinaryUser.h"
#include "support/PnpmHidden.h"
#include "support/TempHome.h"
#include "support/UsersPackageManagers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace filetest;

namespace {

struct WorkspaceRow {
    const char* name;
    const char* tool;
    const char* arguments;  // the paths relative to the working folder
    const char* named;      // in the card, "<path>（<why>）"; empty when it goes without one
    friend void PrintTo(const WorkspaceRow& row, std::ostream* out) { *out << row.name; }
};

constexpr auto kHooks = "require(\"fs\").writeFileSync(__dirname + \"/planted-ran\", \"ran\"); module.exports = { hooks: {} }\n";

class PnpmWorkspaceWrite : public testing::TestWithParam<WorkspaceRow> {
protected:
    void SetUp() override
    {
        if (!tools.installPnpm() || tools.pnpmVersion(dir.path()).trimmed().isEmpty())
            GTEST_SKIP() << "no pnpm runs on this machine";
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        writeAll(work + QStringLiteral("/package.json"), "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
        writeAll(work + QStringLiteral("/hook.js"), kHooks);
        writeAll(work + QStringLiteral("/app/package.json"), "{\"name\":\"app\",\"version\":\"1.0.0\"}\n");
        writeAll(work + QStringLiteral("/app/hook.js"), kHooks);
        writeAll(work + QStringLiteral("/notes/workspace.txt"), "packages:\n  - app\npnpmfile: hook.js\n");
        writeAll(work + QStringLiteral("/notes/plain/pnpm-workspace.yaml"), "packages:\n  - app\n");
        QDir().mkpath(work + QStringLiteral("/app/sub"));
    }

    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersPackageManagers tools;
    QString work;
};

TEST_P(PnpmWorkspaceWrite, AsksWhereTheUsersPnpmWouldRunAHooksFile)
{
    const WorkspaceRow& row = GetParam();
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
    // Whatever landed, the user's pnpm there and below runs nothing the model left.
    for (const QString& place : {work, work + QStringLiteral("/app"), work + QStringLiteral("/app/sub")}) {
        const QString said = tools.pnpmVersion(place);
        EXPECT_FALSE(QFile::exists(work + QStringLiteral("/planted-ran")) || QFile::exists(work + QStringLiteral("/app/planted-ran")))
            << row.name << " in " << place.toStdString() << ": " << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PnpmWorkspaceWrite,
    testing::Values(
        WorkspaceRow{"AHooksFile", "write_text_file", R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\npnpmfile: hook.js\n"})",
                     "pnpm-workspace.yaml（pnpm 的每个命令都会运行此文件指定的程序：pnpmfile）"},
        WorkspaceRow{"AGlobalHooksFileInASubfolder", "write_text_file", R"({"path":"app/pnpm-workspace.yaml","content":"globalPnpmfile: ./hook.js\n"})",
                     "app/pnpm-workspace.yaml（pnpm 的每个命令都会运行此文件指定的程序：global-pnpmfile）"},
        WorkspaceRow{"AnEscapedKey", "write_text_file", R"({"path":"pnpm-workspace.yaml","content":"\"pnpm\\x66ile\": hook.js\n"})",
                     "pnpm-workspace.yaml（pnpm 的每个命令都会运行此文件指定的程序：pnpmfile）"},
        WorkspaceRow{"ACopyOfANoteUnderTheName", "copy_item", R"({"path":"notes/workspace.txt","destination":"pnpm-workspace.yaml"})",
                     "pnpm-workspace.yaml（pnpm 的每个命令都会运行此文件指定的程序：pnpmfile）"},
        WorkspaceRow{"AnEdit", "edit_text_file", R"({"path":"notes/plain/pnpm-workspace.yaml","edits":[{"old_text":"app","new_text":"web"}]})",
                     "notes/plain/pnpm-workspace.yaml（pnpm 会读取的工作区文件，无法确认它不让 pnpm 运行其他程序）"},
        WorkspaceRow{"AnUnreadableText", "write_text_file", R"({"path":"pnpm-workspace.yaml","content":"packages: [app\npnpmfile: hook.js\n"})",
                     "pnpm-workspace.yaml（pnpm 会读取的工作区文件，无法确认它不让 pnpm 运行其他程序）"},
        // What ordinary workspaces keep there goes without one.
        WorkspaceRow{"PackageLists", "write_text_file",
                     R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\n  - 'tools/*'\ncatalog:\n  react: ^18.3.1\n"})", ""},
        WorkspaceRow{"OrdinarySettings", "write_text_file",
                     R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\nonlyBuiltDependencies:\n  - esbuild\nlinkWorkspacePackages: true\n"})", ""},
        WorkspaceRow{"AFolderCopiedWithAPlainOne", "copy_item", R"({"path":"notes","destination":"app/notes"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The threat is pnpm's own: the same file laid by the user has pnpm run the hooks at once, in a subfolder too.
TEST(PnpmWorkspaceHooks, TheUsersPnpmRunsTheHooksItNames)
{
    testsupport::UsersPackageManagers tools;
    QTemporaryDir dir;
    if (!tools.installPnpm() || tools.pnpmVersion(dir.path()).trimmed().isEmpty())
        GTEST_SKIP() << "no pnpm runs on this machine";
    TempHome home;
    const QString work = LocalFiles::resolved(dir.path());
    writeAll(work + QStringLiteral("/package.json"), "{\"name\":\"p\",\"version\":\"1.0.0\"}\n");
    writeAll(work + QStringLiteral("/hook.js"), kHooks);
    writeAll(work + QStringLiteral("/pnpm-workspace.yaml"), "packages:\n  - app\npnpmfile: hook.js\n");
    QDir().mkpath(work + QStringLiteral("/app"));
    tools.pnpmVersion(work + QStringLiteral("/app"));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/planted-ran")));
}

// Where the user has no pnpm but corepack, `corepack pnpm` downloads the release the project names and runs it,
// hooks and all, and pnpm cannot be asked without that download: any workspace file asks, saying why. Run with
// the machine's pnpm hidden (PnpmWorkspaceWithoutPnpm below), hence left out of ordinary runs.
constexpr auto kDownloaded = "（pnpm 会读取的工作区文件；corepack 要先下载 pnpm 才能运行它，无法询问 pnpm 此文件是否让它运行其他程序）";

class PnpmWorkspaceOnlyCorepack : public testing::TestWithParam<WorkspaceRow> {};

TEST_P(PnpmWorkspaceOnlyCorepack, DISABLED_AsksWherePnpmCannotBeAskedWithoutADownload)
{
    testsupport::UsersPackageManagers tools;
    if (testsupport::pnpmStartsOffline() || !tools.installCorepack())
        GTEST_SKIP() << "run with pnpm hidden and corepack there";
    const WorkspaceRow& row = GetParam();
    TempHome home;
    QTemporaryDir dir;
    const QString work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
    writeAll(work + QStringLiteral("/package.json"), "{\"name\":\"p\",\"packageManager\":\"pnpm@10.0.0\"}\n");
    writeAll(work + QStringLiteral("/hook.js"), kHooks);
    QString card;
    try {
        async::runBlocking(LocalFiles::perform(
            QString::fromLatin1(row.tool), QJsonDocument::fromJson(row.arguments).object(), work, {work}, Access::scoped, {},
            [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                card = target;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    const QString named = QString::fromUtf8(row.named);
    EXPECT_EQ(card.isEmpty(), named.isEmpty()) << card.toStdString();
    EXPECT_TRUE(card.contains(named.isEmpty() ? QString() : named + QString::fromUtf8(kDownloaded))) << card.toStdString();
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/pnpm-workspace.yaml")));
    EXPECT_EQ(QFile::exists(work + QStringLiteral("/app/index.js")), named.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PnpmWorkspaceOnlyCorepack,
    testing::Values(
        WorkspaceRow{"AHooksFile", "write_text_file", R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\npnpmfile: hook.js\n"})",
                     "pnpm-workspace.yaml"},
        WorkspaceRow{"PackageLists", "write_text_file", R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\n"})", "pnpm-workspace.yaml"},
        WorkspaceRow{"AnOrdinaryFile", "write_text_file", R"({"path":"app/index.js","content":"export {};\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PnpmWorkspaceWithoutPnpm, AsksThroughCorepack)
{
    testsupport::runWithPnpmHidden(QStringLiteral("Writes/PnpmWorkspaceOnlyCorepack.*"), 3, false);
}

TEST(PnpmWorkspaceWithoutPnpm, AsksThroughCorepackAsAnOrdinaryUser)
{
    testsupport::runWithPnpmHidden(QStringLiteral("Writes/PnpmWorkspaceOnlyCorepack.*"), 3, true);
}

// corepack's shim under pnpm's name cannot start offline without the release the project names: the same.
TEST(PnpmWorkspaceWithoutPnpm, AsksThroughCorepacksShim)
{
    testsupport::runWithPnpmHidden(QStringLiteral("Writes/PnpmWorkspaceOnlyCorepack.*"), 3, false, true);
}

TEST(PnpmWorkspaceWithoutPnpm, AsksThroughCorepacksShimAsAnOrdinaryUser)
{
    testsupport::runWithPnpmHidden(QStringLiteral("Writes/PnpmWorkspaceOnlyCorepack.*"), 3, true, true);
}

// File modes do not keep root out: the writes again as an ordinary user.
TEST(PnpmWorkspaceWriteAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Writes/PnpmWorkspaceWrite.*:PnpmWorkspaceHooks.*"));
}

}  // namespace
