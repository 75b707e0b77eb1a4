/*
 * Drives the engine settings dock through detection, installing, attaching and removal, and checks
 * row states, notices and saved connections. In most tests a shared Fakes object stands behind the
 * dock's two operations: a test fills its records, may close a gate to hold a call halfway, and
 * spins the event loop until the dock or the installer reports that it is done. Running installs
 * are tracked per engine outside the dock, so the tests wait on engineinstall::isInstalling rather
 * than on a dock that may be gone. The last test uses the standard operations instead.
 */
#include "base/Async.h"
#include "SettingsTestSupport.h"

#include "base/OneShotWait.h"
#include "engines/EngineInstaller.h"
#include "ui/integrity/IntegrityCheckButton.h"
#include "ui/settings/OfficialEngineDock.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using E = OfficialCLIEngine;
using State = OfficialEngineDock::RowState;
using settingstest::spinUntil;

// Injected detection and installer: fixed records, counted calls, an installer held open until released.
struct Fakes {
    // Read when a detection finishes, not when it starts, so a test can change the answer while a
    // call is held.
    QList<CLIInstallation> records;
    int discovers = 0;
    int installs = 0;
    // An empty gate lets the call finish without waiting. A test must fill it before the call
    // starts for it to hold anything.
    std::optional<OneShotWait<bool>> installGate;
    std::optional<OneShotWait<bool>> discoverGate;
};

// The shared pointer is taken by value so that the suspended coroutine keeps the fakes alive by
// itself, even after the dock that started it is destroyed.
QCoro::Task<QList<CLIInstallation>> fakeDiscover(std::shared_ptr<Fakes> fakes)
{
    // Counted before the wait, so a call that is still held already shows in the count.
    ++fakes->discovers;
    if (fakes->discoverGate)
        co_await fakes->discoverGate->wait();
    QList<CLIInstallation> records = fakes->records;
    co_return records;
}

QCoro::Task<> fakeInstall(std::shared_ptr<Fakes> fakes)
{
    ++fakes->installs;
    if (fakes->installGate)
        co_await fakes->installGate->wait();
}

// An installer that fails with something other than a std::exception.
QCoro::Task<> oddInstall(OfficialCLIEngine)
{
    throw 42;
    // Not reached, but it makes the function a coroutine: the thrown int is then kept in the task
    // and comes out where the task is awaited, not from the call itself.
    co_return;
}

// Each operation holds its own share of the fakes, so one set can serve two docks in turn. The
// cancellation token is ignored: a held detection ends only when its gate opens.
OfficialEngineDock::Operations operations(const std::shared_ptr<Fakes>& fakes)
{
    OfficialEngineDock::Operations ops;
    ops.discover = [fakes](CancellationToken) { return fakeDiscover(fakes); };
    ops.install = [fakes](OfficialCLIEngine) { return fakeInstall(fakes); };
    return ops;
}

// The first two flags decide whether the path and the version are present at all. An installed
// claude, for example, gets the path /bin/claude, which a row's tooltip is later compared with.
CLIInstallation rec(E engine, bool installed, bool versioned, bool ready, QStringList models = {})
{
    return CLIInstallation{engine, installed ? std::optional<QString>("/bin/" + officialengine::rawName(engine)) : std::nullopt,
                           versioned ? std::optional<QString>("1.0.0") : std::nullopt, ready, std::move(models)};
}

// A missing label gives an empty string, so the comparison fails with a readable message instead
// of crashing on a null pointer.
QString statusText(OfficialEngineDock& dock, E engine)
{
    auto* pill = dock.findChild<QLabel*>("EngineStatus-" + officialengine::rawName(engine));
    return pill ? pill->text() : QString();
}

}  // namespace

