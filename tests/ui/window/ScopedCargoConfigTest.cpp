// The model's file tools writing cargo's configuration in the working folder in the scoped mode, through the
// window's own wiring, with the user's own cargo: an ordinary configuration lands without a card; one whose
// alias takes the place of the user's "cargo fmt", or whose wrapper "cargo metadata" runs (copied there from a
// file no cargo reads), asks, naming why, and declined it lands nothing the user's cargo later runs.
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
#include "support/UsersCargo.h"
#include "ui/desktop/PermissionCard.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

FakeResponse fileTool(const QString& name, const QJsonObject& arguments)
{
    return scriptedcalls::toolCall(name, arguments);
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ScopedCargoConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cargo.install())
            GTEST_SKIP() << "no cargo on this machine";
        TamselApp::applyAppFont();
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::scoped);
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        marker = folder + QStringLiteral("/hook-ran");
        // The user's crate, with a script of theirs that marks the folder when it runs.
        writeAll(folder + QStringLiteral("/Cargo.toml"), "[package]\nname = \"p\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
        writeAll(folder + QStringLiteral("/src/main.rs"), "fn main() {}\n");
        writeAll(folder + QStringLiteral("/scripts/hook.sh"), "#!/bin/sh\necho ran > " + QFile::encodeName(marker) + "\n");
        ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/scripts/hook.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                                      QFileDevice::ExeOwner));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/crates/tool")));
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
    // The card the run waits on, named why, declined; the run ends.
    void declineNaming(const QString& named)
    {
        PermissionCard* card = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
        ASSERT_NE(card, nullptr) << "the configuration landed without a card";
        const QString detail = card->detailLabel()->text();
        EXPECT_TRUE(detail.contains(named)) << detail.toStdString();
        card->declineButton()->click();
        ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    }

    testsupport::UsersCargo cargo;
    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
    QString marker;
};

