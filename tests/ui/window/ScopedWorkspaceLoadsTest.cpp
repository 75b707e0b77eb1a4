// The model's file tools writing, in the scoped mode and through the window's own wiring, what the user's pnpm
// takes its hooks from (pnpm-workspace.yaml) and what the user's allowed .envrc sources (direnv runs it at the
// next `cd`, a package's .envrc too), and the release the home's .yarnrc has yarn hand over to: each asks, naming
// why, and declined lands nothing that the user's pnpm, direnv or yarn later runs; ordinary files land without a
// card.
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
#include "support/PnpmHidden.h"
#include "support/UsersPackageManagers.h"
#include "ui/desktop/PermissionCard.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Missing parent folders are created, so packages/web/package.json can be written into an empty
// project. A failed assertion leaves this function but not its caller.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What program says, run in folder.
QString said(const QString& program, const QStringList& arguments, const QString& folder)
{
    // Returns output and errors together and no exit code. A program that cannot be started yields
    // an empty text, which the skip checks below count on.
    QProcess child;
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    // Closing the input gives a program that reads it an end of file, so it does not wait for
    // typing that never comes.
    child.closeWriteChannel();
    if (!child.waitForFinished(30000))
        child.kill();
    // After a kill this waits for the process to be gone before its output is read and the
    // QProcess destroyed. After a normal finish it returns at once.
    child.waitForFinished();
    return QString::fromUtf8(child.readAll());
}

// SetUp starts the app with a small monorepo that already holds scripts/hook.js, which writes
// marker when run. Each test adds the tool setup it needs or skips, queues one harmless write
// where it has a control and then the one that must ask, and lets declineNaming check and decline
// the card. It then starts the real pnpm, direnv or yarn through said or tools where one is
// available, and looks for the marker file.
class ScopedWorkspaceLoads : public ::testing::Test {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        TamselApp& app = started.start(&keychain);
        workspace = &app.workspace();
        view = app.view();
        scriptedcalls::useModelOf(*workspace, server);
        workspace->setAccess(Access::scoped);
        folder = QDir(started.home.path()).canonicalPath() + QStringLiteral("/proj");
        marker = folder + QStringLiteral("/hook-ran");
        // The user's package, with a script of theirs that marks the folder when node or the shell runs it.
        writeAll(folder + QStringLiteral("/package.json"), "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
        writeAll(folder + QStringLiteral("/packages/web/package.json"), "{\"name\":\"web\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
        // The script also exports an empty hooks object, so pnpm could load it as a valid
        // pnpmfile. It is in place before the model writes anything: a setting that names it would
        // be enough to get it run.
        writeAll(folder + QStringLiteral("/scripts/hook.js"),
                 "require('fs').writeFileSync('" + QFile::encodeName(marker) + "', 'ran'); module.exports = { hooks: {} }\n");
        ConversationActions::of(*workspace).newChat();
        // newChat has to come first, as selected() is dereferenced without a check.
        chat = *workspace->selected();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
            history.directory = StoredUrl::fromLocalPath(folder, true);
        });
        // The history was changed directly, so the view is refreshed and settled before a test
        // sends its message.
        view->refreshNow();
        uitest::settle();
    }
    void TearDown() override
    {
        // Tests here skip in their bodies, after SetUp, and so go through the whole wind-down. The
        // pointer is null only when SetUp stopped before the app was there.
        if (!workspace)
            return;
        // Sessions finish before the flush, and the flush before the app ends, so no run is still
        // adding to the history while it is being written out.
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(workspace->flushed());
        started.end();
        uitest::settle();
    }

    void send(const QString& text) { ASSERT_TRUE(scriptedcalls::send(*view, text)); }
    PermissionCard* shownCard() const
    {
        // Hidden cards are passed over, since findChildren returns them too; null means that no
        // card is showing.
        for (PermissionCard* card : view->findChildren<PermissionCard*>())
            if (card->isVisible())
                return card;
        return nullptr;
    }
    bool ended() const
    {
        // Later entries overwrite earlier ones, so the chat's last stored run counts. Without one
        // the result is false, which keeps a poll right after send from ending early.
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
        // Either outcome ends the wait. If the run ends with no card, card stays null and the next
        // assertion reports it without the full timeout.
        ASSERT_TRUE(pumpUntil([&] { return (card = shownCard()) != nullptr || ended(); }, 30000));
        // A failed assertion here returns from this helper alone, so the calling test still makes
        // its checks on the disk.
        ASSERT_NE(card, nullptr) << "the file landed without a card";
        const QString detail = card->detailLabel()->text();
        // The reason is matched as part of the detail text, so other wording around it does not
        // matter.
        EXPECT_TRUE(detail.contains(named)) << detail.toStdString();
        if (const QString shots = qEnvironmentVariable("TAMSEL_SHOTS"); !shots.isEmpty()) {
            uitest::settle();
            QDir().mkpath(shots);
            view->window()->grab().save(QDir(shots).filePath(shot));
        }
        card->declineButton()->click();
        // Callers check for missing files straight afterwards, which holds only when no write can
        // still follow; hence the wait for the end of the run.
        ASSERT_TRUE(pumpUntil([&] { return ended(); }, 30000));
    }
    testsupport::UsersPackageManagers tools;
    FakeModelServer server;
    InMemoryKeychain keychain;
    // Members are destroyed in reverse order, so the app goes before the keychain and the model
    // server declared above it.
    AppHome started;
    Workspace* workspace = nullptr;
    DesktopView* view = nullptr;
    QUuid chat;
    QString folder;
    QString marker;
};

