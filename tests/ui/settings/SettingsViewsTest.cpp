/*
 * Drives the whole settings window the way a user does, over real stores, a temporary home, an
 * in-memory keychain and a local model server. The long test is one chain in which each step uses
 * the last one's result: a preset becomes a draft, the draft is tested and saved, its models are
 * synced, one is chosen, and its balance appears on the account button. The others cover editing
 * during a running test, adding and disabling models, and restyling during a search. Server
 * replies and key reads arrive through the event loop, so the tests spin before checking them.
 */
#include "base/Async.h"
#include "SettingsTestSupport.h"
#include "provider/ConnectionError.h"

#include "base/Clock.h"
#include "support/FakeModelServer.h"
#include "ui/navigation/ModelChooserPanel.h"
#include "ui/navigation/ModelChooserRows.h"
#include "ui/settings/AccountQuotaUpdates.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/settings/ConnectionPresets.h"
#include "ui/settings/ConnectionTest.h"
#include "ui/settings/CredentialDrawer.h"
#include "ui/settings/ModelSheets.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/RelayQuotaMonitor.h"
#include "ui/settings/SettingsCenterView.h"
#include "provider/ModelNaming.h"
#include "ui/kit/InterfaceSettings.h"
#include "../UiTestSupport.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using settingstest::spinUntil;

// A chat completion that answers with a call of check_connection, which is the reply the
// connection test passes on. The content is JSON null, and arguments is a string holding JSON, not
// an object.
QJsonObject toolReply()
{
    const QJsonObject call{{"id", "c1"}, {"type", "function"},
                           {"function", QJsonObject{{"name", "check_connection"}, {"arguments", "{}"}}}};
    return QJsonObject{{"choices", QJsonArray{QJsonObject{
                            {"finish_reason", "tool_calls"},
                            {"message", QJsonObject{{"role", "assistant"}, {"content", QJsonValue()}, {"tool_calls", QJsonArray{call}}}}}}}};
}

// The pictures are for looking at; nothing is compared with them, so a changed look does not fail
// a test.
void grab(QWidget& widget, const QString& name)
{
    uitest::settle();
    widget.grab().save(uitest::grabFolder() + QStringLiteral("/") + name + QStringLiteral(".png"));
}

// The order of the members is the order in which they are built, and they are destroyed in
// reverse. The view comes last because it holds pointers to the members above it, and home comes
// first because the others store their data in it.
struct Center {
    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace = home.open();
    InMemoryKeychain keychain;
    Connections connections{home.home.defaults(), keychain};
    ModelSelection selection{connections, home.home.defaults()};
    RelayQuotaMonitor monitor;
    InterfaceSettings interface{home.home.defaults()};
    SettingsCenterView view{SettingsCenterView::Services{workspace.get(), &connections, &selection, &monitor, &interface, {}},
                            SettingsCenterState::opened(SettingsPage::general)};
};