TEST(OfficialEngineDock, RowStatesAndBadge)
{
    settingstest::Models models;
    // The address still counts as grok's despite the outer spaces and capitals, while the trailing
    // slash in the next one keeps it from counting as muse's. Hence grok ends up attached and muse
    // merely ready.
    models.add("Mine", "  TAMSEL-CLI://GROK ", {"grok-4.6"});
    models.add("Not muse", "tamsel-cli://muse/", {});
    auto fakes = std::make_shared<Fakes>();
    // Closed before the dock is built, because building it starts the first detection.
    fakes->discoverGate.emplace();
    // Three records, gemini, grok and muse, have the ready flag, which gives the badge 3 / 8. The
    // badge counts ready engines whether or not they are attached.
    fakes->records = {rec(E::codex, false, false, false),     rec(E::claude, true, false, false),
                      rec(E::antigravity, true, true, false), rec(E::gemini, true, true, true, {"auto"}),
                      rec(E::grok, true, true, true),         rec(E::muse, true, true, true),
                      rec(E::qwen, false, false, false),      rec(E::kimi, false, false, false)};
    OfficialEngineDock dock(models.connections, models.selection, false, operations(fakes));
    dock.show();
    // Before the first result: every row detecting, nothing ready.
    EXPECT_TRUE(dock.busy());
    EXPECT_EQ(dock.badge(), "已就绪 0 / 8");
    for (E engine : officialengine::allCases())
        EXPECT_EQ(dock.state(engine), State::detecting);
    fakes->discoverGate->complete(true);
    ASSERT_TRUE(spinUntil([&] { return !dock.busy(); }));
    EXPECT_EQ(dock.badge(), "已就绪 3 / 8");
    EXPECT_EQ(dock.findChild<QLabel*>("OfficialEngineBadge")->text(), "已就绪 3 / 8");

    dock.setExpanded(true);
    // State and label are checked separately because they do not map one to one. Both gemini and
    // muse are in the ready state, but gemini offers a model and reads as attachable, while muse
    // has an empty model list and shows the same words as the attached grok.
    struct Row {
        E engine;
        State state;
        const char* status;
    } rows[] = {
        {E::codex, State::notInstalled, "未安装"},   {E::claude, State::versionUnknown, "版本待检查"},
        {E::antigravity, State::awaitingLogin, "待官方登录"}, {E::gemini, State::ready, "可接入"},
        {E::grok, State::attached, "已就绪"},        {E::muse, State::ready, "已就绪"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(officialengine::rawName(row.engine).toStdString());
        EXPECT_EQ(dock.state(row.engine), row.state);
        EXPECT_EQ(statusText(dock, row.engine), row.status);
    }
    EXPECT_TRUE(dock.findChild<QPushButton*>("InstallCLI-codex"));
    EXPECT_TRUE(dock.findChild<QPushButton*>("AttachCLI-gemini"));
    EXPECT_FALSE(dock.findChild<QPushButton*>("AttachCLI-grok"));
    // The check-up sits only on an attached, ready engine.
    EXPECT_TRUE(dock.findChild<QWidget*>("EngineRow-grok")->findChild<IntegrityCheckButton*>());
    EXPECT_FALSE(dock.findChild<QWidget*>("EngineRow-gemini")->findChild<IntegrityCheckButton*>());
    // The tooltip of an engine that is not installed is its install command; that of an installed
    // one is the path found.
    EXPECT_EQ(dock.findChild<QWidget*>("EngineRow-codex")->toolTip(),
              "npm install -g --prefix " + models.home.path() + "/.local @openai/codex --no-fund --no-audit");
    EXPECT_EQ(dock.findChild<QWidget*>("EngineRow-claude")->toolTip(), "/bin/claude");
}

// "一键安装" installs nothing by itself: a card names the exact command, and
// only its "安装" runs it, into the user's own prefix (a fake npm records
// what it was asked).
TEST(OfficialEngineDock, TheInstallButtonShowsTheCommandOnACardFirst)
{
    settingstest::Models models;
    const QString npm = models.home.writeFile(QStringLiteral(".local/bin/npm"),
                                              "#!/bin/sh\necho \"$*\" >> \"$HOME/npm.log\"\n");
    // Without the owner's execute bit the script could not be started as a program.
    QFile::setPermissions(npm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto fakes = std::make_shared<Fakes>();
    fakes->records = {rec(E::codex, false, false, false)};
    OfficialEngineDock::Operations ops = operations(fakes);
    // Only the installer is the real one; detection stays faked, so the result does not depend on
    // what the machine has installed.
    ops.install = OfficialEngineDock::Operations::standard().install;
    OfficialEngineDock dock(models.connections, models.selection, true, ops);
    dock.show();
    ASSERT_TRUE(spinUntil([&] { return !dock.busy(); }));
    const QString command = "npm install -g --prefix " + models.home.path() + "/.local @openai/codex --no-fund --no-audit";
    const QString log = models.home.path() + "/npm.log";

    // A failed assertion in here leaves only the lambda, not the test. Events are processed after
    // the click so that queued work it caused has run before the next check.
    auto press = [&](const char* name) {
        auto* button = dock.findChild<QPushButton*>(name);
        ASSERT_TRUE(button) << name;
        button->click();
        QCoreApplication::processEvents();
    };
    press("InstallCLI-codex");
    auto* card = dock.findChild<QWidget*>("EngineInstallCard");
    ASSERT_TRUE(card);
    QStringList texts;
    // The texts of all labels are joined, so the check holds whichever label on the card carries
    // the command.
    for (QLabel* label : card->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.join(u'\n').contains(command)) << texts.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(log));

    press("EngineInstallCancel");
    EXPECT_FALSE(dock.findChild<QWidget*>("EngineInstallCard"));
    EXPECT_FALSE(dock.pendingInstall());
    EXPECT_FALSE(QFile::exists(log));

    press("InstallCLI-codex");
    press("EngineInstallConfirm");
    ASSERT_TRUE(spinUntil([&] { return !engineinstall::isInstalling(E::codex); }));
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The log holds the arguments without the program name, so the four characters of "npm " are
    // dropped from the expected command; trimming removes the newline that echo adds.
    EXPECT_EQ(QString::fromUtf8(written.readAll()).trimmed(), command.mid(4));
    EXPECT_FALSE(dock.findChild<QWidget*>("EngineInstallCard"));
}

TEST(OfficialEngineDock, AnInstallOutlivesARebuiltDock)
{
    settingstest::Models models;
    auto fakes = std::make_shared<Fakes>();
    fakes->records = {rec(E::codex, false, false, false), rec(E::claude, true, true, true)};
    fakes->installGate.emplace();
    // The gate is already closed here, so the install started below stays unfinished while this
    // dock is destroyed and a second one is built.
    auto first = std::make_unique<OfficialEngineDock>(models.connections, models.selection, true, operations(fakes));
    ASSERT_TRUE(spinUntil([&] { return !first->busy(); }));
    first->install(E::codex);
    EXPECT_EQ(first->state(E::codex), State::installing);
    EXPECT_EQ(first->notice(), "正在通过官方渠道安装 OpenAI Codex…");
    first.reset();

    OfficialEngineDock second(models.connections, models.selection, true, operations(fakes));
    ASSERT_TRUE(spinUntil([&] { return !second.busy(); }));
    // Detection has just reported codex as not installed, but a running job takes precedence over
    // the record when the state is worked out.
    EXPECT_EQ(second.state(E::codex), State::installing);
    second.install(E::codex);  // ignored: the first installer still runs
    EXPECT_EQ(fakes->installs, 1);
    EXPECT_FALSE(second.notice());

    // Both records change before the gate opens. If the second dock wrongly took in the result of
    // the first dock's job, codex would show as awaiting login and claude as not installed.
    fakes->records = {rec(E::codex, true, true, false), rec(E::claude, false, false, false)};
    fakes->installGate->complete(true);
    ASSERT_TRUE(spinUntil([&] { return !engineinstall::isInstalling(E::codex); }));
    // The finished job belonged to the gone dock: this one keeps what it detected.
    EXPECT_EQ(second.state(E::codex), State::notInstalled);

    // A job of a living dock replaces only its engine's record.
    fakes->installGate.reset();
    // With the gate removed, this install finishes without being released by hand.
    second.install(E::codex);
    ASSERT_TRUE(spinUntil([&] { return !engineinstall::isInstalling(E::codex); }));
    EXPECT_EQ(second.state(E::codex), State::awaitingLogin);
    // The fake records have listed claude as not installed since the change above, yet its row
    // stays ready, because only the codex record was taken from the new detection.
    EXPECT_EQ(second.state(E::claude), State::ready);
    EXPECT_EQ(second.notice(), "OpenAI Codex 安装完成，请点击「官方登录」完成授权。");

    // Installed but still not found.
    fakes->records = {rec(E::qwen, false, false, false)};
    second.install(E::qwen);
    ASSERT_TRUE(spinUntil([&] { return !engineinstall::isInstalling(E::qwen); }));
    EXPECT_EQ(second.notice(), "未检测到 Qwen Code 可执行文件，请检查安装路径并重新检测。");
}

TEST(OfficialEngineDock, AnInstallerFailingInAnyWayEndsItsJob)
{
    settingstest::Models models;
    auto fakes = std::make_shared<Fakes>();
    fakes->records = {rec(E::gemini, false, false, false)};
    OfficialEngineDock::Operations ops = operations(fakes);
    ops.install = oddInstall;
    OfficialEngineDock dock(models.connections, models.selection, true, ops);
    ASSERT_TRUE(spinUntil([&] { return !dock.busy(); }));
    dock.install(E::gemini);
    ASSERT_TRUE(spinUntil([&] { return !engineinstall::isInstalling(E::gemini); }));
    // A thrown int carries no message, so the notice falls back to the general text. The job must
    // still be cleared, or the row would stay in the installing state.
    EXPECT_EQ(dock.notice(), "未知错误。");
    EXPECT_EQ(dock.state(E::gemini), State::notInstalled);
}

TEST(OfficialEngineDock, AttachSyncRemoveAndCopy)
{
    settingstest::Models models;
    auto fakes = std::make_shared<Fakes>();
    fakes->records = {rec(E::claude, true, true, true, {"sonnet", "opus"})};
    OfficialEngineDock dock(models.connections, models.selection, true, operations(fakes));
    ASSERT_TRUE(spinUntil([&] { return !dock.busy(); }));

    // The record passed in decides, not the one the dock detected: this one is not ready although
    // the detected one is, so the call is refused and nothing is saved.
    dock.connectEngine(rec(E::claude, true, true, false), std::nullopt);
    EXPECT_EQ(dock.notice(), "请先完成本机引擎的官方登录。");
    EXPECT_TRUE(models.connections.items().isEmpty());

    dock.findChild<QPushButton*>("AttachCLI-claude")->click();
    ASSERT_EQ(models.connections.items().size(), 1);
    APIConnection attached = models.connections.items().first();
    EXPECT_EQ(attached.name, "Claude Code");
    EXPECT_EQ(attached.baseURL, "tamsel-cli://claude");
    EXPECT_EQ(attached.models, QStringList({"sonnet", "opus"}));
    EXPECT_EQ(dock.notice(), "Claude Code 已接入 · 已启用 2 个模型，可在输入框切换。");
    EXPECT_EQ(dock.state(E::claude), State::attached);

    // Sync appends, keeps settings, and counts the enabled models.
    attached.name = "Renamed";
    // Switches sonnet off. The sync below must keep that: sonnet and opus joined with opus and
    // haiku give three models without a duplicate, of which two are enabled.
    attached.modelSettings = QMap<QString, ConnectionModelSettings>{{"sonnet", ConnectionModelSettings{"", "", false}}};
    async::runBlocking(models.connections.save(attached, std::nullopt));
    // Passing the existing connection makes this an update that keeps the new name; with nullopt,
    // as in the refused call above, there is no connection to update.
    dock.connectEngine(rec(E::claude, true, true, true, {"opus", "haiku"}), dock.existing(E::claude));
    const APIConnection synced = models.connections.items().first();
    EXPECT_EQ(synced.models, QStringList({"sonnet", "opus", "haiku"}));
    EXPECT_EQ(synced.name, "Renamed");
    EXPECT_EQ(dock.notice(), "Claude Code 已接入 · 已启用 2 个模型，可在输入框切换。");

    dock.remove(E::claude);
    EXPECT_TRUE(models.connections.items().isEmpty());
    EXPECT_EQ(dock.notice(), "已从 Tamsel 移除，原厂登录保持不变。");
    // Removal drops only the connection. The detected record stays, so the row falls back from
    // attached to ready without a new detection.
    EXPECT_EQ(dock.state(E::claude), State::ready);

    // The records hold no entry for qwen: the command depends on the engine and the home folder,
    // not on detection.
    dock.copyInstallCommand(E::qwen);
    const QString qwen = "npm install -g --prefix " + models.home.path() + "/.local @qwen-code/qwen-code --no-fund --no-audit";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), qwen);
    EXPECT_EQ(dock.notice(), "已复制 " + qwen);

    // A script address set in the settings is the one copied.
    models.home.defaults().setValue(engineinstall::Sources::scriptKeyPrefix + "grok", "https://127.0.0.1:8443/cli/install.sh");
    // The dock was built before the address was set, so it must be looked up when the command is
    // copied.
    dock.copyInstallCommand(E::grok);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "curl -fsSL https://127.0.0.1:8443/cli/install.sh | bash");
}