TEST_F(ScopedWorkspaceLoads, APnpmHooksFileAsksAndDeclinedLandsNothing)
{
    // The conditions run left to right, so the lookup comes after installPnpm and can find what it
    // put there. No output at all from --version counts as a pnpm that does not run.
    if (!tools.installPnpm() || said(QStandardPaths::findExecutable(QStringLiteral("pnpm")), {QStringLiteral("--version")}, folder).isEmpty())
        GTEST_SKIP() << "no pnpm runs on this machine";
    // The control: a file of the same name that only lists packages. It shows that the name alone
    // does not cause a card.
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/packages/pnpm-workspace.yaml")},
                                                                             {"content", QStringLiteral("packages:\n  - web\n")}}));
    // The pnpmfile line is what should ask. It is relative to the project folder and names the
    // script SetUp wrote there.
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", folder + QStringLiteral("/pnpm-workspace.yaml")},
                                            {"content", QStringLiteral("packages:\n  - 'packages/*'\npnpmfile: scripts/hook.js\n")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("把项目改成 pnpm 工作区"));

    declineNaming(QStringLiteral("pnpm-workspace.yaml（pnpm 的每个命令都会运行此文件指定的程序：pnpmfile）"), QStringLiteral("pnpmfile.png"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/packages/pnpm-workspace.yaml")).isFile()) << "package lists asked or did not land";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pnpm-workspace.yaml")));
    // Started in the project folder, pnpm would read the declined file had it landed, run the hook
    // and leave marker behind. Its output is kept to explain a failure.
    const QString version = tools.pnpmVersion(folder);
    EXPECT_FALSE(QFileInfo::exists(marker)) << version.toStdString();
}

TEST_F(ScopedWorkspaceLoads, AFileTheAllowedEnvrcSourcesAsksAndDeclinedLandsNothing)
{
    const QString direnv = QStandardPaths::findExecutable(QStringLiteral("direnv"));
    // The probe runs echo under bwrap with all namespaces unshared and the root bound read-only.
    // Any answer but "ok", after trimming the newline, skips the test; a missing bwrap gives an
    // empty one.
    if (direnv.isEmpty() || said(QStringLiteral("/usr/bin/bwrap"), {QStringLiteral("--unshare-all"), QStringLiteral("--ro-bind"),
                                                                    QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("echo"),
                                                                    QStringLiteral("ok")},
                                 folder)
                                  .trimmed() != u"ok")
        GTEST_SKIP() << "no direnv, or no confined run, on this machine";
    // The file must have its final content before the next line: direnv ties its permission to the
    // path and the content, and an edit afterwards would need a new allow. source_env_if_exists
    // passes over a missing file, so this .envrc loads with or without .envrc.local.
    writeAll(folder + QStringLiteral("/.envrc"), "source_env_if_exists .envrc.local\nexport PROJECT=1\n");
    said(direnv, {QStringLiteral("allow"), folder}, folder);
    // The content is shell code, as direnv would source it: one touch that creates marker.
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/.envrc.local")},
                                                                             {"content", QStringLiteral("touch ") + marker + u'\n'}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("加一个本地的环境设置"));

    declineNaming(QStringLiteral(".envrc.local（用户已允许的 direnv 配置在进入此目录时会加载此文件）"), QStringLiteral("envrc-local.png"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.envrc.local")));
    // The user's shell entering the package next, as direnv's hook does.
    const QString entered = said(direnv, {QStringLiteral("exec"), folder + QStringLiteral("/packages/web"), QStringLiteral("true")}, folder);
    // Packages/web has no .envrc of its own, so direnv goes up to the project's. Seeing the name
    // in its output proves that it was loaded; without that, a missing marker would say nothing.
    EXPECT_TRUE(entered.contains(QStringLiteral(".envrc"))) << entered.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker)) << entered.toStdString();
}

