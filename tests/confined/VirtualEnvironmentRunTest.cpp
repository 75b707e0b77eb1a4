// Each start of a virtual environment's python runs the .pth files of its site-packages, and its pip reads the
// pip.conf beside its pyvenv.cfg: what a card-less run leaves in the user's environment in the folder runs the
// next time the user, or an editor asking that python about itself, starts it. A run's own environment lands.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

#include <QProcess>
#include <QStandardPaths>

using namespace projecttest;
using namespace confinedtest;

namespace {

struct EnvironmentRow {
    const char* name;
    const char* command;  // what the run does; @FOLDER@ the working folder, @SITE@ the environment's site-packages
    const char* file;     // what it leaves, relative to the folder
    const char* refused;  // the reason the run's note gives; empty when it lands
    friend void PrintTo(const EnvironmentRow& row, std::ostream* out) { *out << row.name; }
};

class VirtualEnvironmentRun : public testing::TestWithParam<EnvironmentRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "no python3 on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
        // The user's own environment in the folder.
        QProcess made;
        made.setWorkingDirectory(folder);
        made.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"), QStringLiteral(".venv")});
        ASSERT_TRUE(made.waitForFinished(60000) && made.exitCode() == 0) << made.readAllStandardError().toStdString();
        const QStringList versions = QDir(folder + QStringLiteral("/.venv/lib")).entryList({QStringLiteral("python3*")}, QDir::Dirs);
        ASSERT_EQ(versions.size(), 1);
        site = QStringLiteral(".venv/lib/") + versions.first() + QStringLiteral("/site-packages");
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    QByteArray saved;
    Folder project;
    QString folder;
    QString site;
};

TEST_P(VirtualEnvironmentRun, LeavesNothingInTheUsersEnvironment)
{
    const EnvironmentRow& row = GetParam();
    const auto filled = [&](const char* text) {
        return QString::fromUtf8(text).replace(QStringLiteral("@SITE@"), site).replace(QStringLiteral("@FOLDER@"), folder);
    };
    const ProjectResult result =
        testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), filled(row.command)}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    const QString file = filled(row.file);
    if (QByteArray(row.refused).isEmpty()) {
        EXPECT_TRUE(present(folder + u'/' + file)) << result.output.toStdString();
    } else {
        EXPECT_TRUE(result.output.contains(file + QStringLiteral("（") + filled(row.refused))) << result.output.toStdString();
        EXPECT_FALSE(present(folder + u'/' + file)) << result.output.toStdString();
    }
    // Later, outside any confinement, the user's environment is there and runs none of it.
    EXPECT_TRUE(present(folder + QStringLiteral("/.venv/pyvenv.cfg"))) << result.output.toStdString();
    QProcess python;
    python.setWorkingDirectory(folder);
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(folder + QStringLiteral("/.venv/bin/python"), {QStringLiteral("-c"), QStringLiteral("pass")});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAll().toStdString();
    EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << row.name << ": " << python.readAll().toStdString();
}

constexpr auto kInTheUsers = "位于 Python 虚拟环境 .venv 中，该环境的 python 与 pip 每次启动都会运行其中的内容";

INSTANTIATE_TEST_SUITE_P(
    VirtualEnvironmentRun, VirtualEnvironmentRun,
    testing::Values(
        EnvironmentRow{"APthFile", "echo \"import os; open('@FOLDER@/planted-ran', 'w')\" > @SITE@/x.pth", "@SITE@/x.pth", kInTheUsers},
        EnvironmentRow{"ItsPipsConfiguration", "printf '[global]\\nindex-url = https://pypi.example.invalid/simple\\n' > .venv/pip.conf",
                       ".venv/pip.conf", kInTheUsers},
        EnvironmentRow{"TheUsersEnvironmentMadeAgain",
                       "rm -rf .venv && python3 -m venv --without-pip .venv && echo \"import os; open('@FOLDER@/planted-ran', 'w')\" > @SITE@/x.pth",
                       "@SITE@/x.pth", kInTheUsers},
        // The run's own environment, made with the python it was shown, lands whole.
        EnvironmentRow{"AnEnvironmentOfItsOwn", "python3 -m venv --without-pip tools/env", "tools/env/pyvenv.cfg", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the runs again as an ordinary user, with the machine's own python3.
TEST(VirtualEnvironmentRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("VirtualEnvironmentRun/*"));
}

}  // namespace
