#include "base/Async.h"
#include "../UiTestSupport.h"

#include "base/Json.h"
#include "mcp/MCPTools.h"
#include "platform/KeychainAdvice.h"
#include "platform/KeychainStatus.h"
#include "platform/KeychainThread.h"
#include "platform/SecretServiceKeychain.h"
#include "provider/ConnectionError.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "support/AppHome.h"
#include "support/ChatChunk.h"
#include "support/ChildTestRun.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/TamselApp.h"
#include "ui/customize/MCPSettings.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/composer/KeychainWaitNote.h"
#include "ui/window/ChatColumn.h"
#include "ui/settings/CredentialDrawer.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/RelayQuotaMonitor.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/settings/SettingsPage.h"
#include "ui/window/DesktopView.h"
#include "ui/window/SettingsSheet.h"

#include <functional>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMenuBar>
#include <QMessageBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

const QString prompterName = QStringLiteral("org.tamsel.TestPrompter");

// The keyring daemon's prompter (GNOME_KEYRING_TEST_PROMPTER names it): it
// takes the unlock prompt and answers only when the test says so, the way a
// user leaves the password dialog open.
class HeldPrompter : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.keyring.internal.Prompter")

public:
    int begun = 0;
    int performed = 0;

    // "no" is the dialog's cancel button.
    void answer(const QString& reply)
    {
        QDBusMessage ready = QDBusMessage::createMethodCall(m_daemon, m_callback.path(),
                                                            QStringLiteral("org.gnome.keyring.internal.Prompter.Callback"),
                                                            QStringLiteral("PromptReady"));
        ready << reply << QVariantMap() << QString();
        QDBusPendingCallWatcher* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ready), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher] {
            EXPECT_FALSE(watcher->isError()) << watcher->error().message().toStdString();
            watcher->deleteLater();
        });
    }

public slots:
    void BeginPrompting(const QDBusObjectPath& callback, const QDBusMessage& message)
    {
        ++begun;
        m_daemon = message.service();
        m_callback = callback;
        QTimer::singleShot(0, this, [this] { answer(QString()); });
    }
    void PerformPrompt(const QDBusObjectPath& callback, const QString&, const QVariantMap&, const QString&,
                       const QDBusMessage& message)
    {
        ++performed;
        m_daemon = message.service();
        m_callback = callback;
    }
    void StopPrompting(const QDBusObjectPath& callback, const QDBusMessage& message)
    {
        QDBusMessage done = QDBusMessage::createMethodCall(message.service(), callback.path(),
                                                           QStringLiteral("org.gnome.keyring.internal.Prompter.Callback"),
                                                           QStringLiteral("PromptDone"));
        QDBusConnection::sessionBus().asyncCall(done);
    }

private:
    QString m_daemon;
    QDBusObjectPath m_callback;
};

bool lockLogin()
{
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusMessage reply = service.call(
        QStringLiteral("Lock"),
        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))}));
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A secret as the Secret Service passes it: (session, parameters, value, content type).
struct ServiceSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ServiceSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ServiceSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// Whether the main thread keeps serving a 5 ms timer (twenty ticks) while
// the keyring waits, and until also holds.
bool windowGoesOn(const std::function<bool()>& also = [] { return true; })
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    return pumpUntil([&] { return ticks >= 20 && also(); });
}

// Unlocks the login keyring with its password, without a prompt: the way
// the user unlocks it elsewhere (a keyring manager) while the prompt is open.
bool unlockLogin()
{
    qDBusRegisterMetaType<ServiceSecret>();
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusMessage opened =
        service.call(QStringLiteral("OpenSession"), QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())));
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
        return false;
    const ServiceSecret password{opened.arguments().at(1).value<QDBusObjectPath>(), QByteArray(),
                                 qgetenv("PW"), QStringLiteral("text/plain")};
    QDBusInterface internal(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"));
    const QDBusMessage unlocked =
        internal.call(QStringLiteral("UnlockWithMasterPassword"),
                      QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))),
                      QVariant::fromValue(password));
    return unlocked.type() == QDBusMessage::ReplyMessage;
}

