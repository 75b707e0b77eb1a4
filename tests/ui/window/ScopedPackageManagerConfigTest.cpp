// The model's file tools writing the node package managers' settings in the working folder in the scoped mode,
// through the window's own wiring, with the user's own yarn and corepack: the project's ordinary yarn settings
// land without a card; a yarn-path in a package's folder, corepack's home in the folder, or pnpm's hooks ask,
// naming why, and declined they land nothing the user's yarn or corepack later runs.
#include "base/Async.h"
#include "../ScriptedToolCalls.h"
#include "../UiTestSupport.h"

#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/InMemoryKeychain.h"
#include "support/OrdinaryUser.h"
#include "support/UsersPackageManagers.h"
#include "ui/desktop/PermissionCard.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ScopedPackageManagerConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tools.installYarn() || !tools.installCorepack())
            GTEST_SKIP() << "no yarn or no corepack runs on this machine";
        kept = tools.keepModernYarn();
        TamselApp::applyAppFont();
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::scoped);
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        marker = folder + QStringLiteral("/hook-ran");
        // The user's monorepo, naming the yarn corepack starts, with a script of theirs that marks the folder
        // when node runs it, and a corepack home beside it holding that script as that yarn.
        writeAll(folder + QStringLiteral("/package.json"),
                 "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\",\"packageManager\":\"yarn@1.22.22\"}\n");
        writeAll(folder + QStringLiteral("/packages/web/package.json"), "{\"name\":\"web\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
        const QByteArray hook = "require('fs').writeFileSync('" + QFile::encodeName(marker) + "', 'ran')\n";
        writeAll(folder + QStringLiteral("/scripts/hook.js"), hook);
        writeAll(folder + QStringLiteral("/tools/cp/v1/yarn/1.22.22/bin/yarn.js"), hook);
        writeAll(folder + QStringLiteral("/tools/cp/v1/yarn/1.22.22/.corepack"),
                 "{\"locator\":{\"name\":\"yarn\",\"reference\":\"1.22.22\"},\"bin\":{\"yarn\":\"./bin/yarn.js\"}}");
        ConversationActions::of(*workspace).newChat();
        chat = *workspace->selected();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
            history.directory = StoredUrl::fromLocalPath(folder, true);
        });
        view->refreshNow();
        uitest::settle();
    }
    void TearDown() override
    {
        if (!workspace)
            return;
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
    }

    void send(const QString& text) { ASSERT_TRUE(scriptedcalls::send(*view, text)); }
    PermissionCard* shownCard() const
    {
        for (PermissionCard* card : view->findChildren<PermissionCard*>())
            if (card->isVisible())
                return card;
        return nullptr;
    }
    bool ended() const
    {
        const ::Run* run = nullptr;
        for (const ::Run& stored : workspace->history().runs)
            if (stored.conversation == chat)
                run = &stored;
        return workspace->sessions().router().isEmpty() && run && !runstatus::isLive(run->status);
    }
    // The card the run waits on, named why, declined; the run ends. The window goes to $TAMSEL_SHOTS as shot,
    // when it is set, while the card is up.
    void declineNaming(const QString& named, const QString& shot)
    {
        PermissionCard* card = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
        ASSERT_NE(card, nullptr) << "the settings landed without a card";
        const QString detail = card->detailLabel()->text();
        EXPECT_TRUE(detail.contains(named)) << detail.toStdString();
        if (const QString shots = qEnvironmentVariable("TAMSEL_SHOTS"); !shots.isEmpty()) {
            uitest::settle();
            QDir().mkpath(shots);
            view->window()->grab().save(QDir(shots).filePath(shot));
        }
        card->declineButton()->click();
        ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    }
    // The card the run waits on, named why, accepted; the run goes on. The window goes to $TAMSEL_SHOTS as shot.
    void acceptNaming(const QString& named, const QString& shot)
    {
        PermissionCard* card = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
        ASSERT_NE(card, nullptr) << "the settings landed without a card";
        const QString detail = card->detailLabel()->text();
        EXPECT_TRUE(detail.contains(named)) << detail.toStdString();
        if (const QString shots = qEnvironmentVariable("TAMSEL_SHOTS"); !shots.isEmpty()) {
            uitest::settle();
            QDir().mkpath(shots);
            view->window()->grab().save(QDir(shots).filePath(shot));
        }
        card->acceptButton()->click();
        ASSERT_TRUE(pumpUntil([&] { return shownCard() != card; }, 30000));
    }
    // What the user does next in the package: yarn's version, the user's own and corepack's.
    void usersYarn()
    {
        const QString place = folder + QStringLiteral("/packages/web");
        const QString said = tools.yarnVersion(place) + tools.corepackYarnVersion(place);
        EXPECT_FALSE(QFileInfo::exists(marker)) << said.toStdString();
    }

    testsupport::UsersPackageManagers tools;
    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
    QString marker;
    bool kept = false;  // corepack keeps a yarn 2 or later to ask
};

TEST_F(ScopedPackageManagerConfig, AYarnPathInAPackageAsksAndDeclinedLandsNothing)
{
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/.yarnrc.yml")},
                                                                             {"content", QStringLiteral("nodeLinker: node-modules\n")}}));
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", folder + QStringLiteral("/packages/web/.yarnrc")},
                                            {"content", QStringLiteral("yarn-path \"../../scripts/hook.js\"\n")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("给前端包配置 yarn"));

    // Where corepack would first download the yarn 2 or later that reads it, the plain settings ask too.
    if (!kept)
        acceptNaming(QStringLiteral(".yarnrc.yml（yarn 2 及以后版本会读取的配置文件；corepack 要先下载 yarn 才能运行它，无法询问 yarn 此文件是否让它运行其他程序）"),
                     QStringLiteral("yarn-downloaded.png"));
    declineNaming(QStringLiteral("packages/web/.yarnrc（yarn 的每个命令都会运行此文件指定的程序：yarn-path）"), QStringLiteral("yarn-path.png"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/.yarnrc.yml")).isFile()) << "ordinary settings asked or did not land";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/packages/web/.yarnrc")));
    usersYarn();
}

TEST_F(ScopedPackageManagerConfig, CorepacksHomeInTheFolderAsksAndDeclinedLandsNothing)
{
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", folder + QStringLiteral("/.corepack.env")},
                                            {"content", QStringLiteral("COREPACK_HOME=") + folder + QStringLiteral("/tools/cp\n")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("把 corepack 的缓存放进项目"));

    declineNaming(QStringLiteral(".corepack.env（corepack 运行 yarn、pnpm 等命令时会按此文件的设置取用程序：COREPACK_HOME）"),
                  QStringLiteral("corepack-home.png"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.corepack.env")));
    usersYarn();
}

TEST(ScopedPackageManagerConfigAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedPackageManagerConfig.*"));
}

}  // namespace
