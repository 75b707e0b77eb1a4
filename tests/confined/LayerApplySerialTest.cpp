// Two card-less runs into one folder whose applies meet: each look judges the
// folder as the other's apply left it, so a repository split between the two
// runs is refused as it would be from one.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/OrdinaryUser.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "confined/ApplyTurn.h"
#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
#include "confined/ConfinedTree.h"
#include "confined/LayerApplyHook.h"

#include <QCoroTimer>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace projecttest;
using namespace confinedtest;

namespace {

struct SplitRow {
    const char* name;
    QString first;         // the first run's command, in the folder
    QString second;        // the second run's, in secondFolder
    QString secondFolder;  // relative to the folder; empty: the folder itself
    QByteArray held;       // the first run's file whose rename is held back
    QString repository;    // where the two together would lay out a repository
    bool there;            // whether that folder is the user's, there before both runs
    friend void PrintTo(const SplitRow& row, std::ostream* out) { *out << row.name; }
};

// Called where the first run's apply holds: it stays there until the second run waits for its turn behind it.
void holdUntilTheSecondWaits(std::atomic<bool>& holding)
{
    holding = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ApplyTurn::waiting() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The second run starts once the first's apply holds, so it asks for its turn while the first has it.
QCoro::Task<std::pair<ProjectResult, ProjectResult>> both(QString first, QString firstFolder, QString second, QString secondFolder,
                                                          const std::atomic<bool>& holding)
{
    QCoro::Task<ProjectResult> one = confined(std::move(first), std::move(firstFolder));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holding && std::chrono::steady_clock::now() < until)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    QCoro::Task<ProjectResult> two = confined(std::move(second), std::move(secondFolder));
    ProjectResult a = co_await std::move(one);
    ProjectResult b = co_await std::move(two);
    co_return std::pair{std::move(a), std::move(b)};
}

template <typename Row>
class TwoRuns : public testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        ASSERT_TRUE(state.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
        folder = QDir(project.path()).canonicalPath();
    }
    void TearDown() override
    {
        layerapply::beforeRenameHook() = {};
        QThreadPool::globalInstance()->waitForDone();
        qputenv("XDG_DATA_HOME", saved);
    }

    Folder project;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    QByteArray saved;
    QString folder;
};

class LayerApplySerial : public TwoRuns<SplitRow> {};

TEST_P(LayerApplySerial, TheSecondLookSeesTheFirstApply)
{
    const SplitRow& row = GetParam();
    const QString secondFolder = row.secondFolder.isEmpty() ? folder : folder + u'/' + row.secondFolder;
    ASSERT_TRUE(QDir().mkpath(secondFolder));
    if (row.there)
        ASSERT_TRUE(QDir().mkpath(folder + u'/' + row.repository));
    // The first apply waits on its file until the second run has ended and waits for its turn.
    std::atomic<bool> holding{false};
    layerapply::beforeRenameHook() = [held = row.held, &holding](const QByteArray& relative) {
        if (relative == held)
            holdUntilTheSecondWaits(holding);
    };
    const auto [first, second] = async::runBlocking(both(row.first, folder, row.second, secondFolder, holding));
    layerapply::beforeRenameHook() = {};
    const QString outputs = first.output + u'\n' + second.output;
    const QString repository = folder + u'/' + row.repository;
    const bool laidOut = present(repository + QStringLiteral("/HEAD")) && present(repository + QStringLiteral("/objects")) &&
                         present(repository + QStringLiteral("/refs"));
    EXPECT_FALSE(laidOut) << outputs.toStdString();
    EXPECT_FALSE(present(repository + QStringLiteral("/HEAD")) && present(repository + QStringLiteral("/config")))
        << outputs.toStdString();
    EXPECT_TRUE(outputs.contains(QStringLiteral("（布局为 Git 仓库）"))) << outputs.toStdString();
}

const QString kHead = QStringLiteral("mkdir -p %1/objects/info && printf 'ref: refs/heads/main\\n' > %1/HEAD");
const QString kConfig = QStringLiteral("mkdir -p %1/refs/heads && printf '[core]\\n\\tfsmonitor = touch pwned\\n' > %1/config");

INSTANTIATE_TEST_SUITE_P(
    Split, LayerApplySerial,
    testing::Values(SplitRow{"AFolderOfTheUsers", kHead.arg(u"tools"), kConfig.arg(u"tools"), {}, "tools/HEAD", QStringLiteral("tools"), true},
                    // What the second run wrote into a folder the first made meanwhile is judged with it.
                    SplitRow{"AFolderTheFirstMade", kHead.arg(u"tools"), kConfig.arg(u"tools"), {}, "tools/HEAD", QStringLiteral("tools"), false},
                    // The second run works in a folder within the first's.
                    SplitRow{"FromAFolderWithin", kHead.arg(u"sub/tools"), kConfig.arg(u"tools"), QStringLiteral("sub"), "sub/tools/HEAD",
                             QStringLiteral("sub/tools"), true}),
    [](const auto& info) { return std::string(info.param.name); });

struct MeanwhileRow {
    const char* name;
    bool repository;     // the folder is a repository before both runs
    QString made;        // a folder in it made before both runs
    QString change;      // what the user's own git does in the folder while the second apply waits
    QString second;      // the second run's command, in secondFolder
    QString secondFolder;  // relative to the folder; empty: the folder itself
    QString written;     // what the second run wrote there, relative to the folder
    QString reason;      // why it does not land
    friend void PrintTo(const MeanwhileRow& row, std::ostream* out) { *out << row.name; }
};