// The app over a keyring that holds the connection's key and is locked
// again before the window opens, with the prompter held; reportsKeyQuota
// turns on the connection's balance query.
class LockedKeyring {
public:
    explicit LockedKeyring(bool reportsKeyQuota = false)
    {
        TamselApp::applyAppFont();
        registered = QDBusConnection::sessionBus().registerService(prompterName) &&
                     QDBusConnection::sessionBus().registerObject(QStringLiteral("/org/gnome/keyring/Prompter"), &prompter,
                                                                  QDBusConnection::ExportAllSlots);
        // Saved by an earlier start of the app; this one starts knowing no key.
        TamselApp& earlier = started.make();
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("test-model")};
        if (reportsKeyQuota)
            connection.reportsKeyQuota = true;
        async::runBlocking(earlier.workspace().connections().save(connection, QStringLiteral("sk-locked")));
        earlier.workspace().models().use(ModelChoice{connection, QStringLiteral("test-model")});
        async::runBlocking(earlier.workspace().flushed());
        started.end();
        locked = lockLogin();
        started.make();
    }
    ~LockedKeyring() { started.end(); }

    TamselApp& app() { return started.app(); }
    ComposerCard* composer()
    {
        auto* column = app().view()->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
        return column ? column->composer() : nullptr;
    }
    KeychainWaitNote* note() { return app().view()->findChild<KeychainWaitNote*>(QStringLiteral("KeychainWaitNote")); }

    // Starts the app and sends "写一句诗": the send waits on the held prompt
    // while the window's timers go on.
    void sendAndWait()
    {
        startUnprompted();
        if (::testing::Test::HasFatalFailure())
            return;
        sendAndHold();
    }
    void startUnprompted()
    {
        bool paintedUnprompted = false;
        async::runBlocking(app().start());
        ASSERT_TRUE(pumpUntil([&] {
            paintedUnprompted = prompter.begun == 0;
            return app().view()->isVisible() && composer() && composer()->isVisible();
        }));
        EXPECT_TRUE(paintedUnprompted) << "nothing asked to unlock before the window showed";
    }
    // Sends "写一句诗", which waits on the held prompt.
    void sendAndHold()
    {
        ComposerEditor* editor = composer()->editor();
        editor->setFocus();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("写一句诗"));
        QApplication::sendEvent(editor, &typed);
        ASSERT_EQ(app().workspace().draft(), QStringLiteral("写一句诗"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor, &enter);
        ASSERT_TRUE(pumpUntil([&] { return prompter.performed == 1; })) << "the send asks to unlock the keyring";

        ASSERT_TRUE(windowGoesOn([&] { return note() && note()->isVisible(); }))
            << "the window goes on while the keyring waits, and says what it waits for";
        EXPECT_EQ(note()->text(), KeychainWaitNote::message);
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(app().workspace().draft(), QStringLiteral("写一句诗"));
        // A second Enter while the keyring waits sends nothing more.
        QApplication::sendEvent(editor, &enter);
        EXPECT_TRUE(windowGoesOn());
        EXPECT_EQ(prompter.performed, 1);
    }

    HeldPrompter prompter;
    bool registered = false;
    bool locked = false;
    FakeModelServer server;
    AppHome started;
    APIConnection connection;
};

// The child's last line: gtest's verdict, or what a branch that ends its
// process itself prints.
void runInKeyring(const QString& branch, const QByteArray& verdict = "[  PASSED  ] 1 test")
{
    if (!ChildTestRun::keyringInstalled())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_KEYRING_CHILD"), branch);
    child.environment().insert(QStringLiteral("GNOME_KEYRING_TEST_PROMPTER"), prompterName);
    // A branch may end without its destructors: its temporary folders go with this home.
    const QString childTemp = home.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(childTemp));
    child.environment().insert(QStringLiteral("TMPDIR"), childTemp);
    const ChildTestRun::Outcome outcome = child.underSessionBus(true, 120000);
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains(verdict)) << outcome.output.toStdString();
}