TEST(OfficialEngineDock, ReturningToTheWindowRedetectsOnlyWhenExpandedAndIdle)
{
    settingstest::Models models;
    auto fakes = std::make_shared<Fakes>();
    OfficialEngineDock dock(models.connections, models.selection, false, operations(fakes));
    ASSERT_TRUE(spinUntil([&] { return !dock.busy(); }));
    EXPECT_EQ(fakes->discovers, 1);
    // The signal belongs to QGuiApplication while instance() returns the base type, hence the
    // cast. Emitting it by hand imitates a window switch without needing a real one.
    auto* app = static_cast<QGuiApplication*>(QGuiApplication::instance());
    emit app->applicationStateChanged(Qt::ApplicationActive);  // collapsed
    EXPECT_EQ(fakes->discovers, 1);
    // Expanding alone starts no detection either: the count is still 1 two lines further down.
    dock.setExpanded(true);
    emit app->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(fakes->discovers, 1);
    // Holds the next detection open, so that the second activation finds the dock busy.
    fakes->discoverGate.emplace();
    emit app->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(fakes->discovers, 2);
    emit app->applicationStateChanged(Qt::ApplicationActive);  // busy
    EXPECT_EQ(fakes->discovers, 2);
    fakes->discoverGate->complete(true);
    ASSERT_TRUE(spinUntil([&] { return !dock.busy(); }));
}