TEST(SettingsViews, AddFromPresetTestSyncChooseAndSearch)
{
    FakeModelServer server;
    server.route("/v1/chat/completions", FakeResponse::json(toolReply()));
    // The ids are deliberately out of alphabetical order, so that the sorted list in the sync
    // panel can be told from the server's order.
    server.route("/v1/models", FakeResponse::json(QJsonObject{
                                   {"data", QJsonArray{QJsonObject{{"id", "relay-chat"}}, QJsonObject{{"id", "deepseek-chat"}},
                                                       QJsonObject{{"id", "gpt-4o-2024-08-06"}}}}}));
    // The amount is a string with three decimals, and it has to end up as $12.34 on the account
    // button, not as $12.35.
    server.route("/v1/usage", FakeResponse::json(QJsonObject{{"remaining", "12.345"}, {"unit", "USD"}}));
    Center center;
    center.view.show();
    grab(center.view, QStringLiteral("settings-general"));

    // Search moves to the connections page, which brings its own heading.
    center.view.searchField()->setFocus();
    QTest::keyClicks(center.view.searchField(), QStringLiteral("api"));
    EXPECT_EQ(center.view.state().page, SettingsPage::connections);
    EXPECT_EQ(center.view.listedPages(), QList<SettingsPage>{SettingsPage::connections});
    ModelsIslandView* island = center.view.modelsIsland();
    ASSERT_TRUE(island);
    EXPECT_EQ(center.view.currentBody(), island);
    EXPECT_TRUE(center.view.heading().isEmpty());
    grab(center.view, QStringLiteral("settings-connections-empty"));

    // Add a connection from a preset, then point it at the local gateway.
    island->addConnection();
    CredentialDrawer* drawer = island->drawer();
    ASSERT_TRUE(drawer);
    EXPECT_FALSE(drawer->saveButton()->isEnabled());
    EXPECT_EQ(drawer->cancelButton()->text(), QStringLiteral("取消"));
    // An index into displayPresets(), not an id. The assertion on the name makes a reordered list
    // fail here instead of letting the test go on with another provider.
    const int openRouter = 11;
    ASSERT_EQ(connectionpresets::displayPresets()[openRouter].name, QStringLiteral("OpenRouter"));
    drawer->applyPreset(openRouter);
    EXPECT_EQ(drawer->nameField()->text(), QStringLiteral("OpenRouter"));
    // Typing adds to the text already in a field, so the address is emptied first.
    drawer->addressField()->clear();
    QTest::keyClicks(drawer->addressField(), server.baseUrl() + QStringLiteral("/v1"));
    QTest::keyClicks(drawer->keyField(), QStringLiteral("sk-relay"));
    EXPECT_EQ(drawer->keyField()->echoMode(), QLineEdit::Password);
    // Turns on the key quota for the draft; after the save it is read back as reportsKeyQuota.
    drawer->quotaToggle()->trigger();
    grab(center.view, QStringLiteral("settings-drawer-new"));

    // The test runs on the unsaved draft with the typed key; the model comes from /models.
    ASSERT_TRUE(drawer->testButton()->isEnabled());
    // The HTTP 401 hint sends the user to this button by its label.
    EXPECT_TRUE(ConnectionError::rejected(401).message().contains(QStringLiteral("「") + drawer->testButton()->text()
                                                                  + QStringLiteral("」")))
        << drawer->testButton()->text().toStdString();
    drawer->testButton()->click();
    // Read straight after the click, with no events run in between, so the status has to change
    // before the first reply can arrive.
    EXPECT_EQ(drawer->status(), connectiontest::testing);
    ASSERT_TRUE(spinUntil([&] { return !drawer->isTesting(); }));
    EXPECT_EQ(drawer->status(), connectiontest::passed);
    grab(center.view, QStringLiteral("settings-drawer-tested"));

    // Pulling saves first, then lists the provider's models.
    drawer->pullButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !center.connections.items().isEmpty(); })) << "the key is written on the keychain's thread";
    ASSERT_EQ(center.connections.items().size(), 1);
    // A copy taken before any models are added. Later steps use its name and id and fetch the
    // model list again from the store.
    const APIConnection saved = center.connections.items().first();
    EXPECT_EQ(saved.name, QStringLiteral("OpenRouter"));
    EXPECT_EQ(saved.reportsKeyQuota, std::optional<bool>(true));
    // The key is not a field of the record, so it is read back from the store by a blocking call.
    EXPECT_EQ(async::runBlocking(center.connections.keyForRequest(saved)), QStringLiteral("sk-relay"));
    ModelSyncPanel* sync = island->syncPanel();
    ASSERT_TRUE(sync);
    ASSERT_TRUE(spinUntil([&] { return !sync->models().isEmpty(); }));
    EXPECT_EQ(sync->models(), (QStringList{"deepseek-chat", "gpt-4o-2024-08-06", "relay-chat"}));
    grab(*sync, QStringLiteral("settings-sync"));
    // With nothing ticked there is nothing to add.
    EXPECT_FALSE(sync->addButton()->isEnabled());
    // Ticked in the opposite order to the list, to show that the saved models follow the list:
    // deepseek-chat, then relay-chat.
    sync->setSelected(QStringLiteral("relay-chat"), true);
    sync->setSelected(QStringLiteral("deepseek-chat"), true);
    sync->addButton()->click();
    EXPECT_EQ(center.connections.items().first().models, (QStringList{"deepseek-chat", "relay-chat"}));
    // Nothing has chosen a model yet; adding the first models to the only connection is enough to
    // give a choice, and it is the first in the list.
    ASSERT_TRUE(center.selection.choice());
    EXPECT_EQ(center.selection.choice()->model, QStringLiteral("deepseek-chat"));
    uitest::settle();
    grab(center.view, QStringLiteral("settings-connections"));

    // The chooser lists the enabled models; picking one lands in the choice and the stored keys.
    const QList<ModelChoice> choices = modelchooser::choices(center.connections.items());
    ASSERT_EQ(choices.size(), 2);
    bool closed = false;
    QWidget host;
    host.resize(520, 480);
    // The panel only reports what was picked. Storing the choice is the callback's work, so
    // without the use() call the checks on the defaults below would fail.
    ModelChoicePanel panel(choices, center.selection.choice(),
                           ModelChoicePanel::Actions{modelnaming::shortName,
                                                     [&](const ModelChoice& choice) {
                                                         center.selection.use(choice);
                                                         closed = true;
                                                     },
                                                     [] {}, [&] { closed = true; }},
                           SkinPalette::classic(), &host);
    panel.placeAbove(QRectF(24, 440, 120, 28));
    // The panel keeps the anchor's left edge at 24 and ends above it: 255 plus a height of 180 is
    // 435, which leaves a gap of 5 to the anchor's top at 440.
    EXPECT_EQ(panel.geometry(), QRect(24, 255, 270, 180));
    host.show();
    grab(host, QStringLiteral("model-chooser"));
    ASSERT_EQ(panel.rows().size(), 2);
    // The rows follow the order of the choices, so index 1 is relay-chat, the one not in use yet.
    static_cast<QPushButton*>(panel.rows()[1])->click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(center.selection.choice()->model, QStringLiteral("relay-chat"));
    EXPECT_EQ(center.home.home.defaults().value(ModelSelection::currentModelKey).toString(), QStringLiteral("relay-chat"));
    // The id is stored in upper case without braces, while QUuid writes lower case, hence
    // toUpper().
    EXPECT_EQ(center.home.home.defaults().value(ModelSelection::currentConnectionKey).toString(),
              saved.id.toString(QUuid::WithoutBraces).toUpper());

    // The relay balance of the chosen connection shows on the account button.
    AccountQuotaUpdates updates(center.connections, center.selection, center.monitor);
    updates.setShown(true);
    ASSERT_TRUE(spinUntil([&] { return center.monitor.reading().has_value(); }));
    ASSERT_TRUE(center.view.accountTrigger());
    EXPECT_EQ(center.view.accountTrigger()->balance(), QStringLiteral("$12.34"));
    EXPECT_EQ(center.view.accountTrigger()->title(), QStringLiteral("relay-chat"));
    EXPECT_EQ(center.view.accountTrigger()->subtitle(), QStringLiteral("OpenRouter"));
    uitest::settle();
    grab(center.view, QStringLiteral("settings-connections-balance"));
}