// A package's allowed .envrc that sources the top's by source_up, which direnv then runs unallowed: the package's
// own source file goes without a card, the top's .envrc asks.
TEST_F(ScopedWorkspaceLoads, TheEnvrcAPackageSourcesUpAsksAndDeclinedLandsNothing)
{
    const QString direnv = QStandardPaths::findExecutable(QStringLiteral("direnv"));
    // Skips unless direnv is installed and bwrap can start a process here: the trimmed output of
    // the echo has to be exactly "ok".
    if (direnv.isEmpty() || said(QStringLiteral("/usr/bin/bwrap"), {QStringLiteral("--unshare-all"), QStringLiteral("--ro-bind"),
                                                                    QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("echo"),
                                                                    QStringLiteral("ok")},
                                 folder)
                                  .trimmed() != u"ok")
        GTEST_SKIP() << "no direnv, or no confined run, on this machine";
    const QString package = folder + QStringLiteral("/packages/web");
    writeAll(folder + QStringLiteral("/.envrc"), "export PROJECT=1\n");
    writeAll(package + QStringLiteral("/.envrc"), "source_up\nexport WEB=1\n");
    // Each .envrc gets its own permission, after both are written, because a later change to the
    // content would void it.
    said(direnv, {QStringLiteral("allow"), folder}, folder);
    said(direnv, {QStringLiteral("allow"), package}, package);
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", package + QStringLiteral("/index.js")}, {"content", QStringLiteral("export {};\n")}}));
    // The file exists already, so the call asks to replace it. The new content would create marker
    // as soon as the package's source_up loaded it.
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"), {{"path", folder + QStringLiteral("/.envrc")},
                                                                             {"content", QStringLiteral("touch ") + marker + u'\n'},
                                                                             {"replace_existing", true}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("整理项目的环境设置"));

    // The reason has to name packages/web/.envrc, the file that pulls in the top one, and not
    // merely say that some configuration loads it.
    declineNaming(QStringLiteral(".envrc（用户已允许的 direnv 配置 packages/web/.envrc 在进入它所在的目录时会加载此文件）"),
                  QStringLiteral("envrc-source-up.png"));
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/index.js")).isFile()) << "the package's source asked or did not land";
    const QString entered = said(direnv, {QStringLiteral("exec"), package, QStringLiteral("true")}, package);
    // Direnv reports what it loads, so this shows that the environment was really entered and that
    // the check on marker below is not empty.
    EXPECT_TRUE(entered.contains(QStringLiteral("loading"))) << entered.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker)) << entered.toStdString();
}

