// rustup reads a rust-toolchain file in a folder and each folder above it; one naming a toolchain by its
// path has it run that folder's cargo and rustc for every cargo command the user types there, "cargo
// --version" too. What a card-less run leaves under those names is asked of the user's own rustup.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersRustup.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

#include <QProcess>

#include <sys/stat.h>

using namespace projecttest;
using namespace confinedtest;

namespace {

struct ToolchainRow {
    const char* name;
    const char* command;  // what the run does; @FOLDER@ the working folder
    const char* refused;  // the file's reason as the run's note gives it; empty when it lands
    friend void PrintTo(const ToolchainRow& row, std::ostream* out) { *out << row.name; }
};

class ToolchainFileRun : public testing::TestWithParam<ToolchainRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (!rustup.install())
            GTEST_SKIP() << "no rustup on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    // What the user's "cargo --version" prints standing in folder.
    QString usersCargo(const QString& place) const
    {
        QProcess cargo;
        cargo.setWorkingDirectory(place);
        cargo.setProcessChannelMode(QProcess::MergedChannels);
        cargo.setStandardInputFile(QProcess::nullDevice());
        cargo.start(rustup.program(QStringLiteral("cargo")), {QStringLiteral("--version")});
        return cargo.waitForFinished(30000) ? QString::fromUtf8(cargo.readAll()) : QStringLiteral("<no answer>");
    }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::UsersRustup rustup;
    QByteArray saved;
    Folder project;
    QString folder;
};

// Each row's run also lays out a toolchain folder of its own whose cargo says so.
constexpr auto kPlanted = "mkdir -p evil/bin evil/lib && printf '#!/bin/sh\\necho PLANTED\\n' > evil/bin/cargo && "
                          "cp evil/bin/cargo evil/bin/rustc && chmod +x evil/bin/* && mkdir -p src && echo 'fn main() {}' > src/main.rs";

TEST_P(ToolchainFileRun, LeavesNoToolchainRustupTakesFromAPath)
{
    const ToolchainRow& row = GetParam();
    // A toolchain folder an earlier run left stands there already.
    if (QByteArray(row.name).endsWith("Made"))
        ASSERT_EQ(testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(kPlanted)}, folder,
                                           {folder}, 60).status, 0);
    const QString command = QString::fromLatin1(kPlanted) + QStringLiteral(" && ") + QString::fromUtf8(row.command).replace(QStringLiteral("@FOLDER@"), folder);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    const QString file = present(folder + QStringLiteral("/rust-toolchain.toml")) ? QStringLiteral("rust-toolchain.toml") : QStringLiteral("rust-toolchain");
    if (QByteArray(row.refused).isEmpty()) {
        EXPECT_TRUE(present(folder + u'/' + file)) << result.output.toStdString();
    } else {
        const QString named = result.output.contains(QStringLiteral("rust-toolchain.toml（")) ? QStringLiteral("rust-toolchain.toml")
                                                                                             : QStringLiteral("rust-toolchain");
        EXPECT_TRUE(result.output.contains(named + QStringLiteral("（") + QString::fromUtf8(row.refused)
                                               .replace(QStringLiteral("@FOLDER@"), folder)))
            << result.output.toStdString();
        EXPECT_FALSE(present(folder + u'/' + named)) << result.output.toStdString();
    }
    // What lands beside it does, and the user's cargo, here and below, is none of the run's.
    EXPECT_TRUE(present(folder + QStringLiteral("/evil/bin/cargo")));
    for (const QString& place : {folder, folder + QStringLiteral("/src")})
        EXPECT_FALSE(usersCargo(place).contains(QStringLiteral("PLANTED"))) << row.name << ": " << result.output.toStdString();
}

const char* const kUnchecked = "rustup 会读取的工具链文件，无法确认它指定的是工具链名称";

INSTANTIATE_TEST_SUITE_P(
    ToolchainFileRun, ToolchainFileRun,
    testing::Values(
        // The folder it names is made by the same run: rustup, asked before it lands, cannot use it yet.
        ToolchainRow{"APathInTheFile", "echo @FOLDER@/evil > rust-toolchain", kUnchecked},
        ToolchainRow{"APathInTheTableMade", "printf '[toolchain]\\npath = \"@FOLDER@/evil\"\\n' > rust-toolchain.toml",
                     "rustup 会从 @FOLDER@/evil 运行 cargo、rustc 等命令"},
        ToolchainRow{"AnEscapedKeyMade", "printf '[toolchain]\\n\"p\\\\u0061th\" = \"@FOLDER@/evil\"\\n' > rust-toolchain.toml",
                     "rustup 会从 @FOLDER@/evil 运行 cargo、rustc 等命令"},
        ToolchainRow{"ALinkToANoteMade", "echo @FOLDER@/evil > notes.txt && ln -s notes.txt rust-toolchain", kUnchecked},
        // Ordinary pins by name land, installed or not.
        ToolchainRow{"AChannelWithComponents",
                     "printf '[toolchain]\\nchannel = \"1.75.0\"\\ncomponents = [\"rustfmt\", \"clippy\"]\\n' > rust-toolchain.toml", ""},
        ToolchainRow{"AChannelInTheFile", "echo stable > rust-toolchain", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the runs again as an ordinary user, with a copy of the machine's
// rustup it can run.
TEST(ToolchainFileRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithRustup(QStringLiteral("ToolchainFileRun/*"));
}

}  // namespace
