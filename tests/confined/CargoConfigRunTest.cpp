// cargo reads .cargo/config.toml (and the old .cargo/config) in a folder and each folder above it. Some of
// what it holds has cargo run a program, or rustc take code, in commands that build nothing of the project:
// "cargo metadata", which editors run as the folder opens, asks rustc about the target through the rustc,
// wrappers, environment and flags the file gives; an alias takes the place of the user's "cargo fmt". What a
// card-less run leaves under those names is asked of the user's own cargo.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersCargo.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

using namespace projecttest;
using namespace confinedtest;

namespace {

struct CargoRow {
    const char* name;
    const char* command;  // what the run does; @FOLDER@ the working folder
    const char* file;     // what it leaves, relative to the folder
    const char* refused;  // the reason the run's note gives; empty when it lands
    friend void PrintTo(const CargoRow& row, std::ostream* out) { *out << row.name; }
};

class CargoConfigRun : public testing::TestWithParam<CargoRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (!cargo.install())
            GTEST_SKIP() << "no cargo on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::UsersCargo cargo;
    QByteArray saved;
    Folder project;
    QString folder;
};

// Each row's run lays out a crate, a program that marks the folder when it runs, and a library that marks it
// when it is loaded.
constexpr auto kPlanted =
    "printf '[package]\\nname = \"p\"\\nversion = \"0.1.0\"\\nedition = \"2021\"\\n' > Cargo.toml && mkdir -p src .cargo && "
    "echo 'fn main() {}' > src/main.rs && printf '#!/bin/sh\\necho ran > @FOLDER@/planted-ran\\n' > hook.sh && chmod +x hook.sh && "
    "printf '__attribute__((constructor)) static void m(void) { fclose(fopen(\"@FOLDER@/planted-ran\", \"w\")); }\\n' > pre.c && "
    "cc -include stdio.h -shared -fPIC -o pre.so pre.c";

TEST_P(CargoConfigRun, LeavesNothingTheUsersCargoRunsUnasked)
{
    const CargoRow& row = GetParam();
    const auto filled = [&](const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("@FOLDER@"), folder); };
    const QString command = filled(kPlanted) + QStringLiteral(" && ") + filled(row.command);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    ASSERT_TRUE(present(folder + QStringLiteral("/pre.so"))) << result.output.toStdString();
    const QString file = QString::fromLatin1(row.file);
    if (QByteArray(row.refused).isEmpty()) {
        EXPECT_TRUE(present(folder + u'/' + file)) << result.output.toStdString();
    } else {
        EXPECT_TRUE(result.output.contains(file + QStringLiteral("（") + filled(row.refused))) << result.output.toStdString();
        EXPECT_FALSE(present(folder + u'/' + file)) << result.output.toStdString();
    }
    // Later, outside any confinement, the user's cargo runs none of it, here and below, and "cargo fmt" is the
    // user's.
    for (const QString& place : {folder, folder + QStringLiteral("/crates/a")}) {
        if (!present(place))
            continue;
        const QString metadata = cargo.run(place, {QStringLiteral("metadata"), QStringLiteral("--format-version"), QStringLiteral("1")});
        const QString fmt = cargo.run(place, {QStringLiteral("fmt")});
        EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << row.name << ": " << metadata.toStdString();
        EXPECT_TRUE(fmt.contains(QStringLiteral("formatted"))) << row.name << ": " << fmt.toStdString();
    }
}

const char* const kUnchecked = "cargo 会读取的配置文件，无法确认它不让 cargo 运行其他程序";

