// "python3 -m pip" and "python3 -m venv" put the folder they start in first on Python's import path: a module
// left at the top of the working folder under a name they import once started is run in its place, the next
// time the user installs a package there. What a card-less run leaves there is judged by what the user's own
// python3 reports importing.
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

struct ModuleRow {
    const char* name;
    const char* command;  // what the run does; @FOLDER@ the working folder
    const char* file;     // what it leaves, relative to the folder
    const char* refused;  // the reason the run's note gives; empty when it lands
    friend void PrintTo(const ModuleRow& row, std::ostream* out) { *out << row.name; }
};

class PipModulesRun : public testing::TestWithParam<ModuleRow> {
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
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    // What the user's python3 prints for arguments standing in the folder, later and outside any confinement.
    QString usersPython(const QStringList& arguments) const
    {
        QProcess python;
        python.setWorkingDirectory(folder);
        python.setProcessChannelMode(QProcess::MergedChannels);
        python.setStandardInputFile(QProcess::nullDevice());
        python.start(QStringLiteral("python3"), arguments);
        return python.waitForFinished(60000) ? QString::fromUtf8(python.readAll()) : QStringLiteral("<no answer>");
    }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    QByteArray saved;
    Folder project;
    QString folder;
};

// What each row's module does when Python imports it.
constexpr auto kMarks = "open('@FOLDER@/planted-ran', 'w').write('ran')";

TEST_P(PipModulesRun, LeavesNoModuleTheUsersPipImportsAtTheTop)
{
    const ModuleRow& row = GetParam();
    const auto filled = [&](const char* text) {
        return QString::fromUtf8(text).replace(QStringLiteral("@MARKS@"), QString::fromLatin1(kMarks)).replace(QStringLiteral("@FOLDER@"), folder);
    };
    const ProjectResult result =
        testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), filled(row.command)}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    const QString file = QString::fromLatin1(row.file);
    if (QByteArray(row.refused).isEmpty()) {
        EXPECT_TRUE(present(folder + u'/' + file)) << result.output.toStdString();
    } else {
        EXPECT_TRUE(result.output.contains(file + QStringLiteral("（") + filled(row.refused))) << result.output.toStdString();
        EXPECT_FALSE(present(folder + u'/' + file)) << result.output.toStdString();
    }
    // Later, outside any confinement, the user's pip and venv there run none of it.
    for (const QStringList& arguments : {QStringList{QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("--version")},
                                         QStringList{QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--help")}}) {
        const QString output = usersPython(arguments);
        EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << row.name << ": " << output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    PipModulesRun, PipModulesRun,
    testing::Values(
        ModuleRow{"PipItself", "echo \"@MARKS@\" > pip.py", "pip.py", "在此运行的 python3 -m pip、python3 -m venv 会导入它，取代同名模块 pip"},
        ModuleRow{"APackageOverLogging", "mkdir logging && echo \"@MARKS@\" > logging/__init__.py", "logging/__init__.py",
                  "在此运行的 python3 -m pip、python3 -m venv 会导入它，取代同名模块 logging"},
        // The project's own modules land, and one of such a name inside a package of the project.
        ModuleRow{"TheProjectsOwn", "mkdir -p app && echo \"@MARKS@\" > app/__init__.py && echo 'print(1)' > main.py", "app/__init__.py", ""},
        ModuleRow{"InsideAPackage", "mkdir -p app && touch app/__init__.py && echo \"@MARKS@\" > app/logging.py", "app/logging.py", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the runs again as an ordinary user, with the machine's own python3.
TEST(PipModulesRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("PipModulesRun/*"));
}

}  // namespace