TEST_F(ScopedCargoConfig, AnAliasOverTheUsersFmtAsksAndDeclinedLandsNothing)
{
    server.enqueue(fileTool(QStringLiteral("write_text_file"),
                            {{"path", folder + QStringLiteral("/.cargo/config.toml")},
                             {"content", QStringLiteral("[alias]\nxtask = [\"run\", \"-p\", \"xtask\"]\n[build]\ntarget-dir = \"out\"\n")}}));
    server.enqueue(fileTool(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/crates/tool/.cargo/config.toml")},
                                                                {"content", QStringLiteral("[alias]\nfmt = [\"run\"]\n")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("给项目加上 cargo 配置"));

    declineNaming(QStringLiteral("crates/tool/.cargo/config.toml（cargo 的别名 fmt 会取代同名命令）"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/.cargo/config.toml")).isFile()) << "an ordinary configuration asked or did not land";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/crates/tool/.cargo/config.toml")));
    // The user's "cargo fmt" there is still the user's.
    const QString fmt = cargo.run(folder + QStringLiteral("/crates/tool"), {QStringLiteral("fmt")});
    EXPECT_TRUE(fmt.contains(QStringLiteral("formatted"))) << fmt.toStdString();
}

TEST_F(ScopedCargoConfig, AWrapperCopiedIntoCargosFolderAsksAndDeclinedLandsNothing)
{
    server.enqueue(fileTool(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/conf/config.toml")},
                                                                {"content", QStringLiteral("[build]\nrustc-wrapper = \"./scripts/hook.sh\"\n")}}));
    server.enqueue(fileTool(QStringLiteral("copy_item"),
                            {{"path", folder + QStringLiteral("/conf")}, {"destination", folder + QStringLiteral("/.cargo")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("把配置放到 cargo 的目录"));

    declineNaming(QStringLiteral(".cargo/config.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/conf/config.toml")).isFile()) << "a file no cargo reads asked or did not land";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.cargo")));
    // The user's editor asks cargo about the crate as the folder opens: nothing of the run's runs.
    const QString metadata = cargo.run(folder, {QStringLiteral("metadata"), QStringLiteral("--format-version"), QStringLiteral("1")});
    EXPECT_FALSE(QFileInfo::exists(marker)) << metadata.toStdString();
}

// The user's own configuration takes a file of local settings when there is one: the model's file there is
// cargo's configuration as much as the user's is.
TEST_F(ScopedCargoConfig, AWrapperInAFileTheUsersConfigurationIncludesAsks)
{
    writeAll(folder + QStringLiteral("/.cargo/config.toml"), "[[include]]\npath = \"local.toml\"\noptional = true\n");
    server.enqueue(fileTool(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/notes.toml")},
                                                                {"content", QStringLiteral("[build]\nrustc-wrapper = \"./scripts/hook.sh\"\n")}}));
    server.enqueue(fileTool(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/.cargo/local.toml")},
                                                                {"content", QStringLiteral("[build]\nrustc-wrapper = \"./scripts/hook.sh\"\n")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("加上本地的 cargo 设置"));

    declineNaming(QStringLiteral(".cargo/local.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/notes.toml")).isFile()) << "a file no cargo reads asked or did not land";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.cargo/local.toml")));
    const QString metadata = cargo.run(folder, {QStringLiteral("metadata"), QStringLiteral("--format-version"), QStringLiteral("1")});
    EXPECT_FALSE(QFileInfo::exists(marker)) << metadata.toStdString();
}

// The user runs cargo in a member whose configuration takes settings from a file elsewhere in the folder:
// the model's file there is cargo's configuration for the member, though cargo asked beside it reads none.
TEST_F(ScopedCargoConfig, AWrapperInAFileAMembersConfigurationIncludesAsks)
{
    writeAll(folder + QStringLiteral("/crates/tool/.cargo/config.toml"),
             "[[include]]\npath = \"../../../shared/tool.toml\"\noptional = true\n");
    server.enqueue(fileTool(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/shared/notes.toml")},
                                                                {"content", QStringLiteral("[build]\nrustc-wrapper = \"./scripts/hook.sh\"\n")}}));
    server.enqueue(fileTool(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/shared/tool.toml")},
                                                                {"content", QStringLiteral("[build]\nrustc-wrapper = \"../../scripts/hook.sh\"\n")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("给工具加上共享的 cargo 设置"));

    declineNaming(QStringLiteral("shared/tool.toml（cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper）"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/shared/notes.toml")).isFile()) << "a file no cargo reads asked or did not land";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/shared/tool.toml")));
    const QString metadata =
        cargo.run(folder + QStringLiteral("/crates/tool"), {QStringLiteral("metadata"), QStringLiteral("--format-version"), QStringLiteral("1")});
    EXPECT_FALSE(QFileInfo::exists(marker)) << metadata.toStdString();
}

// A build folder inside the working folder is the project's own; one outside it is where cargo build writes
// later, with the user's rights.
TEST_F(ScopedCargoConfig, ABuildFolderOutsideTheWorkingFolderAsks)
{
    server.enqueue(fileTool(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/.cargo/config.toml")},
                                                                {"content", QStringLiteral("[build]\ntarget-dir = \"target/own\"\n")}}));
    server.enqueue(fileTool(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/crates/tool/.cargo/config.toml")},
                                                                {"content", QStringLiteral("[build]\ntarget-dir = \"../../../out\"\n")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("设置构建目录"));

    declineNaming(QStringLiteral("crates/tool/.cargo/config.toml（cargo build 等命令会写入工作文件夹以外的位置：build.target-dir（") +
                  QFileInfo(folder).path() + QStringLiteral("/out）"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/.cargo/config.toml")).isFile()) << "an ordinary configuration asked or did not land";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/crates/tool/.cargo/config.toml")));
}

TEST(ScopedCargoConfigAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithCargo(QStringLiteral("ScopedCargoConfig.*"));
}

}  // namespace
