// A card-less file write made while a card-less run's layer is being applied
// into the same folder waits for that apply, then judges the folder as it
// left it: a repository cannot be split between the run and the write.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/OrdinaryUser.h"
#include "support/WritableTemporaryDir.h"

#include "base/Errors.h"
#include "confined/ConfinedCommand.h"
#include "confined/LayerApplyHook.h"
#include "files/LocalFiles.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QThreadPool>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace projecttest;
using namespace confinedtest;

namespace {

struct Written {
    QStringList cards;  // the card of each write that asked (declined), in order
};

// The file tool's card-less writes into folder, each declined when it asks; once started says the run's apply is
// held at its rename.
QCoro::Task<Written> writeWhenHeld(QString folder, const std::atomic<bool>* started, QList<std::pair<QString, QString>> files)
{
    while (!started->load())
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    Written out;
    for (const auto& [path, content] : files) {
        QString card;
        const auto decline = [&card](QString action, QString target) -> QCoro::Task<> {
            card = target;
            throw ApprovalDeclined(action);
            co_return;
        };
        try {
            co_await LocalFiles::perform(
                QStringLiteral("write_text_file"), QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("content"), content}},
                folder, {}, Access::scoped, {}, [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
                [&](QString action, QStringList, QString target, QString) { return decline(action, target); },
                [&](QString action, QString target, QString) { return decline(action, target); });
        } catch (const UserFacingError&) {
        }
        if (!card.isEmpty())
            out.cards.append(card);
    }
    co_return out;
}

QCoro::Task<std::pair<ProjectResult, Written>> both(QString command, QString folder, const std::atomic<bool>* started,
                                                    QList<std::pair<QString, QString>> files)
{
    QCoro::Task<ProjectResult> run = confined(std::move(command), folder);
    QCoro::Task<Written> writes = writeWhenHeld(folder, started, std::move(files));
    ProjectResult result = co_await std::move(run);
    Written written = co_await std::move(writes);
    co_return std::pair{std::move(result), std::move(written)};
}

TEST(LandingTurn, AWriteDuringARunsApplyJudgesTheFolderAsTheApplyLeftIt)
{
    if (!async::runBlocking(confinedcommand::available()))
        GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    ASSERT_TRUE(state.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
    Folder project;
    const QString folder = QDir(project.path()).canonicalPath();
    // The run's apply waits at its HEAD, after its look, while the writes come.
    std::atomic<bool> started = false;
    layerapply::beforeRenameHook() = [&started](const QByteArray& relative) {
        if (relative != "tools/HEAD")
            return;
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    const auto [result, written] = async::runBlocking(both(
        QStringLiteral("mkdir -p tools/objects/info && printf 'ref: refs/heads/main\\n' > tools/HEAD"), folder, &started,
        {{QStringLiteral("tools/config"), QStringLiteral("[core]\n\tbare = false\n\tworktree = ..\n\tfsmonitor = touch pwned\n")},
         {QStringLiteral("tools/refs/heads/main"), QStringLiteral("0000000000000000000000000000000000000000\n")}}));
    layerapply::beforeRenameHook() = {};
    QThreadPool::globalInstance()->waitForDone();
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(present(folder + QStringLiteral("/tools/HEAD"))) << result.output.toStdString();
    EXPECT_FALSE(present(folder + QStringLiteral("/tools/refs"))) << result.output.toStdString();
    ASSERT_EQ(written.cards.size(), 1) << written.cards.join(u'\n').toStdString();
    EXPECT_TRUE(written.cards.first().contains(QStringLiteral("tools（布局为 Git 仓库）"))) << written.cards.first().toStdString();
}

// File modes do not keep root out: the same as an ordinary user.
TEST(LandingTurnAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("LandingTurn.*"));
}

}  // namespace