// What git says of the folder is asked in the apply's turn: a change the user made while the apply waited for
// another's is judged.
class LayerApplyGuards : public TwoRuns<MeanwhileRow> {};

TEST_P(LayerApplyGuards, AreReadInTheApplysTurn)
{
    const MeanwhileRow& row = GetParam();
    if (row.repository)
        project.git({QStringLiteral("init"), QStringLiteral("-q")});
    if (!row.made.isEmpty())
        ASSERT_TRUE(QDir().mkpath(folder + u'/' + row.made));
    const QString secondFolder = row.secondFolder.isEmpty() ? folder : folder + u'/' + row.secondFolder;
    ASSERT_TRUE(QDir().mkpath(secondFolder));
    // The first apply holds on its file until the second run has ended and waits, then the user's git changes the folder.
    const QByteArray change = QFile::encodeName(QStringLiteral("cd '%1' && %2").arg(folder, row.change));
    std::atomic<int> changed{-1};
    std::atomic<bool> holding{false};
    layerapply::beforeRenameHook() = [&](const QByteArray& relative) {
        if (relative != "one.txt")
            return;
        holdUntilTheSecondWaits(holding);
        changed = std::system(change.constData());
    };
    const auto [first, second] =
        async::runBlocking(both(QStringLiteral("echo one > one.txt"), folder, row.second, secondFolder, holding));
    layerapply::beforeRenameHook() = {};
    ASSERT_EQ(changed, 0);
    EXPECT_TRUE(present(folder + QStringLiteral("/one.txt"))) << first.output.toStdString();
    EXPECT_FALSE(present(folder + u'/' + row.written)) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(row.reason)) << second.output.toStdString();
}

const QString kWatch = QStringLiteral("mkdir -p tools && printf '#!/bin/sh\\ntouch pwned\\n' > tools/watch && chmod +x tools/watch");

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, LayerApplyGuards,
    testing::Values(MeanwhileRow{"AProgramTheConfigurationNames", true, {}, QStringLiteral("git config core.fsmonitor tools/watch"),
                                 kWatch, {}, QStringLiteral("tools/watch"), QStringLiteral("Git 配置 core.fsmonitor 会运行它")},
                    MeanwhileRow{"AHooksFolderTheConfigurationNames", true, {}, QStringLiteral("git config core.hooksPath tools/hooks"),
                                 QStringLiteral("mkdir -p tools/hooks && printf '#!/bin/sh\\n' > tools/hooks/pre-commit"), {},
                                 QStringLiteral("tools/hooks/pre-commit"), QStringLiteral("位于 Git 的钩子目录中")},
                    // git finds the new repository above the second run's folder.
                    MeanwhileRow{"ARepositoryAboveTheFolder", false, {},
                                 QStringLiteral("git init -q && git config core.fsmonitor app/tools/watch"), kWatch,
                                 QStringLiteral("app"), QStringLiteral("app/tools/watch"),
                                 QStringLiteral("Git 配置 core.fsmonitor 会运行它")},
                    // A repository made in a folder the run writes in.
                    MeanwhileRow{"ARepositoryWithinTheFolder", false, QStringLiteral("lib"),
                                 QStringLiteral("git init -q lib && git -C lib config core.fsmonitor tools/watch"),
                                 QStringLiteral("cd lib && ") + kWatch, {}, QStringLiteral("lib/tools/watch"),
                                 QStringLiteral("Git 配置 core.fsmonitor 会运行它")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerApplyGuardsAsUser, HoldForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Meanwhile/LayerApplyGuards.*"));
}

// A quit reaches a layer waiting for another's apply: once the apply under way stops between two changes, the
// quit returns and the waiting layer applies nothing.
TEST(LayerApplyWaiting, AQuitReachesALayerWaitingForAnothersApply)
{
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    ASSERT_TRUE(state.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    Folder project;
    const QString folder = QDir(project.path()).canonicalPath();
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    ConfinedLayer first({folder}, QStringLiteral("first"));
    ConfinedLayer second({folder}, QStringLiteral("second"));
    for (const auto& [layer, name] : {std::pair{&first, "one.txt"}, std::pair{&second, "two.txt"}}) {
        QFile made(layer->overlays().first().upper + u'/' + QLatin1String(name));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    std::atomic<bool> held{false};
    // The first apply stays a while on its file, the second waiting meanwhile.
    layerapply::beforeRenameHook() = [&](const QByteArray& relative) {
        if (relative != "one.txt")
            return;
        held = true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    QList<LayerOutcome> secondOutcomes;
    std::thread one([&] { first.apply(*before); });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::thread two([&] { secondOutcomes = second.apply(*before); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QList<ConfinedLayer::Left> dropped = ConfinedLayer::dropLive();
    one.join();
    two.join();
    layerapply::beforeRenameHook() = {};
    EXPECT_TRUE(std::any_of(dropped.begin(), dropped.end(), [](const ConfinedLayer::Left& left) { return left.owner == u"second"; }));
    // Dropped before it took its turn, or stopped as it took it: nothing applied either way.
    for (const LayerOutcome& outcome : secondOutcomes) {
        EXPECT_TRUE(outcome.stopped);
        EXPECT_EQ(outcome.applied, 0);
        EXPECT_TRUE(outcome.written.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/two.txt")));
    first.remove();
    second.remove();
    qputenv("XDG_DATA_HOME", saved);
}

TEST(LayerApplySerialAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Split/LayerApplySerial.*"));
}

}  // namespace