TEST(SettingsViews, EditingCancelsARunningTestAndInterfaceChoicesShareKeys)
{
    FakeModelServer server;
    FakeResponse slow = FakeResponse::json(toolReply());
    // Holds the reply back for 400 ms, so that the test is still running when the name is edited.
    slow.delayMs = 400;
    server.route("/v1/chat/completions", slow);
    Center center;
    async::runBlocking(center.connections.save(APIConnection{QUuid::createUuid(), QStringLiteral("Relay"),
                                                             server.baseUrl() + QStringLiteral("/v1"),
                                                             {QStringLiteral("m")}, {}, {}, {}, {}, {}, {}},
                                               QStringLiteral("sk")));
    center.view.setState(SettingsCenterState::opened(SettingsPage::connections));
    center.view.show();
    ModelsIslandView* island = center.view.modelsIsland();
    island->open(center.connections.items().first());
    CredentialDrawer* drawer = island->drawer();
    ASSERT_TRUE(drawer);
    // The draft equals the stored record, and the button says so in place of offering a save.
    EXPECT_EQ(drawer->saveButton()->text(), QStringLiteral("已保存"));
    // The field does not show the stored key; the placeholder says that leaving it empty keeps the
    // key.
    EXPECT_EQ(drawer->keyField()->placeholderText(), QStringLiteral("保留现有密钥"));
    drawer->check();
    // Waits until the request has reached the server, so that the edit cancels one on its way and
    // not one still to be sent.
    ASSERT_TRUE(spinUntil([&] { return !server.requests().isEmpty(); }));
    // The field now reads Relay 2. This single edit has to stop the test, clear its status and
    // make the draft unsaved.
    QTest::keyClicks(drawer->nameField(), QStringLiteral(" 2"));
    EXPECT_FALSE(drawer->isTesting());
    EXPECT_TRUE(drawer->status().isEmpty());
    EXPECT_EQ(drawer->saveButton()->text(), QStringLiteral("保存"));
    // The cancelled request is dropped; nothing late writes the status.
    ASSERT_TRUE(spinUntil([&] { return server.openConnections() == 0; }));
    // One more round of events gives a late callback its chance to run before the status is
    // checked again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(drawer->status().isEmpty());

    // Revealing reads the stored key without making the draft dirty.
    drawer->nameField()->selectAll();
    // Typing the stored name again brings the button back to saved, so the draft is judged by its
    // content and not by whether it was touched.
    QTest::keyClicks(drawer->nameField(), QStringLiteral("Relay"));
    EXPECT_EQ(drawer->saveButton()->text(), QStringLiteral("已保存"));
    drawer->toggleKeyVisibility();
    // The key is fetched asynchronously, so the field is checked only once the drawer says it is
    // revealed.
    ASSERT_TRUE(spinUntil([&] { return drawer->isRevealed(); }));
    EXPECT_EQ(drawer->keyField()->text(), QStringLiteral("sk"));
    EXPECT_EQ(drawer->saveButton()->text(), QStringLiteral("已保存"));

    // A second settings object over the same defaults hears the change.
    InterfaceSettings window(center.home.home.defaults());
    center.interface.setSendShortcut(SendShortcut::cmdEnter);
    // No events run between the change and this read, so the other object has to know the new
    // value at once.
    EXPECT_EQ(window.sendShortcut(), SendShortcut::cmdEnter);
    EXPECT_EQ(center.home.home.defaults().value(InterfaceSettings::sendShortcutKey).toString(), QStringLiteral("cmdEnter"));
}