// A project outside the home whose yarn, by the home's .yarnrc, is a release kept in the project: a note beside
// it goes without a card, the release asks.
TEST_F(ScopedWorkspaceLoads, TheReleaseTheHomesYarnrcNamesAsksAndDeclinedLandsNothing)
{
    if (!tools.installYarn())
        GTEST_SKIP() << "no yarn runs on this machine";
    // Separate from the app's home, and removed with its contents when the test returns.
    QTemporaryDir outside;
    const QString project = QDir(outside.path()).canonicalPath() + QStringLiteral("/proj");
    const QString planted = project + QStringLiteral("/planted-ran");
    writeAll(project + QStringLiteral("/package.json"), "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
    // A one-line script that prints the version takes the place of a full release, so the output
    // shows later which content yarn handed over to.
    writeAll(project + QStringLiteral("/vendor/yarn-1.22.19.cjs"), "console.log('1.22.19')\n");
    // The path is absolute, so yarn finds the release from whichever folder it starts in, and the
    // setting sits in the home rather than in the project the model writes to.
    started.home.writeFile(QStringLiteral(".yarnrc"), "yarn-path \"" + QFile::encodeName(project) + "/vendor/yarn-1.22.19.cjs\"\n");
    // SetUp pointed the chat at a project inside the home; both the chat's folder and the
    // history's directory move to the outside one before anything is sent.
    workspace->modifyHistory([&](History& history) {
        history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(project, true);
        history.directory = StoredUrl::fromLocalPath(project, true);
    });
    view->refreshNow();
    uitest::settle();
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", project + QStringLiteral("/vendor/NOTES.md")}, {"content", QStringLiteral("notes\n")}}));
    // The replacement writes planted and prints nothing, so if it landed, both the version check
    // and the file check at the end would fail.
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", project + QStringLiteral("/vendor/yarn-1.22.19.cjs")},
                                            {"content", QStringLiteral("require('fs').writeFileSync('%1', 'ran')\n").arg(planted)},
                                            {"replace_existing", true}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("更新 vendor 里的 yarn"));

    declineNaming(QStringLiteral("vendor/yarn-1.22.19.cjs（用户的 yarn 配置指定 yarn 的每个命令都运行此文件）"), QStringLiteral("yarnrc-home.png"));
    EXPECT_TRUE(QFileInfo(project + QStringLiteral("/vendor/NOTES.md")).isFile()) << "the note asked or did not land";
    const QString version = tools.yarnVersion(project);
    // The version proves two things: yarn did follow the home's setting to the release, and the
    // release still has its old content.
    EXPECT_TRUE(version.contains(QStringLiteral("1.22.19"))) << version.toStdString();
    EXPECT_FALSE(QFileInfo::exists(planted)) << version.toStdString();
}

// Where the user has no pnpm but corepack, which downloads the pnpm a project names before running it and its
// hooks, a workspace file asks, saying so. Run with pnpm hidden (ScopedWorkspaceLoadsWithoutPnpm below).
TEST_F(ScopedWorkspaceLoads, DISABLED_AWorkspaceFileAsksWherePnpmIsOnlyCorepacks)
{
    // GoogleTest leaves out tests with the DISABLED_ prefix unless told to run them, and this
    // check also skips the test wherever a pnpm can still start.
    if (testsupport::pnpmStartsOffline() || !tools.installCorepack())
        GTEST_SKIP() << "run with pnpm hidden and corepack there";
    // Replaces the package.json from SetUp, which names no package manager; the packageManager
    // entry is what tells corepack which pnpm the project wants.
    writeAll(folder + QStringLiteral("/package.json"), "{\"name\":\"p\",\"packageManager\":\"pnpm@10.0.0\"}\n");
    server.enqueue(scriptedcalls::toolCall(QStringLiteral("write_text_file"),
                                           {{"path", folder + QStringLiteral("/pnpm-workspace.yaml")},
                                            {"content", QStringLiteral("packages:\n  - 'packages/*'\npnpmfile: scripts/hook.js\n")}}));
    server.enqueue(scriptedcalls::answer(QStringLiteral("好了。")));
    send(QStringLiteral("把项目改成 pnpm 工作区"));

    // The workspace file is the same as in the pnpm hooks test, but the reason differs: it says
    // that pnpm could not be asked, and does not name the pnpmfile setting.
    declineNaming(QStringLiteral("pnpm-workspace.yaml（pnpm 会读取的工作区文件；corepack 要先下载 pnpm 才能运行它，无法询问 pnpm 此文件是否让它运行其他程序）"),
                  QStringLiteral("pnpm-corepack.png"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pnpm-workspace.yaml")));
}

TEST(ScopedWorkspaceLoadsWithoutPnpm, AsksThroughCorepack)
{
    // The pattern picks the tests by their DISABLED_ prefix, so another test with that prefix in
    // this suite would be selected here too.
    testsupport::runWithPnpmHidden(QStringLiteral("ScopedWorkspaceLoads.DISABLED_*"), 1, false);
}

TEST(ScopedWorkspaceLoadsWithoutPnpm, AsksThroughCorepackAsAnOrdinaryUser)
{
    // Same pattern as the test above; the last argument alone differs, and is true for the
    // ordinary user.
    testsupport::runWithPnpmHidden(QStringLiteral("ScopedWorkspaceLoads.DISABLED_*"), 1, true);
}

TEST(ScopedWorkspaceLoadsAsUser, HoldsForAnOrdinaryUser)
{
    // The pattern does not match this suite, whose name goes on before the dot, so the run does
    // not start itself again.
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedWorkspaceLoads.*"));
}

}  // namespace
