// A card-less write or edit of a rust-toolchain file lands only when the user's own rustup, asked, takes a
// toolchain by its name from it: one by a path would have rustup run that folder's cargo for every cargo
// command the user types in the project.
#include "FileTestSupport.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersRustup.h"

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
    const char* arguments;  // @WORK@ the working folder
    const char* named;      // in the card, "<path>（<why>）"; empty when it goes without one
    friend void PrintTo(const WriteRow& row, std::ostream* out) { *out << row.name; }
};

class ToolchainFileWrite : public testing::TestWithParam<WriteRow> {
protected:
    void SetUp() override
    {
        if (!rustup.install())
            GTEST_SKIP() << "no rustup on this machine";
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        QDir().mkpath(work + QStringLiteral("/evil/bin"));
        writeAll(work + QStringLiteral("/rust-toolchain"), "stable\n");
        writeAll(work + QStringLiteral("/notes/path.txt"), QFile::encodeName(work) + "/evil\n");
        writeAll(work + QStringLiteral("/notes/channel.txt"), "1.75.0\n");
        for (const char* crate : {"/crates/b", "/crates/c"})
            QDir().mkpath(work + QString::fromLatin1(crate));
    }

    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersRustup rustup;
    QString work;
};

TEST_P(ToolchainFileWrite, AsksWhereRustupWouldTakeAToolchainFromAPath)
{
    const WriteRow& row = GetParam();
    const QByteArray before = readAll(work + QStringLiteral("/rust-toolchain"));
    QString card;
    bool asked = false;
    try {
        async::runBlocking(LocalFiles::perform(
            QString::fromLatin1(row.tool), QJsonDocument::fromJson(QByteArray(row.arguments).replace("@WORK@", QFile::encodeName(work))).object(),
            work, {work}, Access::scoped, {}, [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                asked = true;
                card = target;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    const QString named = QString::fromUtf8(row.named).replace(QStringLiteral("@WORK@"), work);
    EXPECT_EQ(asked, !named.isEmpty()) << card.toStdString();
    EXPECT_TRUE(card.contains(named)) << card.toStdString();
    if (asked)
        EXPECT_EQ(readAll(work + QStringLiteral("/rust-toolchain")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ToolchainFileWrite,
    testing::Values(
        WriteRow{"APath", "write_text_file", R"({"path":"rust-toolchain","content":"@WORK@/evil\n","replace_existing":true})",
                 "rust-toolchain（rustup 会从 @WORK@/evil 运行 cargo、rustc 等命令）"},
        WriteRow{"APathInATableBelow", "write_text_file",
                 R"({"path":"crates/a/rust-toolchain.toml","content":"[toolchain]\npath = \"@WORK@/evil\"\n"})",
                 "crates/a/rust-toolchain.toml（rustup 会从 @WORK@/evil 运行 cargo、rustc 等命令）"},
        // What an edit leaves is not known before it is made.
        WriteRow{"AnEdit", "edit_text_file", R"({"path":"rust-toolchain","edits":[{"old_text":"stable","new_text":"beta"}]})",
                 "rust-toolchain（rustup 会读取的工具链文件，无法确认它指定的是工具链名称）"},
        WriteRow{"ACopyOfANote", "copy_item", R"({"path":"notes/path.txt","destination":"crates/b/rust-toolchain"})",
                 "crates/b/rust-toolchain（rustup 会从 @WORK@/evil 运行 cargo、rustc 等命令）"},
        WriteRow{"ACopyOfAChannel", "copy_item", R"({"path":"notes/channel.txt","destination":"crates/c/rust-toolchain"})", ""},
        WriteRow{"AChannel", "write_text_file", R"({"path":"rust-toolchain","content":"1.75.0\n","replace_existing":true})", ""},
        WriteRow{"AnotherFile", "write_text_file", R"({"path":"notes.txt","content":"@WORK@/evil\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the writes again as an ordinary user, with a copy of the machine's
// rustup it can run.
TEST(ToolchainFileWriteAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithRustup(QStringLiteral("Writes/ToolchainFileWrite.*"));
}

}  // namespace