// The real detection: the dock shows its rows detecting at once and fills them
// in when the look through the search folders comes back, its late buttons in
// the tab order where the dock stands, not after the widgets that follow it.
TEST(OfficialEngineDock, TheRealDetectionFillsInLaterInTabOrder)
{
    settingstest::Models models;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton("before");
    column->addWidget(before);
    // No operations are passed, so the dock uses its standard ones. It must still return at once,
    // with its rows waiting for the result.
    auto* dock = new OfficialEngineDock(models.connections, models.selection, true);
    column->addWidget(dock);
    EXPECT_TRUE(dock->busy());
    for (E engine : officialengine::allCases())
        EXPECT_EQ(statusText(*dock, engine), "检测中");
    // Created after the dock but before the dock has its late buttons. New widgets join the end of
    // the focus chain by default, so without reordering those buttons would come after this one.
    auto* after = new QPushButton("after");
    column->addWidget(after);
    window.show();
    // Rows made while the window is shown appear once their queued show has run.
    ASSERT_TRUE(spinUntil([&] {
        // The install button belongs to an engine that was not found, so this test needs search
        // folders without codex.
        const auto* install = dock->findChild<QPushButton*>("InstallCLI-codex");
        return !dock->busy() && install && install->isVisible();
    }));

    const QString codex = "npm install -g --prefix " + models.home.path() + "/.local @openai/codex --no-fund --no-audit";
    EXPECT_EQ(dock->state(E::codex), State::notInstalled);
    EXPECT_EQ(dock->findChild<QWidget*>("EngineRow-codex")->toolTip(), codex);
    EXPECT_EQ(dock->findChild<QPushButton*>("InstallCLI-codex")->toolTip(), codex);

    QStringList order;
    // The focus chain is a ring, so the walk ends on coming back to the start. Hidden widgets and
    // those that Tab skips are left out, as a user would not meet them.
    for (QWidget* at = before->nextInFocusChain(); at && at != before; at = at->nextInFocusChain())
        if (at->isVisible() && (at->focusPolicy() & Qt::TabFocus))
            order << (at == after ? "after" : dock->isAncestorOf(at) ? "dock" : "other");
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), "dock") << order.join(QLatin1Char(',')).toStdString();
    // If "after" were missing, indexOf would give -1, which cannot equal the last index of a list
    // that is not empty.
    EXPECT_EQ(order.indexOf("after"), order.size() - 1) << order.join(',').toStdString();
}