TEST(SettingsViews, ManualModelAndSwitchingTheDefaultOff)
{
    Center center;
    center.connections.saveRecord(APIConnection{QUuid::createUuid(), QStringLiteral("Relay"), QStringLiteral("https://relay.example/v1"),
                                                {QStringLiteral("first")}, {}, {}, {}, {}, {}, {}});
    // The record was stored directly, so the choice is refreshed by hand before the window opens;
    // first is then the default that the second half switches off.
    center.selection.refreshChoice();
    center.view.setState(SettingsCenterState::opened(SettingsPage::connections));
    center.view.show();
    uitest::settle();
    ModelsIslandView* island = center.view.modelsIsland();
    island->open(center.connections.items().first());
    ASSERT_TRUE(island->drawer());
    island->drawer()->addButton()->click();
    ConnectionModelEditor* editor = island->editor();
    ASSERT_TRUE(editor);
    // A model needs an id before it can be saved, and the field is still empty.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // The spaces around the id are dropped on saving: the list below holds second, and the alias
    // is found under that name.
    QTest::keyClicks(editor->modelField(), QStringLiteral(" second "));
    QTest::keyClicks(editor->aliasField(), QStringLiteral("Second"));
    grab(*editor, QStringLiteral("settings-model-editor"));
    editor->saveButton()->click();
    EXPECT_EQ(center.connections.items().first().models, (QStringList{"first", "second"}));
    EXPECT_EQ(modelnaming::displayName(ModelChoice{center.connections.items().first(), QStringLiteral("second")}),
              QStringLiteral("Second"));

    // Switching the default model off moves the default to the next enabled one.
    EXPECT_EQ(center.selection.choice()->model, QStringLiteral("first"));
    // first has no settings entry and is therefore enabled, so the toggle switches it off. The
    // choice has to move without a further refresh by the test.
    island->toggleModel(ModelChoice{center.connections.items().first(), QStringLiteral("first")});
    ASSERT_TRUE(center.selection.choice());
    EXPECT_EQ(center.selection.choice()->model, QStringLiteral("second"));
    EXPECT_EQ(center.connections.items().first().enabledModels(), QStringList{"second"});
    uitest::settle();
    grab(center.view, QStringLiteral("settings-connections-toggled"));
}

// A page of many widgets is not styled again at every key typed into the search.
TEST(SettingsViews, KeysInTheSearchDoNotStyleThePagesAgain)
{
    Center center;
    auto* body = new QWidget;
    QList<QLabel*> labels;
    // The labels are children of body and live exactly as long as it does; the list only keeps
    // pointers for installing the filter.
    for (int i = 0; i < 20; ++i)
        labels.append(new QLabel(QStringLiteral("row %1").arg(i), body));
    center.view.setPageBody(SettingsPage::extensions, body);
    center.view.setState(SettingsCenterState::opened(SettingsPage::extensions));
    center.view.show();
    uitest::settle();

    // Set up after the page has been shown and settled, so that the styling of the first show is
    // not counted.
    uitest::StyleChanges changes;
    for (QLabel* label : labels)
        label->installEventFilter(&changes);
    // The query finds the page that is already open, so the body stays in place and any style
    // change counted comes from the typing. The heading check confirms that the page did not move.
    QTest::keyClicks(center.view.searchField(), QStringLiteral("MCP"));
    uitest::settle();
    EXPECT_EQ(center.view.heading(), QStringLiteral("MCP 与扩展"));
    EXPECT_EQ(changes.count, 0);
}

}  // namespace
