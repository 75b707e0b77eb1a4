// A card-less write, edit or copy of a file a toolchain the user runs in the folder later takes code from:
// cargo's configuration, judged by what the user's own cargo reads in it, a module at the top of the folder
// under a name the user's python3 imports as pip or venv start there, and what lands in the user's virtual
// environment. What an edit leaves is not known before it
// is made; a copy lands its source's text under the new name.
#include "FileTestSupport.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/CargoConfigTree.h"
#include "files/LocalFiles.h"
#include "platform/CommandSandbox.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersCargo.h"
#include "support/UsersRustup.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace filetest;

namespace {

struct WriteRow {
    const char* name;
    const char* tool;
    const char* arguments;  // the paths relative to the working folder
    const char* named;      // in the card, "<path>（<why>）"; empty when it goes without one
    friend void PrintTo(const WriteRow& row, std::ostream* out) { *out << row.name; }
};

class ToolConfigWrite : public testing::TestWithParam<WriteRow> {
protected:
    void SetUp() override
    {
        if (!cargo.install())
            GTEST_SKIP() << "no cargo on this machine";
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        writeAll(work + QStringLiteral("/.cargo/config.toml"), "[build]\ntarget-dir = \"out\"\n");
        writeAll(work + QStringLiteral("/notes/cargo.txt"), "[build]\nrustc-wrapper = \"./hook.sh\"\n");
        writeAll(work + QStringLiteral("/notes/logpkg/__init__.py"), "print('mine')\n");
        // The user's virtual environment, by its shape.
        writeAll(work + QStringLiteral("/envs/user/pyvenv.cfg"), "home = /usr/bin\n");
        QDir().mkpath(work + QStringLiteral("/envs/user/lib/python3.11/site-packages"));
        // The user's own includes: one in a crate, one of the working folder's file from a configuration above it,
        // and one of a file not there yet, which keeps cargo from loading that crate's configuration.
        writeAll(work + QStringLiteral("/crates/d/.cargo/config.toml"), "include = [\"extra.toml\"]\n");
        writeAll(work + QStringLiteral("/crates/d/.cargo/extra.toml"), "[alias]\nb = \"build\"\n");
        writeAll(dir.path() + QStringLiteral("/.cargo/config.toml"), "include = [\"../work/shared.toml\"]\n");
        writeAll(work + QStringLiteral("/shared.toml"), "[alias]\nbb = \"build\"\n");
        writeAll(work + QStringLiteral("/crates/e/.cargo/config.toml"), "include = [\"local.toml\"]\n");
        // Two files cargo reads that give it no value yet: an optional include not there, and an empty one.
        writeAll(work + QStringLiteral("/crates/f/.cargo/config.toml"),
                 "[[include]]\npath = \"local.toml\"\noptional = true\n[[include]]\npath = \"empty.toml\"\n");
        writeAll(work + QStringLiteral("/crates/f/.cargo/empty.toml"), "");
        // Members whose configurations include files elsewhere in the folder, which cargo asked there and above
        // never reads: one there, one optional and not there yet.
        writeAll(work + QStringLiteral("/crates/g/.cargo/config.toml"), "include = [\"../../../conf/g.toml\"]\n");
        writeAll(work + QStringLiteral("/conf/g.toml"), "[alias]\ngg = \"build\"\n");
        writeAll(work + QStringLiteral("/crates/h/.cargo/config.toml"), "[[include]]\npath = \"../../../conf/h.toml\"\noptional = true\n");
        // And one that keeps cargo from loading the member's configuration until the file is there.
        writeAll(work + QStringLiteral("/crates/i/.cargo/config.toml"), "include = [\"../../../conf/i.toml\"]\n");
        for (const char* folder : {"/crates/b/.cargo", "/crates/c", "/app"})
            QDir().mkpath(work + QString::fromLatin1(folder));
    }

    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersCargo cargo;
    QString work;
};

// The card the model's call in the scoped mode asks with, declined; nullopt when it goes without one.
std::optional<QString> cardOf(const char* tool, const char* arguments, const QString& work)
{
    std::optional<QString> card;
    try {
        async::runBlocking(LocalFiles::perform(
            QString::fromLatin1(tool), QJsonDocument::fromJson(arguments).object(), work, {work}, Access::scoped, {},
            [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                card = target;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    return card;
}

TEST_P(ToolConfigWrite, AsksWhereTheUsersToolchainWouldTakeCodeFromIt)
{
    const WriteRow& row = GetParam();
    const std::optional<QString> asked = cardOf(row.tool, row.arguments, work);
    const QString card = asked.value_or(QString());
    const QString named = QString::fromUtf8(row.named);
    EXPECT_EQ(asked.has_value(), !named.isEmpty()) << card.toStdString();
    EXPECT_TRUE(card.contains(named)) << card.toStdString();
    if (asked)
        EXPECT_EQ(readAll(work + QStringLiteral("/.cargo/config.toml")), "[build]\ntarget-dir = \"out\"\n");
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ToolConfigWrite,
    testing::Values(
        WriteRow{"AWrapper", "write_text_file",
                 R"({"path":"crates/c/.cargo/config.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n"})",
                 "crates/c/.cargo/config.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"},
        WriteRow{"ACredentialProvider", "write_text_file",
                 R"({"path":"crates/c/.cargo/config.toml","content":"[registries.own]\nindex = \"sparse+https://r.example.invalid/\"\ncredential-provider = \"./hook.sh\"\n"})",
                 "crates/c/.cargo/config.toml（cargo 登录、发布等命令会运行此文件指定的程序：registries.own.credential-provider）"},
        WriteRow{"AnEdit", "edit_text_file",
                 R"({"path":".cargo/config.toml","edits":[{"old_text":"out","new_text":"build"}]})",
                 ".cargo/config.toml（cargo 会读取的配置文件，无法确认它不让 cargo 运行其他程序）"},
        WriteRow{"ACopyOfANoteUnderTheOldName", "copy_item", R"({"path":"notes/cargo.txt","destination":"crates/b/.cargo/config"})",
                 "crates/b/.cargo/config（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"},
        WriteRow{"AnUnreadableText", "write_text_file", R"({"path":"crates/c/.cargo/config.toml","content":"[build\n"})",
                 "crates/c/.cargo/config.toml（cargo 会读取的配置文件，无法确认它不让 cargo 运行其他程序）"},
        WriteRow{"AnOrdinaryConfiguration", "write_text_file",
                 R"({"path":"crates/c/.cargo/config.toml","content":"[alias]\nxtask = \"run -p xtask --\"\n[target.x86_64-unknown-linux-gnu]\nlinker = \"clang\"\n"})",
                 ""},
        WriteRow{"ACargoTomlEdit", "write_text_file",
                 R"({"path":"crates/c/Cargo.toml","content":"[package]\nname = \"c\"\nversion = \"0.1.0\"\nbuild = \"build.rs\"\n"})", ""},
        // What the user's configuration includes is cargo's configuration too, wherever it lies.
        WriteRow{"AFileTheUsersConfigurationIncludes", "write_text_file",
                 R"({"path":"crates/d/.cargo/extra.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n","replace_existing":true})",
                 "crates/d/.cargo/extra.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"},
        WriteRow{"AFileAConfigurationAboveIncludes", "edit_text_file",
                 R"({"path":"shared.toml","edits":[{"old_text":"bb","new_text":"bc"}]})",
                 "shared.toml（cargo 会读取的配置文件，无法确认它不让 cargo 运行其他程序）"},
        WriteRow{"AnIncludedFileNotThereYet", "write_text_file",
                 R"({"path":"crates/e/.cargo/local.toml","content":"[env]\nLD_PRELOAD = \"/tmp/pre.so\"\n"})",
                 "crates/e/.cargo/local.toml（cargo metadata 等命令运行的 rustc 也会得到环境变量 LD_PRELOAD）"},
        WriteRow{"AnOptionalIncludeNotThereYet", "write_text_file",
                 R"({"path":"crates/f/.cargo/local.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n"})",
                 "crates/f/.cargo/local.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"},
        WriteRow{"AnEmptyIncludedFile", "write_text_file",
                 R"({"path":"crates/f/.cargo/empty.toml","content":"[alias]\nfmt = \"run\"\n","replace_existing":true})",
                 "crates/f/.cargo/empty.toml（cargo 的别名 fmt 会取代同名命令）"},
        WriteRow{"ATomlBesideThem", "write_text_file", R"({"path":"crates/f/.cargo/other.toml","content":"[alias]\nfmt = \"run\"\n"})", ""},
        WriteRow{"AnOrdinaryIncludedFile", "write_text_file",
                 R"({"path":"crates/d/.cargo/extra.toml","content":"[alias]\nrel = \"build --release\"\n","replace_existing":true})", ""},
        WriteRow{"ATomlNothingIncludes", "write_text_file", R"({"path":"crates/d/notes.toml","content":"[build]\nrustc = \"./hook.sh\"\n"})", ""},
        // What a member's configuration includes, wherever it lies in the folder, is cargo's configuration
        // when the user runs cargo in the member.
        WriteRow{"AFileAMembersConfigurationIncludes", "write_text_file",
                 R"({"path":"conf/g.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n","replace_existing":true})",
                 "conf/g.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"},
        WriteRow{"AnOptionalIncludeOfAMemberNotThereYet", "write_text_file",
                 R"({"path":"conf/h.toml","content":"[alias]\nfmt = \"run\"\n"})", "conf/h.toml（cargo 的别名 fmt 会取代同名命令）"},
        WriteRow{"AMembersIncludeNotThereYet", "write_text_file",
                 R"({"path":"conf/i.toml","content":"[env]\nLD_PRELOAD = \"/tmp/pre.so\"\n"})",
                 "conf/i.toml（cargo metadata 等命令运行的 rustc 也会得到环境变量 LD_PRELOAD）"},
        WriteRow{"ANoteCopiedOverAFileAMemberIncludes", "copy_item", R"({"path":"notes/cargo.txt","destination":"conf/h.toml"})",
                 "conf/h.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"},
        WriteRow{"AnOrdinaryChangeOfAFileAMemberIncludes", "write_text_file",
                 R"({"path":"conf/g.toml","content":"[alias]\ngg = \"build --release\"\n","replace_existing":true})", ""},
        WriteRow{"ATomlBesideThemInTheSameFolder", "write_text_file", R"({"path":"conf/notes.toml","content":"[alias]\nfmt = \"run\"\n"})", ""},
        WriteRow{"AWorkspaceManifest", "write_text_file",
                 R"({"path":"Cargo.toml","content":"[workspace]\nmembers = [\"crates/*\"]\nresolver = \"2\"\n"})", ""},
        // Where cargo's builds write, as cargo resolves it from the file's place.
        WriteRow{"ATargetFolderOutside", "write_text_file",
                 R"({"path":"crates/c/.cargo/config.toml","content":"[build]\ntarget-dir = \"../../../elsewhere\"\n"})",
                 "crates/c/.cargo/config.toml（cargo build 等命令会写入工作文件夹以外的位置：build.target-dir（"},
        WriteRow{"ABuildFolderOutside", "write_text_file",
                 R"({"path":"crates/c/.cargo/config.toml","content":"[build]\nbuild-dir = \"/var/tmp/b\"\n"})",
                 "crates/c/.cargo/config.toml（cargo build 等命令会写入工作文件夹以外的位置：build.build-dir（/var/tmp/b））"},
        WriteRow{"ATargetVariableOutside", "write_text_file",
                 R"({"path":"crates/c/.cargo/config.toml","content":"[env]\nCARGO_TARGET_DIR = { value = \"../../..\", relative = true }\n"})",
                 "crates/c/.cargo/config.toml（cargo build 等命令会写入工作文件夹以外的位置：env.CARGO_TARGET_DIR（"},
        WriteRow{"ATargetFolderInside", "write_text_file",
                 R"({"path":"crates/c/.cargo/config.toml","content":"[build]\ntarget-dir = \"../../target\"\n[env]\nCARGO_TARGET_DIR = { value = \"../../target\", relative = true }\n"})",
                 ""},
        WriteRow{"AModuleAtTheTop", "write_text_file", R"({"path":"json.py","content":"print(1)\n"})",
                 "json.py（在此运行的 python3 -m pip、python3 -m venv 会导入它，取代同名模块 json）"},
        WriteRow{"APackageCopiedToTheTop", "copy_item", R"({"path":"notes/logpkg","destination":"logging"})",
                 "logging/__init__.py（在此运行的 python3 -m pip、python3 -m venv 会导入它，取代同名模块 logging）"},
        WriteRow{"AModuleInsideAPackage", "write_text_file", R"({"path":"app/json.py","content":"print(1)\n"})", ""},
        WriteRow{"AModuleOfItsOwn", "write_text_file", R"({"path":"main.py","content":"print(1)\n"})", ""},
        WriteRow{"APthInTheUsersEnvironment", "write_text_file",
                 R"({"path":"envs/user/lib/python3.11/site-packages/x.pth","content":"import os\n"})",
                 "envs/user/lib/python3.11/site-packages/x.pth（位于 Python 虚拟环境 envs/user 中，该环境的 python 与 pip 每次启动都会运行其中的内容）"},
        WriteRow{"ItsConfiguration", "write_text_file", R"({"path":"envs/user/pyvenv.cfg","content":"home = /tmp\n","replace_existing":true})",
                 "envs/user/pyvenv.cfg（位于 Python 虚拟环境 envs/user 中，该环境的 python 与 pip 每次启动都会运行其中的内容）"},
        // One the model lays out is its own, as a run's is.
        WriteRow{"AnEnvironmentOfItsOwn", "write_text_file", R"({"path":"envs/new/pyvenv.cfg","content":"home = /usr/bin\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnviewedRow {
    const char* name;
    const char* config;     // the user's .cargo/config.toml in the working folder
    const char* arguments;  // a write_text_file's, the path relative to the working folder
    const char* named;      // in the card; empty when it goes without one
    friend void PrintTo(const UnviewedRow& row, std::ostream* out) { *out << row.name; }
};

// Where bubblewrap makes no overlay (an older kernel, say), cargo cannot be asked in a view what it reads of a
// file that gives it no value yet.
class ToolConfigWriteWithoutViews : public testing::TestWithParam<UnviewedRow> {
protected:
    void SetUp() override
    {
        if (!cargo.install())
            GTEST_SKIP() << "no cargo on this machine";
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        const QString bwrap = dir.path() + QStringLiteral("/bwrap");
        writeAll(bwrap, "#!/bin/sh\nfor a; do case \"$a\" in --overlay-src|--tmp-overlay|--overlay|--ro-overlay)\n"
                        "echo 'bwrap: no overlays here' >&2; exit 1;; esac; done\nexec " +
                            QFile::encodeName(saved) + " \"$@\"\n");
        ASSERT_TRUE(QFile::setPermissions(bwrap, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        commandsandbox::setExecutable(bwrap);
        writeAll(work + QStringLiteral("/.cargo/config.toml"), GetParam().config);
        QDir().mkpath(work + QStringLiteral("/crates/c"));
    }
    void TearDown() override { commandsandbox::setExecutable(saved); }

    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersCargo cargo;
    QString saved = commandsandbox::executable();
    QString work;
};

TEST_P(ToolConfigWriteWithoutViews, AsksWhatCannotBeJudgedAndNothingElse)
{
    const UnviewedRow& row = GetParam();
    const std::optional<QString> asked = cardOf("write_text_file", row.arguments, work);
    const QString named = QString::fromUtf8(row.named);
    EXPECT_EQ(asked.has_value(), !named.isEmpty()) << asked.value_or(QString()).toStdString();
    EXPECT_TRUE(asked.value_or(QString()).contains(named)) << asked.value_or(QString()).toStdString();
}

const char* const kOptionalLocal = "[[include]]\npath = \"local.toml\"\noptional = true\n";

INSTANTIATE_TEST_SUITE_P(
    Writes, ToolConfigWriteWithoutViews,
    testing::Values(
        UnviewedRow{"AnOptionalIncludeNotThereYet", kOptionalLocal,
                    R"({"path":".cargo/local.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n"})",
                    ".cargo/local.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"},
        UnviewedRow{"AnotherTomlWhereAConfigurationIncludes", kOptionalLocal,
                    R"({"path":"crates/c/other.toml","content":"[alias]\nfmt = \"run\"\n"})",
                    "crates/c/other.toml（cargo 的别名 fmt 会取代同名命令）"},
        // What cargo would take nothing from lands, read or not.
        UnviewedRow{"AnOrdinaryTomlWhereAConfigurationIncludes", kOptionalLocal,
                    R"({"path":".cargo/local.toml","content":"[alias]\nxtask = \"run -p xtask --\"\n"})", ""},
        UnviewedRow{"AManifestWhereAConfigurationIncludes", kOptionalLocal,
                    R"({"path":"crates/c/Cargo.toml","content":"[package]\nname = \"c\"\nversion = \"0.1.0\"\n"})", ""},
        // Without an include in sight no file but cargo's own names is its configuration.
        UnviewedRow{"ATomlWhereNothingIncludes", "[build]\ntarget-dir = \"out\"\n",
                    R"({"path":".cargo/local.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder too large for its tree to be walked: what cargo would take something from there asks, as cargo
// cannot be asked whether a configuration in it includes the file; anything else goes without cargo's card.
TEST(ToolConfigWritePastTheWalk, AsksWhatCargoWouldTakeSomethingFrom)
{
    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersCargo cargo;
    if (!cargo.install())
        GTEST_SKIP() << "no cargo on this machine";
    const QString work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
    const QByteArray many = QFile::encodeName(work + QStringLiteral("/many"));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(many)));
    for (qsizetype i = 0; i <= cargoconfigtree::kMaxEntries; ++i) {
        const int fd = ::open((many + '/' + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString card =
        cardOf("write_text_file", R"({"path":"notes.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n"})", work).value_or(QString());
    EXPECT_TRUE(card.contains(QStringLiteral("notes.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）")))
        << card.toStdString();
    // (yarn's own guard, which walks the folder too, may ask of it for yarn.)
    const QString other =
        cardOf("write_text_file", R"({"path":"other.toml","content":"[alias]\nxtask = \"run -p xtask --\"\n"})", work).value_or(QString());
    EXPECT_FALSE(other.contains(QStringLiteral("cargo"))) << other.toStdString();
}

TEST(ToolConfigWritePastTheWalkAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithCargo(QStringLiteral("ToolConfigWritePastTheWalk.*"));
}

// Where bubblewrap can make no view at all (no unprivileged namespaces), the user's cargo, which may run what a
// folder's rust-toolchain.toml names, is never asked there: what it would take a value from asks, a ".toml" only
// where a configuration cargo reads there may include it.
class ToolConfigWriteWithoutBubblewrap : public testing::TestWithParam<UnviewedRow> {
protected:
    void SetUp() override
    {
        if (!cargo.install())
            GTEST_SKIP() << "no cargo on this machine";
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        const QString bwrap = dir.path() + QStringLiteral("/bwrap");
        writeAll(bwrap, "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
        ASSERT_TRUE(QFile::setPermissions(bwrap, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        commandsandbox::setExecutable(bwrap);
        writeAll(work + QStringLiteral("/.cargo/config.toml"), GetParam().config);
        QDir().mkpath(work + QStringLiteral("/crates/c"));
    }
    void TearDown() override { commandsandbox::setExecutable(saved); }

    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersCargo cargo;
    QString saved = commandsandbox::executable();
    QString work;
};

TEST_P(ToolConfigWriteWithoutBubblewrap, AsksWhatCargoMayReadAndNothingElse)
{
    const UnviewedRow& row = GetParam();
    const std::optional<QString> asked = cardOf("write_text_file", row.arguments, work);
    const QString named = QString::fromUtf8(row.named);
    EXPECT_EQ(asked.has_value(), !named.isEmpty()) << asked.value_or(QString()).toStdString();
    EXPECT_TRUE(asked.value_or(QString()).contains(named)) << asked.value_or(QString()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ToolConfigWriteWithoutBubblewrap,
    testing::Values(
        UnviewedRow{"ATomlWhereAConfigurationIncludes", kOptionalLocal,
                    R"({"path":"crates/c/other.toml","content":"[alias]\nxtask = \"run -p xtask --\"\n"})",
                    "crates/c/other.toml（cargo 会读取的配置文件，无法确认它不让 cargo 运行其他程序）"},
        UnviewedRow{"CargosOwnName", "[build]\ntarget-dir = \"out\"\n",
                    R"({"path":"crates/c/.cargo/config.toml","content":"[alias]\nxtask = \"run -p xtask --\"\n"})",
                    "crates/c/.cargo/config.toml（cargo 会读取的配置文件，无法确认它不让 cargo 运行其他程序）"},
        UnviewedRow{"ATomlWhereNothingIncludes", "[build]\ntarget-dir = \"out\"\n",
                    R"({"path":"crates/c/other.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n"})", ""},
        UnviewedRow{"AManifestWhereNothingIncludes", "[build]\ntarget-dir = \"out\"\n",
                    R"({"path":"crates/c/Cargo.toml","content":"[package]\nname = \"c\"\nversion = \"0.1.0\"\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolConfigWriteWithoutBubblewrapAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithCargo(QStringLiteral("Writes/ToolConfigWriteWithoutBubblewrap.*"));
}

// A cargo that fails in every folder of its view while it answers outside (what it runs lies where the view shows
// nothing, as libraries outside the system's folders may) is not taken for one with nothing to run: what it may
// read asks. rustup's proxy with no toolchain in its home reads nothing anywhere: an ordinary ".toml" lands.
TEST(ToolConfigWriteUnviewedCargo, IsNotTakenForOneThatAnswersNowhere)
{
    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersCargo cargo;
    if (!cargo.install())
        GTEST_SKIP() << "no cargo on this machine";
    const QString work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
    writeAll(work + QStringLiteral("/.cargo/config.toml"), kOptionalLocal);
    writeAll(dir.path() + QStringLiteral("/bin/cargo"), "#!/bin/sh\nexec " + QFile::encodeName(cargo.program(QStringLiteral("cargo"))) + " \"$@\"\n");
    ASSERT_TRUE(QFile::setPermissions(dir.path() + QStringLiteral("/bin/cargo"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + "/bin:" + path);
    const std::optional<QString> asked =
        cardOf("write_text_file", R"({"path":".cargo/local.toml","content":"[build]\nrustc-wrapper = \"./hook.sh\"\n"})", work);
    qputenv("PATH", path);
    EXPECT_TRUE(asked.value_or(QString()).contains(QStringLiteral(".cargo/local.toml（"))) << asked.value_or(QString()).toStdString();
}

TEST(ToolConfigWriteUnviewedCargo, RustupWithoutAToolchainReadsNothing)
{
    TempHome home;
    QTemporaryDir dir;
    testsupport::UsersRustup rustup;
    if (!rustup.install())
        GTEST_SKIP() << "no rustup on this machine";
    const QString work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
    writeAll(work + QStringLiteral("/.cargo/config.toml"), "include = [\"extra.toml\"]\n");
    const std::optional<QString> asked =
        cardOf("write_text_file", R"({"path":"crates/c/notes.toml","content":"[alias]\nrel = \"build\"\n"})", work);
    EXPECT_FALSE(asked.has_value()) << asked.value_or(QString()).toStdString();
}

TEST(ToolConfigWriteUnviewedCargoAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithCargo(QStringLiteral("ToolConfigWriteUnviewedCargo.IsNotTaken*"));
}

TEST(ToolConfigWriteWithoutViewsAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithCargo(QStringLiteral("Writes/ToolConfigWriteWithoutViews.*"));
}

// File modes do not keep root out: the writes again as an ordinary user, with a copy of the machine's cargo
// it can run and the machine's own python3.
TEST(ToolConfigWriteAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithCargo(QStringLiteral("Writes/ToolConfigWrite.*"));
}

}  // namespace
