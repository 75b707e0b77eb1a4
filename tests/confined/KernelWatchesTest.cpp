// One budget of kernel watches for the toolchains' looks and the projects'
// kept scans together: what each takes is counted as the kernel lists it,
// refused past the budget or when the kernel has none left (then the look
// walks and the scan is a full one, with the same verdicts), and given back
// when what holds it is dropped or fails part way.
#include "confined/KeptTree.h"
#include "platform/KernelWatches.h"
#include "platform/ToolchainCredentials.h"
#include "support/WatchAllowance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

// A folder with count folders below it, one holding a secret named secret.
class Tree {
public:
    Tree(int count, const QString& secret)
    {
        root = QDir(dir.path()).canonicalPath();
        for (int i = 0; i < count; ++i)
            QDir().mkpath(root + QStringLiteral("/d%1").arg(i));
        if (!secret.isEmpty())
            write(QStringLiteral("d0/") + secret);
    }
    void write(const QString& relative) const
    {
        QFile file(root + u'/' + relative);
        if (file.open(QIODevice::WriteOnly))
            file.write("SECRET=1\n");
    }

    QTemporaryDir dir;
    QString root;
};

// The secrets a look or a scan covers, relative to the tree.
QStringList toolchainSecrets(const Tree& tree)
{
    const std::optional<toolchaincredentials::Found> found = toolchaincredentials::find(tree.root);
    QStringList out = found ? found->files : QStringList{QStringLiteral("(past the limit)")};
    for (QString& path : out)
        path = path.mid(tree.root.size() + 1);
    out.sort();
    return out;
}

QStringList projectSecrets(const Tree& tree)
{
    const std::optional<ConfinedTree> scanned = KeptTree::scan({tree.root}, 100000);
    QStringList out;
    for (const ConfinedTree::Entry& entry : scanned ? scanned->entries() : QList<ConfinedTree::Entry>{})
        out.append(entry.path.mid(tree.root.size() + 1));
    out.sort();
    return out;
}

class KernelWatchesTest : public testing::Test {
public:
    void SetUp() override
    {
        KeptTree::forget();
        toolchaincredentials::forget();
        baseline = testsupport::heldWatches();
    }
    void TearDown() override
    {
        KernelWatches::setBudget(std::nullopt);
        KeptTree::forget();
        toolchaincredentials::forget();
    }
    // What the kernel lists for this process is what the app counted (and others, the watches held beside).
    void expectCounted(const QString& when, qsizetype others = 0) const
    {
        EXPECT_EQ(testsupport::heldWatches() - baseline - others, KernelWatches::taken()) << when.toStdString();
    }

    qsizetype baseline = 0;
    std::vector<std::unique_ptr<Tree>> more;
    KernelWatches own;
    QList<int> watched;