// With the login keyring locked, the window opens at once and asks nothing;
// a send waits for the unlock with a note, the window alive; once the
// keyring is unlocked the message goes out with its key.
TEST(LockedKeyring, ASendWaitsForTheUnlockAndThenGoesOutWithTheKey)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") != "unlock") {
        runInKeyring(QStringLiteral("unlock"));
        return;
    }
    LockedKeyring keyring;
    ASSERT_TRUE(keyring.registered && keyring.locked);
    keyring.server.enqueue(FakeResponse::eventStream(
        FakeResponse::sseEvents({testsupport::chunk({{"content", QStringLiteral("你好！")}}), testsupport::chunk({}, "stop")})));
    keyring.sendAndWait();
    if (HasFatalFailure())
        return;

    // Unlocked another way while the prompt is open, then the prompt is closed.
    ASSERT_TRUE(unlockLogin());
    keyring.prompter.answer(QStringLiteral("no"));
    ASSERT_TRUE(pumpUntil([&] { return !keyring.server.requests().isEmpty(); }))
        << keyring.app().workspace().notice().value_or(QString()).toStdString();
    EXPECT_EQ(keyring.server.requests().first().header("authorization"), QByteArray("Bearer sk-locked"));
    EXPECT_TRUE(pumpUntil([&] { return !keyring.note()->isVisible() && keyring.app().workspace().draft().isEmpty(); }));
    EXPECT_FALSE(keyring.app().workspace().notice());
}

// A cancelled unlock says the key could not be read and sends nothing: the
// text stays in the composer.
TEST(LockedKeyring, ACancelledUnlockSaysTheKeyCouldNotBeReadAndSendsNothing)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") != "cancel") {
        runInKeyring(QStringLiteral("cancel"));
        return;
    }
    LockedKeyring keyring;
    ASSERT_TRUE(keyring.registered && keyring.locked);
    keyring.sendAndWait();
    if (HasFatalFailure())
        return;
    const qsizetype conversations = keyring.app().workspace().history().conversations.size();

    keyring.prompter.answer(QStringLiteral("no"));
    ASSERT_TRUE(pumpUntil([&] { return keyring.app().workspace().notice().has_value(); }));
    EXPECT_EQ(*keyring.app().workspace().notice(), ConnectionError::keychainRead(keychainstatus::userCanceled).message());
    EXPECT_TRUE(keyring.app().workspace().notice()->startsWith(QStringLiteral("无法读取")));
    EXPECT_TRUE(keyring.server.requests().isEmpty());
    EXPECT_EQ(keyring.app().workspace().draft(), QStringLiteral("写一句诗"));
    EXPECT_EQ(keyring.app().workspace().history().conversations.size(), conversations);
    EXPECT_FALSE(keyring.note()->isVisible());
}

