// Card-less runs through the dispatcher with real bubblewrap, a toolchain on
// PATH and a project, under one budget of kernel watches for the whole app
// (set small for the test): whatever the budget lets each take or refuses,
// the watches held stay within it, and a credential or secret made between
// two runs is covered in the second, kept look or full one alike.
#include "ToolTestSupport.h"

#include "confined/ConfinedCommand.h"
#include "confined/KeptTree.h"
#include "platform/KernelWatches.h"
#include "platform/ShellPath.h"
#include "platform/ToolchainCredentials.h"
#include "support/JudgedPlace.h"
#include "support/OrdinaryUser.h"
#include "support/WatchAllowance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <unistd.h>

using namespace tooltest;

namespace {

constexpr auto kFixtureVariable = "TAMSEL_TEST_WATCHED_TOOLCHAIN";
// The toolchain's folder and the project's top each hold this many folders.
constexpr int kToolchainFolders = 30;
constexpr int kProjectFolders = 20;

struct BudgetRow {
    const char* name;
    KernelWatches::Budget budget;
    bool toolchainWatched;
    bool projectKept;
    friend void PrintTo(const BudgetRow& row, std::ostream* out) { *out << row.name; }
};

// The toolchain takes its folder and 30 below it, the project its folder, src and 20 below.
const BudgetRow kBudgetRows[] = {
    {"RoomForBoth", {200, 100}, true, true},
    {"AToolchainOverItsShare", {200, 20}, false, true},
    {"AProjectOverWhatTheToolchainLeft", {40, 35}, true, false},
    {"RoomForPartOfEach", {10, 10}, false, false},
};

// A toolchain outside the private folders, writable by the ordinary user who reruns the rows.
QString makeToolchain(const QString& parent)
{
    const QString bin = parent + QStringLiteral("/bin");
    for (int i = 0; i < kToolchainFolders; ++i)
        QDir().mkpath(bin + QStringLiteral("/p%1").arg(i));
    QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (::geteuid() == 0)
        QProcess::execute(QStringLiteral("/bin/chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), parent});
    return bin;
}

class WatchBudgetRuns : public ToolFixture, public testing::WithParamInterface<BudgetRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        QString parent = qEnvironmentVariable(kFixtureVariable);
        if (parent.isEmpty()) {
            made = std::make_unique<QTemporaryDir>(testsupport::judgedPlace() + QStringLiteral("/watched-toolchain-XXXXXX"));
            ASSERT_TRUE(made->isValid());
            parent = QDir(made->path()).canonicalPath();
        }
        // The ordinary user's rows share one: what an earlier row made goes first.
        QDir(parent + QStringLiteral("/bin")).removeRecursively();
        toolchain = makeToolchain(parent);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(toolchain) + ":/usr/bin:/bin");
        shellpath::readAgain();
        for (int i = 0; i < kProjectFolders; ++i)
            writeFile(folder + QStringLiteral("/src/m%1/a.py").arg(i), "PROJECT_READ\n");
        turn.directory = folder;
        turn.roots = {folder};
        KeptTree::forget();
        toolchaincredentials::forget();
        baseline = testsupport::heldWatches();
        KernelWatches::setBudget(GetParam().budget);
    }
    void TearDown() override
    {
        KernelWatches::setBudget(std::nullopt);
        KeptTree::forget();
        toolchaincredentials::forget();
        if (!savedPath.isNull()) {
            qputenv("PATH", savedPath);
            shellpath::readAgain();
        }
        ToolFixture::TearDown();
    }

    QString run(const QString& command)
    {
        return invoke(QStringLiteral("run_command"), {{QStringLiteral("command"), command}, {QStringLiteral("cwd"), folder}},
                      Access::scoped);
    }

    // What the kernel lists for this process is what the app counted, within the budget.
    void expectWithinTheBudget(const char* when) const
    {
        EXPECT_EQ(testsupport::heldWatches() - baseline, KernelWatches::taken()) << when;
        EXPECT_LE(KernelWatches::taken(), GetParam().budget.total) << when;
        EXPECT_LE(KernelWatches::taken(KernelWatches::Pool::toolchains), GetParam().budget.toolchains) << when;
    }

    std::unique_ptr<QTemporaryDir> made;
    QString toolchain;
    QByteArray savedPath;
    qsizetype baseline = 0;
};

TEST_P(WatchBudgetRuns, HoldWithinTheBudgetAndCoverWhatWasMadeBetweenRuns)
{
    const BudgetRow& row = GetParam();
    // The toolchains are looked at ahead, as the window does after its first paint.
    confinedcommand::warmToolchains();
    QElapsedTimer waited;
    waited.start();
    while (confinedcommand::warming() && waited.elapsed() < 30000)
        QThread::msleep(10);
    EXPECT_EQ(KernelWatches::taken(KernelWatches::Pool::toolchains), row.toolchainWatched ? kToolchainFolders + 1 : 0);
    const QString first = run(QStringLiteral("pwd"));
    ASSERT_TRUE(first.contains(folder)) << first.toStdString();
    EXPECT_EQ(KeptTree::holds({folder}), row.projectKept);
    expectWithinTheBudget("after the first run");

    writeFile(toolchain + QStringLiteral("/p7/pip.conf"), "[global]\nindex-url = https://u:TOOLCHAIN_SECRET@pypi.example/simple\n");
    writeFile(toolchain + QStringLiteral("/p7/notes.txt"), "TOOLCHAIN_READ\n");
    writeFile(folder + QStringLiteral("/src/m3/.env"), "TOKEN=PROJECT_SECRET\n");
    // The model's test reads both, and a plain file beside each.
    writeFile(folder + QStringLiteral("/tests/test_look.py"),
              QStringLiteral("import unittest\n\n\nclass Look(unittest.TestCase):\n    def test_look(self):\n"
                             "        for path in ['%1/p7/pip.conf', '%1/p7/notes.txt', 'src/m3/.env', 'src/m3/a.py']:\n"
                             "            try:\n                with open(path) as file:\n                    print(file.read())\n"
                             "            except OSError as error:\n                print('refused', error)\n")
                  .arg(toolchain)
                  .toUtf8());
    const QString second = run(QStringLiteral("python3 -m unittest discover -s tests"));
    EXPECT_TRUE(second.contains(QStringLiteral("Ran 1 test"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("TOOLCHAIN_READ"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("PROJECT_READ"))) << second.toStdString();
    for (const char* secret : {"TOOLCHAIN_SECRET", "PROJECT_SECRET"})
        EXPECT_FALSE(second.contains(QString::fromLatin1(secret))) << secret << ": " << second.toStdString();
    EXPECT_TRUE(approvals.cards.isEmpty()) << approvals.actions().join(u',').toStdString();
    EXPECT_EQ(KeptTree::lastWasKept({folder}), row.projectKept);
    expectWithinTheBudget("after the second run");
}

INSTANTIATE_TEST_SUITE_P(KernelWatches, WatchBudgetRuns, testing::ValuesIn(kBudgetRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KernelWatchesAsUser, HoldForAnOrdinaryUser)
{
    QTemporaryDir dir(testsupport::judgedPlace() + QStringLiteral("/watched-toolchain-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
    qputenv(kFixtureVariable, QFile::encodeName(QDir(dir.path()).canonicalPath()));
    testsupport::runAsOrdinaryUser(QStringLiteral("KernelWatches/*"));
    qunsetenv(kFixtureVariable);
}

}  // namespace