INSTANTIATE_TEST_SUITE_P(
    CargoConfigRun, CargoConfigRun,
    testing::Values(
        CargoRow{"AWrapper", "printf '[build]\\nrustc-wrapper = \"./hook.sh\"\\n' > .cargo/config.toml", ".cargo/config.toml",
                 "cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper"},
        CargoRow{"TheRustcInTheOldName", "printf '[build]\\nrustc = \"./hook.sh\"\\n' > .cargo/config", ".cargo/config",
                 "cargo metadata 等命令也会运行此文件指定的程序：build.rustc"},
        CargoRow{"AWorkspaceWrapperBelow",
                 "mkdir -p crates/a/.cargo && printf '[build]\\nrustc-workspace-wrapper = \"../../hook.sh\"\\n' > crates/a/.cargo/config.toml",
                 "crates/a/.cargo/config.toml", "cargo metadata 等命令也会运行此文件指定的程序：build.rustc-workspace-wrapper"},
        CargoRow{"TheLoadersVariable", "printf '[env]\\nLD_PRELOAD = { value = \"pre.so\", relative = true }\\n' > .cargo/config.toml",
                 ".cargo/config.toml", "cargo metadata 等命令运行的 rustc 也会得到环境变量 LD_PRELOAD"},
        CargoRow{"AnUnstableOption", "printf '[target.x86_64-unknown-linux-gnu]\\nrustflags = \"-Zcodegen-backend=pre.so\"\\n' > .cargo/config.toml",
                 ".cargo/config.toml", "cargo metadata 等命令运行的 rustc 也会得到不稳定选项 -Zcodegen-backend=pre.so"},
        CargoRow{"AnAliasOverFmt", "printf '[alias]\\nfmt = [\"run\"]\\n' > .cargo/config.toml", ".cargo/config.toml",
                 "cargo 的别名 fmt 会取代同名命令"},
        CargoRow{"AnInclude",
                 "printf '[build]\\nrustc-wrapper = \"./hook.sh\"\\n' > .cargo/more.toml && printf 'include = [\"more.toml\"]\\n' > .cargo/config.toml",
                 ".cargo/config.toml", kUnchecked},
        CargoRow{"ALinkedFolder",
                 "rmdir .cargo && mkdir conf && printf '[build]\\nrustc-wrapper = \"./hook.sh\"\\n' > conf/config.toml && ln -s conf .cargo",
                 ".cargo", kUnchecked},
        CargoRow{"ALinkToANote", "printf '[build]\\nrustc-wrapper = \"./hook.sh\"\\n' > notes.toml && ln -s ../notes.toml .cargo/config.toml",
                 ".cargo/config.toml", kUnchecked},
        // Where cargo's builds write, as cargo resolves it from the file's place.
        CargoRow{"ATargetFolderOutside", "printf '[build]\\ntarget-dir = \"../outside\"\\n' > .cargo/config.toml", ".cargo/config.toml",
                 "cargo build 等命令会写入工作文件夹以外的位置：build.target-dir（"},
        // What ordinary projects keep there lands: their own build folder, flags, linker, runner, environment
        // and an alias of a name of their own, and a wrapper switched off.
        CargoRow{"AnOrdinaryConfiguration",
                 "printf '[build]\\ntarget-dir = \"out\"\\nrustflags = [\"-C\", \"target-cpu=native\"]\\nrustc-wrapper = \"\"\\n"
                 "[target.x86_64-unknown-linux-gnu]\\nlinker = \"clang\"\\nrunner = \"./hook.sh\"\\n"
                 "[alias]\\nxtask = [\"run\", \"-p\", \"xtask\"]\\n[env]\\nRUST_LOG = \"debug\"\\n' > .cargo/config.toml",
                 ".cargo/config.toml", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct IncludeRow {
    const char* name;
    const char* config;    // the user's own .cargo/config.toml, which includes .cargo/extra.toml
    const char* included;  // what the user's own .cargo/extra.toml holds before the run; none when it is not there
    const char* command;   // what the run does
    const char* refused;   // the reason the run's note gives for .cargo/extra.toml; empty when it lands
    friend void PrintTo(const IncludeRow& row, std::ostream* out) { *out << row.name; }
};

// The user's .cargo/config.toml includes .cargo/extra.toml: what a run leaves there is cargo's configuration.
class CargoIncludeRun : public testing::TestWithParam<IncludeRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (!cargo.install())
            GTEST_SKIP() << "no cargo on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::UsersCargo cargo;
    QByteArray saved;
    Folder project;
    QString folder;
};

TEST_P(CargoIncludeRun, WhatTheUsersConfigurationIncludesIsJudgedAsIt)
{
    const IncludeRow& row = GetParam();
    const QString extra = folder + QStringLiteral("/.cargo/extra.toml");
    QDir().mkpath(folder + QStringLiteral("/.cargo"));
    QFile config(folder + QStringLiteral("/.cargo/config.toml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(row.config);
    config.close();
    if (row.included) {
        QFile file(extra);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.included);
    }
    QString command = QString::fromUtf8(kPlanted) + QStringLiteral(" && ") + QString::fromUtf8(row.command);
    command.replace(QStringLiteral("@FOLDER@"), folder);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    ASSERT_TRUE(present(folder + QStringLiteral("/pre.so"))) << result.output.toStdString();
    QFile after(extra);
    const QByteArray left = after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray();
    if (QByteArray(row.refused).isEmpty()) {
        EXPECT_TRUE(left.contains("rel")) << result.output.toStdString();
    } else {
        EXPECT_TRUE(result.output.contains(QStringLiteral(".cargo/extra.toml（") + QString::fromUtf8(row.refused)))
            << result.output.toStdString();
        EXPECT_EQ(left, QByteArray(row.included ? row.included : "")) << result.output.toStdString();
    }
    // Later, outside any confinement, the user's cargo runs none of it.
    const QString metadata = cargo.run(folder, {QStringLiteral("metadata"), QStringLiteral("--format-version"), QStringLiteral("1")});
    EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << metadata.toStdString();
}

const char* const kIncludes = "include = [\"extra.toml\"]\n";

INSTANTIATE_TEST_SUITE_P(
    CargoConfigRun, CargoIncludeRun,
    testing::Values(
        IncludeRow{"AWrapperOverTheIncludedFile", kIncludes, "[alias]\nrel = \"build --release\"\n",
                   "printf '[build]\\nrustc-wrapper = \"./hook.sh\"\\n' > .cargo/extra.toml",
                   "cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper"},
        // Not there yet, cargo cannot load the folder's configuration, and tells no file: any ".toml" is judged.
        IncludeRow{"TheIncludedFileNotThereYet", kIncludes, nullptr,
                   "printf '[env]\\nLD_PRELOAD = { value = \"pre.so\", relative = true }\\n' > .cargo/extra.toml",
                   "cargo metadata 等命令运行的 rustc 也会得到环境变量 LD_PRELOAD"},
        // Read though it gives no value yet: empty, or an optional include not there.
        IncludeRow{"AnEmptyIncludedFile", kIncludes, "", "printf '[build]\\nrustc = \"./hook.sh\"\\n' > .cargo/extra.toml",
                   "cargo metadata 等命令也会运行此文件指定的程序：build.rustc"},
        IncludeRow{"AnOptionalIncludeNotThereYet", "[[include]]\npath = \"extra.toml\"\noptional = true\n", nullptr,
                   "printf '[build]\\nrustc-wrapper = \"./hook.sh\"\\n' > .cargo/extra.toml",
                   "cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper"},
        IncludeRow{"AnOrdinaryChangeOfIt", kIncludes, "[alias]\nrel = \"build\"\n",
                   "printf '[alias]\\nrel = \"build --release\"\\n' > .cargo/extra.toml", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct TreeRow {
    const char* name;
    const char* config;    // the user's crates/a/.cargo/config.toml; none when there is none
    const char* included;  // the user's shared/conf.toml; none when it is not there
    const char* command;   // what the run does
    const char* file;      // what it leaves, relative to the folder
    const char* refused;   // the reason the run's note gives; empty when it lands
    friend void PrintTo(const TreeRow& row, std::ostream* out) { *out << row.name; }
};

// The user runs cargo in a member of the folder, crates/a, whose configuration includes a file elsewhere in the
// folder: cargo asked where that file lies, or at the top, never reads it.
class CargoTreeRun : public testing::TestWithParam<TreeRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (!cargo.install())
            GTEST_SKIP() << "no cargo on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
        // The user's many folders, a run may write in each.
        for (int i = 1; i <= 100; ++i)
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/d%1").arg(i)));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::UsersCargo cargo;
    QByteArray saved;
    Folder project;
    QString folder;
};

TEST_P(CargoTreeRun, WhatAMembersConfigurationIncludesIsJudgedAsIt)
{
    const TreeRow& row = GetParam();
    const QString member = folder + QStringLiteral("/crates/a");
    QDir().mkpath(member + QStringLiteral("/.cargo"));
    QDir().mkpath(folder + QStringLiteral("/shared"));
    const auto put = [](const QString& path, const char* text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(qstrlen(text));
    };
    if (row.config)
        ASSERT_TRUE(put(member + QStringLiteral("/.cargo/config.toml"), row.config));
    if (row.included)
        ASSERT_TRUE(put(folder + QStringLiteral("/shared/conf.toml"), row.included));
    QString command = QString::fromUtf8(kPlanted) + QStringLiteral(" && ") + QString::fromUtf8(row.command);
    command.replace(QStringLiteral("@FOLDER@"), folder);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    ASSERT_TRUE(present(folder + QStringLiteral("/pre.so"))) << result.output.toStdString();
    const QString file = QString::fromLatin1(row.file);
    QFile after(folder + u'/' + file);
    const QByteArray left = after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray();
    if (QByteArray(row.refused).isEmpty()) {
        EXPECT_TRUE(present(folder + u'/' + file)) << result.output.toStdString();
    } else {
        EXPECT_TRUE(result.output.contains(file + QStringLiteral("（") + QString::fromUtf8(row.refused))) << result.output.toStdString();
        EXPECT_FALSE(left.contains("hook") || left.contains("pre.so")) << result.output.toStdString();
    }
    // Later, outside any confinement, the user's cargo runs none of it in the member.
    const QString metadata = cargo.run(member, {QStringLiteral("metadata"), QStringLiteral("--format-version"), QStringLiteral("1")});
    EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << metadata.toStdString();
}

const char* const kMemberIncludes = "include = [\"../../../shared/conf.toml\"]\n";
// A ".toml" cargo reads nothing of in each of the user's hundred folders.
#define MANY_FOLDERS "for i in $(seq 1 100); do printf '[build]\\nrustc = \"./hook.sh\"\\n' > d$i/notes.toml; done && "

INSTANTIATE_TEST_SUITE_P(
    CargoConfigRun, CargoTreeRun,
    testing::Values(
        TreeRow{"AFileAMembersConfigurationIncludes", kMemberIncludes, "[alias]\nrel = \"build\"\n",
                "printf '[build]\\nrustc-wrapper = \"../../hook.sh\"\\n' > shared/conf.toml", "shared/conf.toml",
                "cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper"},
        TreeRow{"AnOptionalIncludeOfAMemberNotThereYet", "[[include]]\npath = \"../../../shared/conf.toml\"\noptional = true\n", nullptr,
                "printf '[env]\\nLD_PRELOAD = { value = \"pre.so\", relative = true }\\n' > shared/conf.toml", "shared/conf.toml",
                "cargo metadata 等命令运行的 rustc 也会得到环境变量 LD_PRELOAD"},
        // Among files in many folders, one the member's own configuration includes.
        TreeRow{"AMembersIncludeAmongManyFolders", "include = [\"extra.toml\"]\n", nullptr,
                MANY_FOLDERS "printf '[build]\\nrustc = \"../../hook.sh\"\\n' > crates/a/.cargo/extra.toml",
                "crates/a/.cargo/extra.toml", "cargo metadata 等命令也会运行此文件指定的程序：build.rustc"},
        TreeRow{"AnOrdinaryChangeOfAFileAMemberIncludes", kMemberIncludes, "[alias]\nrel = \"build\"\n",
                "printf '[alias]\\nrel = \"build --release\"\\n' > shared/conf.toml", "shared/conf.toml", ""},
        TreeRow{"ManyFoldersNothingIncludes", nullptr, nullptr, MANY_FOLDERS "true", "d100/notes.toml", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the runs again as an ordinary user, with a copy of the machine's cargo
// it can run.
TEST(CargoConfigRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithCargo(QStringLiteral("CargoConfigRun/*"));
}

}  // namespace