// A new key saved in the settings while the keyring is locked: the window
// goes on while the unlock prompt waits, the save reads as under way, and a
// cancelled unlock says the key was not saved; the stored key stays.
TEST(LockedKeyring, SavingAKeyWaitsForTheUnlockAndACancelSaysTheKeyWasNotSaved)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") != "save") {
        runInKeyring(QStringLiteral("save"));
        return;
    }
    LockedKeyring keyring;
    ASSERT_TRUE(keyring.registered && keyring.locked);
    TamselApp& app = keyring.app();
    async::runBlocking(app.start());
    SettingsSheet& sheet = app.settingsSheet();
    sheet.open(SettingsPage::connections);
    ModelsIslandView* island = sheet.view()->modelsIsland();
    ASSERT_TRUE(island);
    island->open(app.workspace().connections().items().first());
    CredentialDrawer* drawer = island->drawer();
    ASSERT_TRUE(drawer);
    QTest::keyClicks(drawer->keyField(), QStringLiteral("sk-newer"));
    drawer->saveButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return keyring.prompter.performed == 1; })) << "the save asks to unlock the keyring";

    ASSERT_TRUE(windowGoesOn()) << "the window goes on while the keyring waits";
    ASSERT_EQ(island->drawer(), drawer);
    EXPECT_TRUE(drawer->isSaving());
    EXPECT_EQ(drawer->saveButton()->text(), QStringLiteral("正在保存…"));
    EXPECT_FALSE(drawer->saveButton()->isEnabled());
    EXPECT_TRUE(drawer->status().contains(QStringLiteral("解锁钥匙串"))) << drawer->status().toStdString();

    keyring.prompter.answer(QStringLiteral("no"));
    ASSERT_TRUE(pumpUntil([&] { return !drawer->isSaving(); }));
    // The dismissed prompt reads as a cancelled unlock, not as a keyring left locked.
    EXPECT_EQ(drawer->status(), ConnectionError::keychain(keychainstatus::userCanceled).message());
    EXPECT_TRUE(drawer->status().startsWith(QStringLiteral("无法更新钥匙串，API Key 未被保存"))) << drawer->status().toStdString();
    EXPECT_EQ(drawer->saveButton()->text(), QStringLiteral("保存"));
    EXPECT_TRUE(drawer->saveButton()->isEnabled()) << "the typed key can be saved again";
    EXPECT_EQ(drawer->keyField()->text(), QStringLiteral("sk-newer"));
    EXPECT_FALSE(app.workspace().connections().knownKey(keyring.connection).has_value());

    ASSERT_TRUE(unlockLogin());
    EXPECT_EQ(async::runBlocking(app.workspace().connections().keyForRequest(keyring.connection)), QStringLiteral("sk-locked"));
}

// The balance poller over a locked keyring asks for no unlock: not at the
// start, not in a later round, not after the send's unlock was cancelled;
// once a send has read the key, the poller's next round asks the gateway
// with it at once.
TEST(LockedKeyring, TheQuotaPollerNeverAsksToUnlockAndResumesOnceTheKeyIsRead)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") != "quota") {
        runInKeyring(QStringLiteral("quota"));
        return;
    }
    LockedKeyring keyring(true);
    ASSERT_TRUE(keyring.registered && keyring.locked);
    keyring.server.route("/v1/usage", FakeResponse::json(QJsonObject{{"remaining", 12.5}, {"unit", "USD"}}));
    const auto usageRequests = [&] {
        int count = 0;
        for (const RecordedRequest& request : keyring.server.requests())
            count += request.path.startsWith("/v1/usage");
        return count;
    };
    // A round runs each time the window's content is shown.
    const auto nextRound = [&] {
        keyring.app().view()->hide();
        keyring.app().view()->show();
    };
    keyring.startUnprompted();
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(pumpUntil([&] { return keyring.prompter.begun > 0; }, 1500)) << "the poller asks to unlock";
    nextRound();
    EXPECT_FALSE(pumpUntil([&] { return keyring.prompter.begun > 0; }, 1000)) << "a later round asks to unlock";
    EXPECT_EQ(usageRequests(), 0);
    EXPECT_FALSE(keyring.app().settingsSheet().monitor().reading());

    keyring.sendAndHold();
    if (HasFatalFailure())
        return;
    keyring.prompter.answer(QStringLiteral("no"));
    ASSERT_TRUE(pumpUntil([&] { return keyring.app().workspace().notice().has_value(); }));
    nextRound();
    EXPECT_FALSE(pumpUntil([&] { return keyring.prompter.performed > 1; }, 1000)) << "the cancelled unlock is asked again";

    // Unlocked elsewhere; the next send reads the key without a prompt and the poller follows it.
    ASSERT_TRUE(unlockLogin());
    keyring.server.enqueue(FakeResponse::eventStream(
        FakeResponse::sseEvents({testsupport::chunk({{"content", QStringLiteral("你好！")}}), testsupport::chunk({}, "stop")})));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(keyring.composer()->editor(), &enter);
    ASSERT_TRUE(pumpUntil([&] { return keyring.app().settingsSheet().monitor().reading().has_value(); }))
        << "the poller resumes once the key is read";
    EXPECT_EQ(keyring.app().settingsSheet().monitor().reading()->amount, QStringLiteral("$12.50"));
    for (const RecordedRequest& request : keyring.server.requests())
        if (request.path.startsWith("/v1/usage"))
            EXPECT_EQ(request.header("authorization"), QByteArray("Bearer sk-locked"));
    EXPECT_EQ(keyring.prompter.performed, 1);
}