    // Watches the first project's folders d0 to d2 in own.
    void watchThree()
    {
        own = KernelWatches(KernelWatches::Pool::projects);
        for (int i = 0; i < 3; ++i) {
            QFile folder(first.root + QStringLiteral("/d%1").arg(i));
            const int fd = ::open(QFile::encodeName(folder.fileName()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            watched.append(own.add(fd, IN_CREATE | IN_DELETE_SELF));
            ::close(fd);
        }
        EXPECT_EQ(KernelWatches::taken(), 3);
    }
    // 31 folders, and 21 in each project.
    Tree toolchain{30, QStringLiteral("pip.conf")};
    Tree first{20, QStringLiteral(".env")};
    Tree second{20, QStringLiteral(".env")};
};

enum class Look { toolchain, first, second };

struct Step {
    Look look;
    bool watched;
};

struct BudgetRow {
    const char* name;
    KernelWatches::Budget budget;
    QList<Step> steps;
    friend void PrintTo(const BudgetRow& row, std::ostream* out) { *out << row.name; }
};

class WatchBudget : public KernelWatchesTest, public testing::WithParamInterface<BudgetRow> {};

const BudgetRow kBudgetRows[] = {
    {"RoomForAll", {200, 100}, {{Look::toolchain, true}, {Look::first, true}, {Look::second, true}}},
    {"AToolchainOverItsShare", {200, 30}, {{Look::toolchain, false}, {Look::first, true}, {Look::second, true}}},
    {"AProjectOverWhatIsLeft", {60, 40}, {{Look::toolchain, true}, {Look::first, true}, {Look::second, false}}},
    {"ProjectsFirstLeaveTheToolchainTooLittle", {60, 40}, {{Look::first, true}, {Look::second, true}, {Look::toolchain, false}}},
    {"RoomForPartOfEach", {10, 10}, {{Look::toolchain, false}, {Look::first, false}, {Look::second, false}}},
};

// Each look in the row's order takes its watches or does without, within the budget; a secret made after
// is covered by the next look all the same.
TEST_P(WatchBudget, HoldsAcrossToolchainsAndProjects)
{
    const BudgetRow& row = GetParam();
    KernelWatches::setBudget(row.budget);
    const auto tree = [&](Look look) -> Tree& { return look == Look::toolchain ? toolchain : look == Look::first ? first : second; };
    for (const Step& step : row.steps) {
        const qint64 before = KernelWatches::taken();
        if (step.look == Look::toolchain)
            EXPECT_EQ(toolchainSecrets(toolchain), QStringList{QStringLiteral("d0/pip.conf")});
        else
            EXPECT_EQ(projectSecrets(tree(step.look)), QStringList{QStringLiteral("d0/.env")});
        EXPECT_EQ(KernelWatches::taken() - before, step.watched ? 21 + 10 * (step.look == Look::toolchain) : 0) << int(step.look);
        if (step.look != Look::toolchain)
            EXPECT_EQ(KeptTree::holds({tree(step.look).root}), step.watched);
        EXPECT_LE(KernelWatches::taken(), row.budget.total);
        EXPECT_LE(KernelWatches::taken(KernelWatches::Pool::toolchains), row.budget.toolchains);
        expectCounted(QStringLiteral("after step %1").arg(int(step.look)));
    }
    for (Tree* made : {&toolchain, &first, &second})
        made->write(QStringLiteral("d5/.npmrc"));
    EXPECT_EQ(toolchainSecrets(toolchain), (QStringList{QStringLiteral("d0/pip.conf"), QStringLiteral("d5/.npmrc")}));
    for (Tree* project : {&first, &second})
        EXPECT_EQ(projectSecrets(*project), (QStringList{QStringLiteral("d0/.env"), QStringLiteral("d5/.npmrc")}));
    expectCounted(QStringLiteral("after the second looks"));
}

INSTANTIATE_TEST_SUITE_P(KernelWatches, WatchBudget, testing::ValuesIn(kBudgetRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct DropRow {
    const char* name;
    std::function<void(KernelWatchesTest&)> hold;  // takes watches
    std::function<void(KernelWatchesTest&)> drop;  // lets some go
    qint64 left;                                   // watches held after
    friend void PrintTo(const DropRow& row, std::ostream* out) { *out << row.name; }
};

class WatchesGivenBack : public KernelWatchesTest, public testing::WithParamInterface<DropRow> {};

void lookAtAll(KernelWatchesTest& test);

const DropRow kDropRows[] = {
    {"KeptScansForgotten", [](KernelWatchesTest& t) { lookAtAll(t); }, [](KernelWatchesTest&) { KeptTree::forget(); }, 31},
    {"ToolchainLooksForgotten", [](KernelWatchesTest& t) { lookAtAll(t); }, [](KernelWatchesTest&) { toolchaincredentials::forget(); }, 42},
    {"AKeptScanAfterAFolderWentAway", [](KernelWatchesTest& t) { lookAtAll(t); },
     [](KernelWatchesTest& t) {
         QDir(t.first.root + QStringLiteral("/d9")).removeRecursively();
         projectSecrets(t.first);
     },
     72},
    {"AToolchainLookAfterAFolderWasMade", [](KernelWatchesTest& t) { lookAtAll(t); },
     [](KernelWatchesTest& t) {
         QDir().mkpath(t.toolchain.root + QStringLiteral("/d30"));
         toolchainSecrets(t.toolchain);
     },
     74},
    {"KeptScansPushedOutByAFifthProject",
     [](KernelWatchesTest& t) {
         for (int i = 0; i < KeptTree::kMostKept + 1; ++i) {
             t.more.push_back(std::make_unique<Tree>(2, QString()));
             projectSecrets(*t.more.back());
         }
     },
     [](KernelWatchesTest&) {}, 3 * KeptTree::kMostKept},
    {"AWatchRemoved", [](KernelWatchesTest& t) { t.watchThree(); }, [](KernelWatchesTest& t) { t.own.remove(t.watched[1]); }, 2},
    {"AWatchTheKernelEndedWithItsFolder", [](KernelWatchesTest& t) { t.watchThree(); },
     [](KernelWatchesTest& t) {
         QDir(t.first.root + QStringLiteral("/d2")).removeRecursively();
         t.own.ignored(t.watched[2]);
     },
     2},
};

void lookAtAll(KernelWatchesTest& test)
{
    toolchainSecrets(test.toolchain);
    projectSecrets(test.first);
    projectSecrets(test.second);
    EXPECT_EQ(KernelWatches::taken(), 73);
}

// What holds watches gives them back, to the kernel and to the budget, when it is dropped or taken afresh.
TEST_P(WatchesGivenBack, WhenWhatHoldsThemGoes)
{
    const DropRow& row = GetParam();
    row.hold(*this);
    expectCounted(QStringLiteral("held"));
    row.drop(*this);
    EXPECT_EQ(KernelWatches::taken(), row.left);
    expectCounted(QStringLiteral("after the drop"));
}

INSTANTIATE_TEST_SUITE_P(KernelWatches, WatchesGivenBack, testing::ValuesIn(kDropRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Where other programs used up what the account may watch, the kernel refuses: nothing is held, the look and
// the scan still cover their secrets, and a look that was refused part way leaves the kernel nothing, so a
// small project fits in the few watches the account gets back.
TEST_F(KernelWatchesTest, AKernelWithNoWatchLeftGivesNoneAndTheVerdictsStay)
{
    if (!testsupport::watchesUsedUp()) {
        testsupport::runWithFewWatches(QStringLiteral("KernelWatchesTest.AKernelWithNoWatchLeftGivesNoneAndTheVerdictsStay"));
        return;
    }
    // Only the kernel refuses here.
    KernelWatches::setBudget(KernelWatches::Budget{100000, 50000});
    {
        const testsupport::UsedUpWatches others;
        ASSERT_TRUE(others.refused()) << others.count();
        EXPECT_EQ(toolchainSecrets(toolchain), QStringList{QStringLiteral("d0/pip.conf")});
        EXPECT_EQ(projectSecrets(first), QStringList{QStringLiteral("d0/.env")});
        EXPECT_FALSE(KeptTree::holds({first.root}));
        EXPECT_TRUE(KeptTree::watchRefused({first.root}));
        EXPECT_EQ(KernelWatches::taken(), 0);
        expectCounted(QStringLiteral("with the watches used up"), others.count());
    }
    // Each more than the account may watch: refused part way, all given back.
    EXPECT_EQ(toolchainSecrets(toolchain), QStringList{QStringLiteral("d0/pip.conf")});
    EXPECT_EQ(projectSecrets(second), QStringList{QStringLiteral("d0/.env")});
    EXPECT_TRUE(KeptTree::watchRefused({second.root}));
    EXPECT_EQ(KernelWatches::taken(), 0);
    expectCounted(QStringLiteral("after the refusals"));
    const Tree small(3, QStringLiteral(".env"));
    EXPECT_EQ(projectSecrets(small), QStringList{QStringLiteral("d0/.env")});
    EXPECT_TRUE(KeptTree::holds({small.root}));
    EXPECT_EQ(KernelWatches::taken(), 4);
    expectCounted(QStringLiteral("the small project kept"));
}

}  // namespace