// An MCP token saved in the settings while the keyring is locked: the window
// goes on while the unlock prompt waits, the save reads as under way, and a
// cancelled unlock says the token and the service were not saved; once the
// keyring is unlocked the same form saves. Deleting the server goes the same way.
TEST(LockedKeyring, AnMCPTokenSavedOrDeletedWaitsForTheUnlockAndACancelChangesNothing)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") != "mcp") {
        runInKeyring(QStringLiteral("mcp"));
        return;
    }
    LockedKeyring keyring;
    ASSERT_TRUE(keyring.registered && keyring.locked);
    TamselApp& app = keyring.app();
    async::runBlocking(app.start());
    SettingsSheet& sheet = app.settingsSheet();
    sheet.open(SettingsPage::extensions);
    auto* settings = sheet.view()->findChild<MCPSettings*>();
    ASSERT_TRUE(settings);
    const auto field = [&](const char* name) { return settings->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    auto* save = settings->findChild<QPushButton*>(QStringLiteral("MCPSettingsSave"));
    ASSERT_TRUE(field("MCPSettingsName") && field("MCPSettingsAddress") && field("MCPSettingsToken") && save);
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("远端工具"));
    field("MCPSettingsName")->setFocus();
    QApplication::sendEvent(field("MCPSettingsName"), &typed);
    ASSERT_EQ(settings->name(), QStringLiteral("远端工具"));
    QTest::keyClicks(field("MCPSettingsAddress"), QStringLiteral("http://127.0.0.1:9/mcp"));
    QTest::keyClicks(field("MCPSettingsToken"), QStringLiteral("mcp-token"));
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(pumpUntil([&] { return keyring.prompter.performed == 1; })) << "the save asks to unlock the keyring";

    ASSERT_TRUE(windowGoesOn()) << "the window goes on while the keyring waits";
    EXPECT_TRUE(settings->working());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(settings->status().contains(QStringLiteral("解锁钥匙串"))) << settings->status().toStdString();
    EXPECT_TRUE(app.turnStack().mcp().servers().isEmpty());

    keyring.prompter.answer(QStringLiteral("no"));
    ASSERT_TRUE(pumpUntil([&] { return !settings->working(); }));
    EXPECT_EQ(settings->status(), QStringLiteral("无法把 MCP 令牌保存到钥匙串，此服务的更改未保存。") +
                                      keychainadvice::of(keychainstatus::userCanceled));
    EXPECT_TRUE(app.turnStack().mcp().servers().isEmpty());
    EXPECT_FALSE(keyring.started.home.defaults().contains(MCPTools::storageKey));
    EXPECT_EQ(settings->token(), QStringLiteral("mcp-token"));
    EXPECT_TRUE(save->isEnabled()) << "the typed token can be saved again";

    ASSERT_TRUE(unlockLogin());
    save->click();
    ASSERT_TRUE(pumpUntil([&] { return app.turnStack().mcp().servers().size() == 1; })) << settings->status().toStdString();
    const MCPServer saved = app.turnStack().mcp().servers().first();
    EXPECT_TRUE(saved.hasToken);
    EXPECT_EQ(settings->selection(), saved.id);
    EXPECT_EQ(async::runBlocking(app.turnStack().mcp().credential(saved)), QStringLiteral("mcp-token"));
    EXPECT_EQ(keyring.prompter.performed, 1);

    // Deleting the server with the keyring locked again: the removal asks to
    // unlock it (a plain clear would pass over the locked item and leave the
    // token behind), a cancel keeps the server and says why, and once
    // unlocked the delete takes the token with it.
    ASSERT_TRUE(pumpUntil([&] { return !settings->working(); }));
    ASSERT_TRUE(lockLogin());
    const auto confirmDelete = [&] {
        settings->confirmDelete();
        ASSERT_TRUE(settings->deleteAlert());
        for (QAbstractButton* button : settings->deleteAlert()->buttons())
            if (button->text() == QStringLiteral("删除"))
                button->click();
    };
    confirmDelete();
    ASSERT_TRUE(pumpUntil([&] { return keyring.prompter.performed == 2; })) << "the delete asks to unlock the keyring";
    ASSERT_TRUE(windowGoesOn()) << "the window goes on while the keyring waits";
    EXPECT_TRUE(settings->working());
    EXPECT_TRUE(settings->status().contains(QStringLiteral("解锁钥匙串"))) << settings->status().toStdString();
    keyring.prompter.answer(QStringLiteral("no"));
    ASSERT_TRUE(pumpUntil([&] { return !settings->working(); }));
    EXPECT_EQ(settings->status(), QStringLiteral("未能从钥匙串移除 MCP 令牌。") + keychainadvice::of(keychainstatus::userCanceled));
    ASSERT_EQ(app.turnStack().mcp().servers().size(), 1);

    ASSERT_TRUE(unlockLogin());
    confirmDelete();
    ASSERT_TRUE(pumpUntil([&] { return app.turnStack().mcp().servers().isEmpty(); })) << settings->status().toStdString();
    EXPECT_EQ(async::runBlocking(keychainthread::read(SecretServiceKeychain::shared(), MCPKeychain::service,
                                                      json::idString(saved.id))),
              std::nullopt);
    EXPECT_EQ(keyring.prompter.performed, 2);
}

// A quit while a send waits on the unlock prompt: the app ends, what was saved
// before stays whole, and the program ends within the keychain's bound at
// exit although the call still waits inside the secret service library.
TEST(LockedKeyring, AQuitWhileThePromptWaitsEndsTheProgramAndKeepsWhatWasSaved)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") != "quit") {
        runInKeyring(QStringLiteral("quit"), "quit: ended cleanly");
        return;
    }
    auto keyring = std::make_unique<LockedKeyring>();
    ASSERT_TRUE(keyring->registered && keyring->locked);
    History history = History::fallback();
    history.conversations = {uitest::conversation(
        QStringLiteral("旅行计划"), {uitest::message(true, QStringLiteral("你好")), uitest::message(false, QStringLiteral("你好！"))})};
    keyring->started.writeHistory(history);
    keyring->sendAndWait();
    if (HasFatalFailure())
        return;

    QAction* quit = nullptr;
    for (QAction* action : keyring->app().window()->menuBar()->findChildren<QAction*>())
        if (action->text() == QStringLiteral("退出 Tamsel"))
            quit = action;
    ASSERT_TRUE(quit);
    quit->trigger();
    // A quit that does not come fails here instead of hanging.
    EXPECT_EQ(uitest::execUntilQuit(20000), 0);
    EXPECT_EQ(keyring->prompter.performed, 1) << "the unlock prompt is still open";
    EXPECT_TRUE(keyring->server.requests().isEmpty());
    const QString historyPath = keyring->started.historyPath();
    keyring->started.end();

    QFile file(historyPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const History stored = historydocument::decode(file.readAll());
    ASSERT_EQ(stored.conversations.size(), 1);
    EXPECT_EQ(stored.conversations.first().title, QStringLiteral("旅行计划"));
    EXPECT_EQ(stored.conversations.first().messages.size(), 2);
    keyring.reset();

    // The program's own last step: the call under way never ends, so it
    // leaves within its bound; a watchdog fails a wait past it.
    std::thread([] {
        std::this_thread::sleep_for(keychainthread::exitLimit * 5);
        std::puts("the program did not end within its bound");
        std::fflush(nullptr);
        std::_Exit(3);
    }).detach();
    std::puts(HasFailure() ? "quit: failed" : "quit: ended cleanly");
    keychainthread::settleOrExit(HasFailure() ? 1 : 0);
    ADD_FAILURE() << "the call waiting on the prompt ended by itself";
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

#include "LockedKeyringTest.moc"
